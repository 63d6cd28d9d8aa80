/*
 * Builds a modal share dialog from a ShareContent: a title, the subject and text as plain labels,
 * a list of the files when there are any, a hidden error label and a row of action buttons. Each
 * button slot hands the shared paths or text to the ShareDesktop held in m_desktop, then passes
 * the boolean answer to finishAction. finishAction accepts the dialog on success; on failure it
 * shows the message in m_status and the sheet stays open. applyTheme runs at construction and
 * again on every show. paintEvent draws the rounded panel, and the layout margins keep the widgets
 * inside it.
 */
#include "share_sheet.h"

#include "platform/toolkit/filled_button.h"
#include "platform/toolkit/fonts.h"
#include "platform/toolkit/snack_bar_host.h"
#include "platform/toolkit/text_button.h"
#include "platform/toolkit/theme.h"

#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace velmorin::plugins {

using namespace Qt::Literals::StringLiterals;

namespace {

// The sheet's panel: the toolkit's dialog surface and corner radius.
constexpr qreal cornerRadius = 28;
// The gap between the dialog's edge and its painted panel; the layout margins add it so the
// widgets sit inside the panel.
constexpr int panelInset = 8;

// Names the button, appends it to the row and returns it, so a caller can connect its clicked
// signal in the same expression.
toolkit::Button *addButton(QBoxLayout *layout, toolkit::Button *button, const QString &objectName)
{
    button->setObjectName(objectName);
    layout->addWidget(button);
    return button;
}

// The toolkit's snack bars of the window beneath: the overlay host (the App) inside it, if any.
QWidget *snackBarTarget(QWidget *window)
{
    // A sheet without a parent window has no snack bar target; copyFiles then skips the
    // confirmation.
    if (!window)
        return nullptr;
    // findChildren searches recursively, so the first descendant carrying the velmorinOverlayHost
    // property wins; without one the window itself is used.
    const auto hosts = window->findChildren<QWidget *>();
    for (QWidget *widget : hosts) {
        if (widget->property("velmorinOverlayHost").toBool())
            return widget;
    }
    return window;
}

QString fileCountText(qsizetype count)
{
    // Only called with at least one file: 1 gives the singular form, 3 gives "3 arquivos".
    return count == 1 ? u"1 arquivo"_s : u"%1 arquivos"_s.arg(count);
}

} // namespace

ShareSheet::ShareSheet(ShareContent content, ShareDesktop desktop, QWidget *parent)
    : QDialog(parent)
    , m_content(std::move(content))
    , m_desktop(desktop.completed())
{
    setObjectName(u"shareSheet"_s);
    setWindowTitle(u"Compartilhar"_s);
    setMinimumWidth(440);

    auto *layout = new QVBoxLayout(this);
    // 24 px of content padding (20 at the bottom) plus panelInset, e.g. 32 px on the left, so no
    // widget overlaps the rounded panel's edge.
    layout->setContentsMargins(24 + panelInset, 24 + panelInset, 24 + panelInset, 20 + panelInset);
    layout->setSpacing(12);

    m_title = new QLabel(u"Compartilhar"_s);
    m_title->setObjectName(u"shareTitle"_s);
    layout->addWidget(m_title);

    if (!m_content.subject.isEmpty()) {
        auto *subject = new QLabel(m_content.subject);
        subject->setObjectName(u"shareSubject"_s);
        // PlainText keeps any markup in the shared subject from being rendered as rich text.
        subject->setTextFormat(Qt::PlainText);
        subject->setWordWrap(true);
        subject->setFont(toolkit::Fonts::text(14, QFont::Medium));
        layout->addWidget(subject);
    }
    if (!m_content.text.isEmpty()) {
        auto *text = new QLabel(m_content.text);
        text->setObjectName(u"shareText"_s);
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(text);
    }

    const bool hasFiles = !m_content.paths.isEmpty();
    if (hasFiles) {
        auto *count = new QLabel(fileCountText(m_content.paths.size()));
        count->setObjectName(u"shareFileCount"_s);
        layout->addWidget(count);

        auto *files = new QListWidget;
        files->setObjectName(u"shareFiles"_s);
        // The list only displays the files; no row can be selected or focused, so Enter never
        // lands on it.
        files->setSelectionMode(QAbstractItemView::NoSelection);
        files->setFocusPolicy(Qt::NoFocus);
        QFileIconProvider icons;
        for (const QString &path : std::as_const(m_content.paths)) {
            const QFileInfo info(path);
            auto *item = new QListWidgetItem(icons.icon(info), info.fileName(), files);
            item->setToolTip(QDir::toNativeSeparators(path));
            // Each row shows only the file name but keeps the full path under Qt::UserRole.
            item->setData(Qt::UserRole, path);
        }
        // As tall as its files, up to six rows; more scroll.
        const int rows = int(qMin<qsizetype>(m_content.paths.size(), 6));
        // Worked example: 10 files with a 24 px row hint and a 1 px frame give 6 * 24 + 2 + 4 =
        // 150 px, and the remaining rows scroll; each row counts at least 16 px.
        files->setFixedHeight(rows * qMax(files->sizeHintForRow(0), 16) + 2 * files->frameWidth() + 4);
        layout->addWidget(files);
    }

    m_status = new QLabel;
    m_status->setObjectName(u"shareStatus"_s);
    m_status->setWordWrap(true);
    // Hidden until finishAction has a failure to report.
    m_status->hide();
    layout->addWidget(m_status);

    auto *actions = new QHBoxLayout;
    actions->setSpacing(8);
    // The first desktop action is the filled one; the others and closing are text buttons.
    using toolkit::FilledButton;
    using toolkit::TextButton;
    if (hasFiles) {
        connect(addButton(actions, new FilledButton(u"Abrir"_s), u"shareOpen"_s), &QAbstractButton::clicked, this,
                &ShareSheet::openFiles);
        connect(addButton(actions, new TextButton(u"Mostrar na pasta"_s), u"shareReveal"_s), &QAbstractButton::clicked,
                this, &ShareSheet::revealFiles);
    }
    // With no files Copy is the first action, so it becomes the filled button.
    toolkit::Button *copy = hasFiles ? static_cast<toolkit::Button *>(new TextButton(u"Copiar"_s))
                                     : static_cast<toolkit::Button *>(new FilledButton(u"Copiar"_s));
    connect(addButton(actions, copy, u"shareCopy"_s), &QAbstractButton::clicked, this, &ShareSheet::copyFiles);
    connect(addButton(actions, new TextButton(u"Enviar por e-mail"_s), u"shareEmail"_s), &QAbstractButton::clicked,
            this, &ShareSheet::writeEmail);
    actions->addStretch(1);
    toolkit::Button *close = addButton(actions, new TextButton(u"Fechar"_s), u"shareClose"_s);
    connect(close, &QAbstractButton::clicked, this, &QDialog::reject);
    layout->addLayout(actions);
    // Enter must not run an action by surprise: it presses the focused button, which is closing at
    // first, and anywhere else it closes (keyPressEvent).
    close->setFocus();
    // Called after m_title and m_status exist, since applyTheme styles both.
    applyTheme();
}

void ShareSheet::applyTheme()
{
    const toolkit::Theme &theme = toolkit::Theme::current();
    QPalette palette = theme.palette();
    // Window and Base both take the high surface container colour so the labels and the file list
    // blend with the panel painted in paintEvent.
    palette.setColor(QPalette::Window, toolkit::rgba(theme.colorScheme.surfaceContainerHigh));
    palette.setColor(QPalette::Base, toolkit::rgba(theme.colorScheme.surfaceContainerHigh));
    setPalette(palette);
    setFont(toolkit::Fonts::text(14));
    // The dialog headline: 24 px, regular weight.
    m_title->setFont(toolkit::Fonts::text(24));
    m_title->setStyleSheet(u"color: %1;"_s.arg(toolkit::rgba(theme.colorScheme.onSurface).name(QColor::HexArgb)));
    m_status->setStyleSheet(u"color: %1;"_s.arg(toolkit::rgba(theme.colorScheme.error).name(QColor::HexArgb)));
}

void ShareSheet::showEvent(QShowEvent *event)
{
    // Reapplied on each show so a theme changed after construction is in place before the sheet
    // appears.
    applyTheme();
    QDialog::showEvent(event);
}

void ShareSheet::paintEvent(QPaintEvent *)
{
    const auto &scheme = toolkit::Theme::current().colorScheme;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The whole rect gets the plain surface colour first; the inset rounded panel is painted over
    // it, leaving an 8 px border around it.
    painter.fillRect(rect(), toolkit::rgba(scheme.surface));
    QPainterPath panel;
    panel.addRoundedRect(QRectF(rect()).adjusted(panelInset, panelInset, -panelInset, -panelInset), cornerRadius,
                         cornerRadius);
    painter.fillPath(panel, toolkit::rgba(scheme.surfaceContainerHigh));
}

void ShareSheet::keyPressEvent(QKeyEvent *event)
{
    // A focused button takes Enter itself; anywhere else Enter closes, as Esc does.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        // Ends the sheet as rejected, as Esc does, so a finished handler sees a dismissal.
        reject();
        return;
    }
    QDialog::keyPressEvent(event);
}

void ShareSheet::openFiles()
{
    bool taken = true;
    // The open call comes before && so every path is still tried after one fails. For three files
    // where the second fails, all three are opened and taken ends false.
    for (const QString &path : std::as_const(m_content.paths))
        taken = m_desktop.open(path) && taken;
    // The message is singular only for a single file.
    finishAction(taken, m_content.paths.size() == 1 ? u"Não foi possível abrir o arquivo."_s
                                                     : u"Não foi possível abrir todos os arquivos."_s);
}

void ShareSheet::revealFiles()
{
    // All paths go to reveal in one call, whose single answer covers the whole set.
    finishAction(m_desktop.reveal(m_content.paths), u"Não foi possível mostrar a pasta."_s);
}

void ShareSheet::copyFiles()
{
    // The clipboard data combines the paths and the text; copy reports whether the desktop took
    // it.
    const bool taken = m_desktop.copy(shareClipboardData(m_content.paths, m_content.text));
    // The snack bar target is looked up before finishAction, which accepts and closes the sheet on
    // success.
    QWidget *beneath = snackBarTarget(parentWidget());
    finishAction(taken, u"Não foi possível copiar para a área de transferência."_s);
    // The confirmation appears only when the copy succeeded and a target window exists.
    if (taken && beneath)
        toolkit::showSnackBar(beneath, u"Copiado"_s);
}

void ShareSheet::writeEmail()
{
    finishAction(m_desktop.email(ShareEmail{m_content.paths, m_content.subject, m_content.text}),
                 u"Não foi possível abrir o programa de e-mail."_s);
}

void ShareSheet::finishAction(bool taken, const QString &failure)
{
    // Success ends the sheet as accepted; a failure keeps it open so another action can be tried,
    // each new failure replacing the earlier message.
    if (taken) {
        accept();
        return;
    }
    m_status->setText(failure);
    m_status->show();
}

} // namespace velmorin::plugins
