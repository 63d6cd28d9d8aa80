#pragma once

#include "toolkit_export.h"

#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

namespace velmorin::toolkit {

class SnackBar;

// The window's snack bars. They belong to the window (the App), not to a page: a message shown just
// before its page is popped or replaced stays on screen. One queue shows them one after another, each
// for displayDuration() (4 s by default), at the bottom centre of the window above its pages.
class VELMORIN_TOOLKIT_EXPORT SnackBarHost : public QWidget
{
    Q_OBJECT
public:
    static constexpr int defaultDisplayDuration = 4000;

    // A host over host (normally the App, which makes one).
    explicit SnackBarHost(QWidget *host);

    // The host of the window (or App) that holds widget; made on first use.
    static SnackBarHost *of(const QWidget *widget);

    // Queues text; it shows at once when nothing else is on screen.
    void enqueue(const QString &text);
    // Removes the message on screen at once (the next one in the queue follows) or, with clearQueue, all.
    void hideCurrent(bool clearQueue = false);

    bool isShowing() const { return m_showing; }
    // The message on screen; empty when none.
    QString currentText() const { return m_current; }
    // Waiting behind the current one, in order.
    QStringList queuedTexts() const { return m_queue; }
    // Every message ever queued on this host, in order (for tests and diagnostics).
    QStringList history() const { return m_history; }
    // Milliseconds the current message has left, or -1.
    int remainingTime() const;

    int displayDuration() const { return m_duration; }
    void setDisplayDuration(int milliseconds) { m_duration = milliseconds; }
    // For hosts made later; tests may shorten it.
    static void setDefaultDuration(int milliseconds);

signals:
    void snackBarShown(const QString &text);
    void snackBarHidden(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showNext();
    void place();

    SnackBar *m_bar;
    QTimer m_timer;
    QString m_current;
    bool m_showing = false;
    QStringList m_queue;
    QStringList m_history;
    int m_duration;
};

// Shows text in a snack bar of the window that holds anyWidgetInWindow.
VELMORIN_TOOLKIT_EXPORT void showSnackBar(const QWidget *anyWidgetInWindow, const QString &text);

} // namespace velmorin::toolkit
