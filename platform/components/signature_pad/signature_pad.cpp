/*
 * Turns mouse, tablet and first-finger touch input into press, move and release, which call the
 * controller's beginStroke, extendStroke and endStroke. m_drawing marks a press in progress, so
 * moves without one are ignored. Leaving the pad closes the stroke; coming back inside starts a
 * new one. A press outside the pad starts a stroke only once the pointer enters. The pad repaints
 * on the controller's changed signal and on a background change, filling the background and then
 * drawing the strokes clipped to the widget.
 */
#include "signature_pad.h"

#include "platform/components/signature_pad/signature_controller.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTabletEvent>
#include <QTouchEvent>

namespace velmorin::components {

SignaturePad::SignaturePad(SignatureController *controller, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
{
    // Without this attribute, touch events never reach event().
    setAttribute(Qt::WA_AcceptTouchEvents);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setCursor(Qt::CrossCursor);
    // Connected only to the controller given at construction; update() merges several changes into
    // one repaint.
    if (m_controller)
        connect(m_controller, &SignatureController::changed, this, qOverload<>(&QWidget::update));
}

void SignaturePad::setBackgroundColor(const QColor &color)
{
    m_background = color;
    update();
}

QSize SignaturePad::sizeHint() const
{
    return {300, 180};
}

void SignaturePad::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (m_background.alpha() > 0)
        painter.fillRect(rect(), m_background);
    if (m_controller) {
        // The pen's width can reach past the edge of the recorded points, so the clip keeps ink
        // within the pad.
        painter.setClipRect(rect());
        m_controller->paintStrokes(painter);
    }
}

void SignaturePad::press(QPointF point)
{
    if (!m_controller || !m_controller->isDrawingEnabled())
        return;
    // Set even for a press outside the pad, so dragging inside later starts a stroke through move.
    m_drawing = true;
    if (rect().contains(point.toPoint()))
        m_controller->beginStroke(point);
}

void SignaturePad::move(QPointF point)
{
    if (!m_drawing || !m_controller)
        return;
    if (!QRectF(rect()).contains(point)) {
        // Leaving the pad ends the stroke; coming back starts a new one.
        m_controller->endStroke();
        return;
    }
    if (m_controller->isStrokeOpen())
        m_controller->extendStroke(point);
    else
        m_controller->beginStroke(point); // the pointer came back into the pad
}

void SignaturePad::release()
{
    m_drawing = false;
    if (m_controller)
        m_controller->endStroke();
}

void SignaturePad::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    press(event->position());
    event->accept();
}

void SignaturePad::mouseMoveEvent(QMouseEvent *event)
{
    move(event->position());
    event->accept();
}

void SignaturePad::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // The release position is recorded as a last point before the stroke is closed.
    move(event->position());
    release();
    event->accept();
}

void SignaturePad::tabletEvent(QTabletEvent *event)
{
    switch (event->type()) {
    case QEvent::TabletPress:
        press(event->position());
        break;
    case QEvent::TabletMove:
        move(event->position());
        break;
    case QEvent::TabletRelease:
        // As with the mouse, the pen's lift-off point is added before the stroke ends.
        move(event->position());
        release();
        break;
    default:
        QWidget::tabletEvent(event);
        return;
    }
    // Accepted, so no mouse event is synthesised from the pen as well.
    event->accept();
}

bool SignaturePad::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel: {
        auto *touch = static_cast<QTouchEvent *>(event);
        // The first finger draws; others are ignored.
        if (touch->points().isEmpty()) {
            // A begin, end or cancel without points still ends the drawing; an empty update is
            // ignored.
            if (event->type() != QEvent::TouchUpdate)
                release();
            return true;
        }
        const QEventPoint &point = touch->points().first();
        // Begin presses and update moves; end adds its point and then releases; cancel releases
        // without adding its point.
        if (event->type() == QEvent::TouchBegin)
            press(point.position());
        else if (event->type() == QEvent::TouchUpdate)
            move(point.position());
        else {
            if (event->type() == QEvent::TouchEnd)
                move(point.position());
            release();
        }
        event->accept();
        return true;
    }
    default:
        return QWidget::event(event);
    }
}

} // namespace velmorin::components
