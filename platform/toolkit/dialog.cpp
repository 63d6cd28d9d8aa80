/*
 * Shows a modal dialog as a child widget of a scrim inside the window and reports the outcome
 * through a QPromise. run() sets up the scrim, opens the dialog and returns the future. Pressing
 * an action or calling dismiss() records m_chosen and calls done(). done() emits finished, which
 * reaches finishWith; that resolves the promise once and schedules the scrim, and with it the
 * dialog, for deletion. CentringFilter places the dialog again whenever the scrim resizes or the
 * dialog's layout changes. A focusChanged hook keeps keyboard focus inside the dialog while it
 * runs.
 */
#include "dialog.h"

#include "button.h"
#include "fonts.h"
#include "overlay.h"
#include "text_field.h"
#include "theme.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPromise>
#include <QVBoxLayout>

#include <memory>

namespace velmorin::toolkit {

namespace {

constexpr int dialogMinimumWidth = 280;
constexpr int dialogMaximumWidth = 560;
constexpr qreal cornerRadius = 28;

// Keeps the dialog centred in its scrim, between the Material minimum and maximum widths.
class CentringFilter : public QObject
{
public:
    // Parented to the dialog, so it is deleted with it; it watches both the scrim and the dialog.
    CentringFilter(QWidget *scrim, QWidget *dialog) : QObject(dialog), m_scrim(scrim), m_dialog(dialog)
    {
        scrim->installEventFilter(this);
        dialog->installEventFilter(this);
    }

    void place()
    {
        const int margin = 24;
        const int available = qMax(0, m_scrim->width() - 2 * margin);
        // The preferred width is clamped to 280..560 and then capped by the scrim less 24 on each
        // side, so a narrow scrim overrides the minimum: a 300-wide scrim leaves 252, and the
        // dialog gets 252.
        const int width = qMin(available, qBound(dialogMinimumWidth, preferredWidth(), dialogMaximumWidth));
        // Height follows the chosen width when the layout supports height-for-width, as with
        // wrapped labels, and is capped to the scrim less its margins; the box is centred, so
        // width 300 in a 400-wide scrim starts at x 50.
        int height = m_dialog->hasHeightForWidth() ? m_dialog->heightForWidth(width) : m_dialog->sizeHint().height();
        height = qMin(height, qMax(0, m_scrim->height() - 2 * margin));
        m_dialog->setGeometry((m_scrim->width() - width) / 2, (m_scrim->height() - height) / 2, width, height);
    }

protected:
    // As wide as the text wants to be on one line (wrapped text would otherwise make a tall, narrow
    // dialog), and never narrower than the dialog's own layout needs.
    int preferredWidth() const
    {
        int width = m_dialog->sizeHint().width();
        if (auto *text = m_dialog->findChild<QLabel *>(QStringLiteral("dialogText")); text && !text->isHidden()) {
            const QFontMetrics metrics(text->font());
            int widest = 0;
            for (const QString &line : text->text().split(QLatin1Char('\n')))
                widest = qMax(widest, metrics.horizontalAdvance(line));
            // The 48 covers the layout's 24 margin on each side, so the longest unwrapped line
            // fits.
            width = qMax(width, widest + 48);
        }
        return width;
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if ((watched == m_scrim && event->type() == QEvent::Resize)
            || (watched == m_dialog && event->type() == QEvent::LayoutRequest))
            place();
        // Never consumes the event, so the scrim and the dialog still handle their own resize and
        // layout.
        return false;
    }

private:
    QWidget *m_scrim;
    QWidget *m_dialog;
};

} // namespace

// finished guards the promise so it gets exactly one result, whether finishWith or the destructor
// comes first.
struct Dialog::Completion
{
    QPromise<int> promise;
    bool finished = false;
};

Dialog::Dialog(QWidget *context)
    : QDialog(nullptr), m_scrim(new OverlayLayer(overlayHostFor(context))), m_layout(new QVBoxLayout(this)),
      m_title(new QLabel(this)), m_text(new QLabel(this)), m_actionsRow(new QHBoxLayout),
      m_completion(std::make_unique<Completion>())
{
    // The dialog lives inside the window, as a child of its scrim, rather than as a window of its own.
    setParent(m_scrim, Qt::Widget);
    setWindowFlags(Qt::Widget);
    // Closing does not delete the dialog; it goes away with its scrim, which finishWith schedules
    // for deletion.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setAutoFillBackground(false);
    setSizeGripEnabled(false);
    m_scrim->setObjectName(QStringLiteral("dialogScrim"));
    // The scrim stays hidden until run(); a tap on it outside the dialog counts as a dismissal.
    m_scrim->hide();
    connect(m_scrim, &OverlayLayer::tappedOutside, this, &Dialog::dismiss);

    const auto &scheme = Theme::current().colorScheme;
    m_layout->setContentsMargins(24, 24, 24, 24);
    m_layout->setSpacing(16);
    m_title->setObjectName(QStringLiteral("dialogTitle"));
    m_title->setFont(Fonts::text(24));
    m_title->setWordWrap(true);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setStyleSheet(QStringLiteral("color: %1;").arg(rgba(scheme.onSurface).name(QColor::HexArgb)));
    m_title->hide();
    m_text->setObjectName(QStringLiteral("dialogText"));
    m_text->setFont(Fonts::text(14));
    m_text->setWordWrap(true);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_text->setStyleSheet(QStringLiteral("color: %1;").arg(rgba(scheme.onSurfaceVariant).name(QColor::HexArgb)));
    m_text->hide();
    m_layout->addWidget(m_title);
    m_layout->addWidget(m_text);
    m_actionsRow->setContentsMargins(0, 8, 0, 0);
    m_actionsRow->setSpacing(8);
    m_actionsRow->addStretch(1);
    m_layout->addLayout(m_actionsRow);

    new CentringFilter(m_scrim, this);
    // Every way of closing goes through finished, so the promise gets m_chosen rather than
    // QDialog's result code.
    connect(this, &QDialog::finished, this, [this](int) { finishWith(m_chosen); });
}

Dialog::~Dialog()
{
    // A dialog destroyed while open, or never run, still resolves its future with -1, so an
    // awaiting coroutine is not left suspended.
    if (!m_completion->finished) {
        m_completion->finished = true;
        m_completion->promise.addResult(-1);
        m_completion->promise.finish();
    }
}

void Dialog::setTitle(const QString &title)
{
    m_title->setText(title);
    m_title->setVisible(!title.isEmpty());
}

QString Dialog::title() const
{
    return m_title->text();
}

void Dialog::setText(const QString &text)
{
    m_text->setText(text);
    m_text->setVisible(!text.isEmpty() && !m_content);
}

QString Dialog::text() const
{
    return m_text->text();
}

void Dialog::setContent(QWidget *content)
{
    if (m_content) {
        m_layout->removeWidget(m_content);
        // The old content leaves the layout at once but is deleted later.
        m_content->deleteLater();
    }
    m_content = content;
    m_text->setVisible(!content && !m_text->text().isEmpty());
    if (content)
        m_layout->insertWidget(m_layout->indexOf(m_text) + 1, content);
}

int Dialog::addAction(const QString &label, ActionStyle style, const QColor &background)
{
    auto *button = new Button(style == ActionStyle::Filled ? Button::Variant::Filled : Button::Variant::Text, label, {}, this);
    if (background.isValid())
        button->setBackgroundColor(background);
    const int index = static_cast<int>(m_actions.size());
    m_actions.push_back(button);
    // The row starts with a stretch, so the buttons gather at the end in the order they were
    // added.
    m_actionsRow->addWidget(button);
    connect(button, &QAbstractButton::clicked, this, [this, index] {
        // Ignores clicks before run(), after a choice or after finishing, so only the first
        // pressed action counts.
        if (m_chosen >= 0 || !m_running)
            return;
        m_chosen = index;
        done(QDialog::Accepted);
    });
    return index;
}

Button *Dialog::actionButton(int index) const
{
    return index >= 0 && index < actionCount() ? m_actions[static_cast<std::size_t>(index)] : nullptr;
}

QFuture<int> Dialog::run()
{
    QFuture<int> future = m_completion->promise.future();
    // A second call, or one after the dialog closed, returns the same future without reopening
    // anything.
    if (m_running || m_completion->finished)
        return future;
    m_running = true;
    m_completion->promise.start();
    m_scrim->setColor(withOpacity(rgba(Theme::current().colorScheme.scrim), 0.32));
    // The scrim covers its host's whole rect; without a host it falls back to a fixed 480 by 320.
    if (QWidget *host = m_scrim->parentWidget())
        m_scrim->setGeometry(host->rect());
    else
        m_scrim->resize(480, 320);
    m_scrim->raise();
    m_scrim->show();
    // Connected only while running; finishWith disconnects it.
    connect(qApp, &QApplication::focusChanged, this, &Dialog::keepFocusInside);
    open();
    // Focus the first input of the content, else the last action (the confirming one).
    QWidget *focus = m_content.data();
    // Content may forward focus to an inner editor through its focus proxy, which is tried first.
    // If that takes no focus, the last action gets it, and failing that the dialog itself.
    if (focus && focus->focusProxy())
        focus = focus->focusProxy();
    if (focus && focus->focusPolicy() != Qt::NoFocus)
        focus->setFocus(Qt::OtherFocusReason);
    else if (!m_actions.empty())
        m_actions.back()->setFocus(Qt::OtherFocusReason);
    else
        setFocus(Qt::OtherFocusReason);
    return future;
}

void Dialog::dismiss()
{
    if (!m_running || m_completion->finished)
        return;
    // Clears any choice so the promise resolves with -1.
    m_chosen = -1;
    done(QDialog::Rejected);
}

QList<Dialog *> Dialog::openDialogs(const QWidget *context)
{
    QList<Dialog *> open;
    QWidget *host = overlayHostFor(context);
    if (!host)
        return open;
    // Searches every descendant of the host and keeps only dialogs still running and unresolved.
    for (Dialog *dialog : host->findChildren<Dialog *>()) {
        if (dialog->m_running && !dialog->m_completion->finished)
            open.append(dialog);
    }
    return open;
}

void Dialog::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        dismiss();
        return;
    }
    // Enter does not press an action by itself: only a tap or Space on a focused button does.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Enter clicks only a focused button and is otherwise swallowed, so it never triggers
        // QDialog's default-button handling.
        if (auto *button = qobject_cast<QAbstractButton *>(focusWidget()))
            button->click();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void Dialog::keepFocusInside(QWidget *, QWidget *now)
{
    // Focus on the dialog or its children, or no focus at all, is left alone.
    if (!m_running || m_completion->finished || !now || isAncestorOf(now) || now == this)
        return;
    // Focus moving to the page under the scrim (Tab, a click that got through) comes back here; a
    // dialog opened above this one keeps its own focus.
    for (QWidget *w = now; w; w = w->parentWidget()) {
        if (auto *other = qobject_cast<Dialog *>(w); other && other != this)
            return;
    }
    // Focus in another top-level window is not pulled back; with no actions, focus stays where it
    // moved.
    if (now->window() != window())
        return;
    if (!m_actions.empty())
        m_actions.back()->setFocus(Qt::OtherFocusReason);
}

void Dialog::finishWith(int result)
{
    if (m_completion->finished)
        return;
    m_completion->finished = true;
    // Clearing m_running turns later clicks, dismiss() and focus changes into no-ops.
    m_running = false;
    disconnect(qApp, &QApplication::focusChanged, this, &Dialog::keepFocusInside);
    m_completion->promise.addResult(result);
    m_completion->promise.finish();
    if (m_scrim) {
        m_scrim->hide();
        // The dialog is a child of the scrim, so this deferred deletion also removes the dialog,
        // its content and the CentringFilter.
        m_scrim->deleteLater();
    }
}

void Dialog::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // Auto-fill is off, so only this rounded shape is painted and the scrim shows through at the
    // corners.
    path.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    painter.fillPath(path, rgba(Theme::current().colorScheme.surfaceContainerHigh));
}

QCoro::Task<bool> showConfirmDialog(QWidget *context, ConfirmDialogOptions options)
{
    // The cancel action is marked as cancelling, so a dismissal, which gives -1, maps to its
    // false.
    std::vector<DialogAction<bool>> actions{
        {options.cancelLabel, false, Dialog::ActionStyle::Text, {}, true},
        {options.confirmLabel, true, Dialog::ActionStyle::Filled, options.confirmBackground, false},
    };
    const std::optional<bool> result = co_await showDialog<bool>(context, options.title, options.text, std::move(actions));
    co_return result.value_or(false);
}

QCoro::Task<> showMessageDialog(QWidget *context, QString title, QString text, QString closeLabel)
{
    // The single action also cancels, so the coroutine resumes the same way whether it is pressed
    // or the dialog is dismissed.
    std::vector<DialogAction<bool>> actions{{closeLabel, true, Dialog::ActionStyle::Text, {}, true}};
    co_await showDialog<bool>(context, title, text, std::move(actions));
}

QCoro::Task<std::optional<QString>> showTextInputDialog(QWidget *context, TextInputDialogOptions options)
{
    auto *dialog = new Dialog(context);
    dialog->setTitle(options.title);
    auto *field = new TextField(options.fieldLabel);
    field->setText(options.initialText);
    field->setMinimumWidth(232);
    dialog->setContent(field);
    dialog->addAction(options.cancelLabel);
    const int confirm = dialog->addAction(options.confirmLabel);
    // The text is read when the dialog closes, before the dialog and its field go away.
    auto typed = std::make_shared<std::optional<QString>>();
    // Connected after the constructor's own finished handler, so it runs in the same emission just
    // after finishWith, while the scrim's deletion is only scheduled and the field is still alive.
    // typed is shared so its value outlives the dialog.
    QObject::connect(dialog, &QDialog::finished, field, [dialog, field, confirm, typed](int) {
        if (dialog->chosenAction() == confirm)
            *typed = field->text();
    });
    QFuture<int> closed = dialog->run();
    co_await closed;
    // Stays nullopt unless confirm was pressed, which covers both cancel and dismissal.
    co_return *typed;
}

} // namespace velmorin::toolkit
