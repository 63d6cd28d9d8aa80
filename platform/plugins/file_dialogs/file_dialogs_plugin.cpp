#include "file_dialogs_plugin.h"

#include "platform/channels/file_dialogs_channel.h"
#include "platform/toolkit/fonts.h"
#include "platform/toolkit/theme.h"

#include <QApplication>
#include <QFileDialog>
#include <QPointer>
#include <QWidget>

#include <utility>

namespace velmorin::plugins {

using namespace Qt::Literals::StringLiterals;
namespace channel = file_dialogs_channel;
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
    auto *dialog = new QFileDialog(m_window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // A window of its own: it takes the theme of the moment, not the grey default of a bare window.
    // Palette and text face only: under a style sheet Qt would polish its children from the
    // application's palette instead of this one.
    dialog->setPalette(toolkit::Theme::current().palette());
    dialog->setFont(toolkit::Fonts::text(14));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(request.multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    const QStringList filters = request.nameFilters();
    if (!filters.isEmpty())
        dialog->setNameFilters(filters);
    if (!request.confirmButtonText.isEmpty())
        dialog->setLabelText(QFileDialog::Accept, request.confirmButtonText);
    if (!request.initialDirectory.isEmpty())
        dialog->setDirectory(request.initialDirectory);

    // The first answer wins: finishing gives the choice, a dialog destroyed unanswered (its window
    // closed) counts as cancelled, so the caller is never left waiting.
    connect(dialog, &QDialog::finished, dialog, [dialog, reply, multiple = request.multiple](int result) {
        QStringList paths;
        if (result == QDialog::Accepted) {
            paths = dialog->selectedFiles();
            if (!multiple && paths.size() > 1)
                paths = paths.mid(0, 1);
        }
        reply.success(paths);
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
