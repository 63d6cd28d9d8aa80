/*
 * Provides the host widget for window-wide layers and a layer widget that covers such a host. The
 * host is found by walking up the parents to one marked with the overlay-host property, else the
 * top-level window. The layer keeps the host's rect through an event filter on it, paints an
 * optional colour, and turns presses on itself into tappedOutside().
 */
#include "overlay.h"

#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

namespace velmorin::toolkit {

QWidget *overlayHostFor(const QWidget *widget)
{
    // The active window may itself be null.
    if (!widget)
        return QApplication::activeWindow();
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        // Read as a dynamic property, so a widget marks itself as host by setting it to true.
        if (w->property("velmorinOverlayHost").toBool())
            return const_cast<QWidget *>(w);
    }
    return widget->window();
}

OverlayLayer::OverlayLayer(QWidget *host, const QColor &color) : QWidget(host), m_color(color)
{
    // Without any window to cover, the layer is a window of its own.
    if (!host)
        return;
    setGeometry(host->rect());
    // The filter keeps the layer the host's size as the host is resized.
    host->installEventFilter(this);
    // Raised once, so it lies above the siblings that exist now, not above those added later.
    raise();
}

void OverlayLayer::setColor(const QColor &color)
{
    m_color = color;
    update();
}

bool OverlayLayer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void OverlayLayer::paintEvent(QPaintEvent *)
{
    if (m_color.alpha() == 0)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), m_color);
}

void OverlayLayer::mousePressEvent(QMouseEvent *event)
{
    // Accepting the press keeps it from reaching the host beneath.
    event->accept();
    emit tappedOutside();
}

} // namespace velmorin::toolkit
