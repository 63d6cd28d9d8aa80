#include "file_dialogs_plugin.h"

#include "platform/channels/file_dialogs_channel.h"
#include "platform/toolkit/fonts.h"
#include "platform/toolkit/qt_translations.h"
#include "platform/toolkit/theme.h"

#include <QApplication>
#include <QDir>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QListView>
#include <QPointer>
#include <QSplitter>
#include <QStandardPaths>
#include <QStyle>
#include <QTreeView>
#include <QUrl>
#include <QWidget>

#include <algorithm>
#include <utility>

namespace velmorin::plugins {

using namespace Qt::Literals::StringLiterals;
namespace channel = file_dialogs_channel;
using toolkit::withOpacity;
using engine::ChannelCall;
using engine::ChannelReply;

namespace {

FileDialogsPlugin::DialogHandler &dialogHandler()
{
    static FileDialogsPlugin::DialogHandler instance;
    return instance;
}

// An extension as a dialog pattern accepts it: "pdf", ".pdf" and "*.pdf" all become "pdf". Texts
// that would break the filter syntax (white space, parentheses, wildcards) are dropped.
QString cleanExtension(QString extension)
{
    extension = extension.trimmed();
    while (extension.startsWith(u'*') || extension.startsWith(u'.'))
        extension.remove(0, 1);
    for (const QChar c : std::as_const(extension)) {
        if (c.isSpace() || c == u'(' || c == u')' || c == u'*' || c == u'?' || c == u'[' || c == u']' || c == u';')
            return {};
    }
    return extension;
}

QWidget *activeWindow()
{
    return QApplication::activeWindow();
}

// The colour a reader sees where color is painted over background: the theme's disabled colours are
// translucent, and a button's face is drawn over nothing of its own (a dark block under some styles).
QColor over(const QColor &color, const QColor &background)
{
    const qreal a = color.alphaF();
    return QColor::fromRgbF(static_cast<float>(color.redF() * a + background.redF() * (1 - a)),
                            static_cast<float>(color.greenF() * a + background.greenF() * (1 - a)),
                            static_cast<float>(color.blueF() * a + background.blueF() * (1 - a)));
}

// The theme's palette with every colour opaque, each translucent one as it shows over the window's.
// A disabled label is drawn stronger than the theme's 38 %: Qt's style puts it on a grey face of its
// own, where that would fade into the face.
QPalette opaquePalette(QPalette palette, const QColor &onSurface)
{
    const QColor disabledText = withOpacity(onSurface, 0.6);
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, disabledText);
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const QColor window = palette.color(group, QPalette::Window);
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            const auto colorRole = static_cast<QPalette::ColorRole>(role);
            if (colorRole == QPalette::Window || colorRole == QPalette::NoRole)
                continue;
            const QColor color = palette.color(group, colorRole);
            if (color.alpha() < 255)
                palette.setColor(group, colorRole, over(color, window));
        }
    }
    return palette;
}

// The user's standard folders that exist (XDG user directories), in the order the side bar offers
// them after the computer and the home folder.
QList<QUrl> sidebarUrls()
{
    QList<QUrl> urls{QUrl(QStringLiteral("file:")), QUrl::fromLocalFile(QDir::homePath())};
    QStringList seen{QDir::homePath()};
    for (const auto location : {QStandardPaths::DocumentsLocation, QStandardPaths::PicturesLocation,
                                QStandardPaths::DownloadLocation, QStandardPaths::DesktopLocation}) {
        const QString path = QStandardPaths::writableLocation(location);
        const QFileInfo info(path);
        if (path.isEmpty() || !info.isDir())
            continue;
        const QString canonical = info.canonicalFilePath();
        if (seen.contains(canonical))
            continue;
        seen.append(canonical);
        urls.append(QUrl::fromLocalFile(path));
    }
    return urls;
}

// Where a dialog without an initial folder starts: the documents folder, or home without one.
QString startFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

// The icons of Qt's own, and the type column's text of a folder from Qt's catalogue of the file
// dialog: Qt's provider names a folder through a text that no catalogue translates. A file's type is
// the description of its content type, in the user's language. Called from the dialog's own thread
// and from its file model's worker, and holds nothing.
class FolderNamingIconProvider final : public QFileIconProvider
{
public:
    QString type(const QFileInfo &info) const override
    {
        if (info.isDir() && !info.isRoot())
            return QCoreApplication::translate("QFileDialog", "Folder");
        return QFileIconProvider::type(info);
    }
};

// One for every dialog, for as long as the program runs: a dialog does not own its icon provider,
// and its file model's worker may still ask it while the dialog goes away.
QFileIconProvider *iconProvider()
{
    static FolderNamingIconProvider provider;
    return &provider;
}

// The side bar as wide as its longest folder name ("Área de Trabalho"), the list the rest.
void fitSideBar(QFileDialog *dialog)
{
    auto *sidebar = dialog->findChild<QListView *>(QStringLiteral("sidebar"));
    auto *splitter = dialog->findChild<QSplitter *>(QStringLiteral("splitter"));
    if (!sidebar || !splitter || splitter->count() != 2)
        return;
    const int wanted = sidebar->sizeHintForColumn(0) + 2 * sidebar->frameWidth()
        + sidebar->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, sidebar);
    const int total = std::max(dialog->width(), splitter->width());
    splitter->setSizes({wanted, std::max(total - wanted, wanted)});
}

// The detail view's columns take the width of their texts (a date is never cut), the name the rest.
void fitColumns(QFileDialog *dialog)
{
    auto *view = dialog->findChild<QTreeView *>(QStringLiteral("treeView"));
    if (!view)
        return;
    QHeaderView *header = view->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int column = 1; column < header->count(); ++column)
        header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
}

} // namespace

OpenFileRequest OpenFileRequest::fromArguments(const QVariant &arguments)
{
    const QVariantMap map = arguments.toMap();
    OpenFileRequest request;
    const QVariantList groups = map.value(channel::keyAcceptedTypeGroups).toList();
    for (const QVariant &value : groups) {
        const QVariantMap group = value.toMap();
        TypeGroup typeGroup;
        typeGroup.label = group.value(channel::keyLabel).toString();
        const QVariantList extensions = group.value(channel::keyExtensions).toList();
        for (const QVariant &extension : extensions) {
            const QString cleaned = cleanExtension(extension.toString());
            if (!cleaned.isEmpty() && !typeGroup.extensions.contains(cleaned))
                typeGroup.extensions.append(cleaned);
        }
        request.acceptedTypeGroups.append(typeGroup);
    }
    request.multiple = map.value(channel::keyMultiple).toBool();
    request.confirmButtonText = map.value(channel::keyConfirmButtonText).toString();
    request.initialDirectory = map.value(channel::keyInitialDirectory).toString();
    return request;
}

QStringList OpenFileRequest::nameFilters() const
{
    QStringList filters;
    for (const TypeGroup &group : acceptedTypeGroups) {
        QStringList patterns;
        for (const QString &extension : group.extensions)
            patterns.append(u"*."_s + extension);
        if (patterns.isEmpty())
            patterns.append(u"*"_s);
        // The label must not carry its own parentheses: QFileDialog reads the last pair as patterns.
        QString label = group.label;
        label.remove(u'(').remove(u')');
        label = label.trimmed();
        if (label.isEmpty())
            label = patterns.join(u' ');
        filters.append(u"%1 (%2)"_s.arg(label, patterns.join(u' ')));
    }
    // A group that accepts every file makes the whole filter pointless only when it is the only one.
    if (filters.size() == 1 && acceptedTypeGroups.first().extensions.isEmpty())
        return {};
    return filters;
}

FileDialogsPlugin::FileDialogsPlugin(engine::Messenger *messenger, WindowProvider window)
    : QObject(messenger)
    , m_window(window ? std::move(window) : WindowProvider(activeWindow))
{
}

FileDialogsPlugin *FileDialogsPlugin::install(engine::Messenger *messenger, WindowProvider window)
{
    // The dialog speaks the program's language whatever the system's: Qt's own texts (its labels,
    // columns, file types and menus) in Brazilian Portuguese unless the system already speaks
    // Portuguese.
    if (QLocale::system().language() != QLocale::Portuguese)
        toolkit::QtTranslations::install(QLocale(QLocale::Portuguese, QLocale::Brazil));
    auto *plugin = new FileDialogsPlugin(messenger, std::move(window));
    QPointer<FileDialogsPlugin> guard(plugin);
    messenger->setHandler(channel::channelName, [guard](const ChannelCall &call, const ChannelReply &reply) {
        if (guard)
            guard->handle(call, reply);
        else
            reply.error(u"unavailable"_s, u"The file dialog plugin is gone."_s);
    });
    return plugin;
}

void FileDialogsPlugin::setDialogHandler(DialogHandler handler)
{
    dialogHandler() = std::move(handler);
}

void FileDialogsPlugin::handle(const ChannelCall &call, const ChannelReply &reply)
{
    if (call.method == channel::methodOpenFile) {
        const OpenFileRequest request = OpenFileRequest::fromArguments(call.arguments);
        if (const auto &handler = dialogHandler()) {
            QStringList paths = handler(request);
            if (!request.multiple && paths.size() > 1)
                paths = paths.mid(0, 1);
            reply.success(paths);
            return;
        }
        openDialog(request, reply);
        return;
    }
    reply.notImplemented();
}

void FileDialogsPlugin::openDialog(const OpenFileRequest &request, const ChannelReply &reply)
{
    // Where the desktop offers a file chooser of its own (its portal, or the platform theme's), Qt
    // shows that one for this dialog; what follows shapes Qt's own dialog, shown where there is none.
    auto *dialog = new QFileDialog(m_window());
    // A window of its own: it takes the theme of the moment, not the grey default of a bare window.
    // Palette and text face only: under a style sheet Qt would polish its children from the
    // application's palette instead of this one. Its colours are made opaque, so that a disabled
    // button shows its label over the window's colour.
    const toolkit::Theme &theme = toolkit::Theme::current();
    dialog->setPalette(opaquePalette(theme.palette(), toolkit::rgba(theme.colorScheme.onSurface)));
    dialog->setFont(toolkit::Fonts::text(14));
    dialog->setIconProvider(iconProvider());
    dialog->setSidebarUrls(sidebarUrls());
    dialog->setDirectory(request.initialDirectory.isEmpty() ? startFolder() : request.initialDirectory);
    dialog->setViewMode(QFileDialog::Detail);
    fitColumns(dialog);
    dialog->resize(dialog->sizeHint().expandedTo(QSize(860, 520)));
    fitSideBar(dialog);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(request.multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    const QStringList filters = request.nameFilters();
    if (!filters.isEmpty())
        dialog->setNameFilters(filters);
    if (!request.confirmButtonText.isEmpty())
        dialog->setLabelText(QFileDialog::Accept, request.confirmButtonText);

    // The first answer wins: finishing gives the choice, a dialog destroyed unanswered (its parent
    // window gone) counts as cancelled, so the caller is never left waiting. The dialog is released
    // only once it has finished, after the signal that ends it has returned (closing its window
    // finishes it too), never while it still signals.
    connect(dialog, &QDialog::finished, dialog, [dialog, reply, multiple = request.multiple](int result) {
        QStringList paths;
        if (result == QDialog::Accepted) {
            paths = dialog->selectedFiles();
            if (!multiple && paths.size() > 1)
                paths = paths.mid(0, 1);
        }
        reply.success(paths);
        dialog->deleteLater();
    });
    connect(dialog, &QObject::destroyed, [reply] { reply.success(QStringList()); });
    dialog->open();
}

void installFileDialogsPlugin(engine::Messenger *messenger)
{
    FileDialogsPlugin::install(messenger);
}

} // namespace velmorin::plugins

void FileDialogsPluginRegisterWithRegistrar(velmorin::engine::PluginRegistrarRef registrar)
{
    velmorin::plugins::FileDialogsPlugin::install(registrar->messenger(), [registrar]() -> QWidget * {
        if (velmorin::engine::View *view = registrar->view()) {
            if (QWidget *widget = view->widget())
                return widget->window();
        }
        return QApplication::activeWindow();
    });
}
