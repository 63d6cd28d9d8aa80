/*
 * Keeps one queue of messages per window and shows them one at a time in a single SnackBar.
 * enqueue() records the text and starts showNext() when idle. showNext() sets the text, places the
 * bar and starts a single-shot timer. The timer's timeout calls hideCurrent(), which emits
 * snackBarHidden and shows the next message. An event filter on the parent re-places the bar
 * whenever the window resizes.
 */
#include "snack_bar_host.h"

#include "overlay.h"
#include "snack_bar.h"

#include <QEvent>

namespace velmorin::toolkit {

namespace {

// Read only by the constructor, so setDefaultDuration affects hosts made later, not existing ones.
int defaultDuration = SnackBarHost::defaultDisplayDuration;
constexpr int margin = 16;
constexpr int barMaximumWidth = 640;

} // namespace

SnackBarHost::SnackBarHost(QWidget *host) : QWidget(host), m_bar(new SnackBar(this)), m_duration(defaultDuration)
{
    setObjectName(QStringLiteral("snackBarHost"));
    setAttribute(Qt::WA_TranslucentBackground);
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, [this] { hideCurrent(); });
    host->installEventFilter(this);
    hide();
}

SnackBarHost *SnackBarHost::of(const QWidget *widget)
{
    QWidget *host = overlayHostFor(widget);
    if (!host)
        return nullptr;
    // Reuses a host that is already a direct child, so repeated calls for one window share it.
    if (auto *existing = host->findChild<SnackBarHost *>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    return new SnackBarHost(host);
}

void SnackBarHost::setDefaultDuration(int milliseconds)
{
    defaultDuration = milliseconds;
}

void SnackBarHost::enqueue(const QString &text)
{
    m_history.append(text);
    m_queue.append(text);
    if (!isShowing())
        showNext();
}

void SnackBarHost::hideCurrent(bool clearQueue)
{
    if (clearQueue)
        m_queue.clear();
    m_timer.stop();
    if (m_showing) {
        const QString text = m_current;
        m_showing = false;
        m_current.clear();
        hide();
        emit snackBarHidden(text);
    }
    // Called even when nothing was showing, so the next queued message appears at once.
    showNext();
}

int SnackBarHost::remainingTime() const
{
    return m_timer.isActive() ? m_timer.remainingTime() : -1;
}

void SnackBarHost::showNext()
{
    if (m_showing || m_queue.isEmpty())
        return;
    m_current = m_queue.takeFirst();
    m_showing = true;
    m_bar->setText(m_current);
    place();
    raise();
    show();
    m_timer.start(m_duration);
    emit snackBarShown(m_current);
}

void SnackBarHost::place()
{
    QWidget *host = parentWidget();
    if (!host)
        return;
    // Example: a 1000 × 700 host and a 48-high bar give 640 wide at x 180 and y 636. A 300-wide
    // host gives 268 wide at x 16.
    const int width = qMax(0, qMin(host->width() - 2 * margin, barMaximumWidth));
    const int height = m_bar->heightForWidth(width);
    setGeometry((host->width() - width) / 2, host->height() - margin - height, width, height);
    m_bar->setGeometry(0, 0, width, height);
}

bool SnackBarHost::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

void showSnackBar(const QWidget *anyWidgetInWindow, const QString &text)
{
    if (SnackBarHost *host = SnackBarHost::of(anyWidgetInWindow))
        host->enqueue(text);
    else
        qWarning("velmorin::toolkit::showSnackBar without a window: %s", qUtf8Printable(text));
}

} // namespace velmorin::toolkit
