/*
 * Turns a left-button press and release, or Space/Enter, into a single clicked() for the whole
 * widget. m_pressed is set on a left press while tappable. It is cleared when the pointer moves
 * out, leaves or is released. Only a release with m_pressed still set and the pointer inside
 * emits. setTappable switches the cursor and tab focus together.
 */
#include "tap_target.h"

#include "focus_ring.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace velmorin::toolkit {

TapTarget::TapTarget(QWidget *parent) : QWidget(parent)
{
    // With WA_Hover, Qt repaints on hover enter and leave, so subclasses can draw a hover state.
    setAttribute(Qt::WA_Hover);
    // The lambda calls the virtual focusShape each time it runs, so a subclass's shape is used
    // once construction has finished.
    FocusRing::attach(this, [this] { return focusShape(); });
}

QPainterPath TapTarget::focusShape() const
{
    QPainterPath path;
    path.addRect(QRectF(rect()));
    return path;
}

void TapTarget::setTappable(bool tappable)
{
    m_tappable = tappable;
    setCursor(tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(tappable ? Qt::TabFocus : Qt::NoFocus);
    update();
}

void TapTarget::mousePressEvent(QMouseEvent *event)
{
    if (!m_tappable || event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_pressed = true;
    update();
    event->accept();
}

void TapTarget::mouseMoveEvent(QMouseEvent *event)
{
    // Dragging out cancels the tap. A release back inside then no longer emits, because
    // mouseReleaseEvent requires m_pressed.
    if (m_pressed && !rect().contains(event->position().toPoint())) {
        m_pressed = false;
        update();
    }
    QWidget::mouseMoveEvent(event);
}

void TapTarget::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_pressed || event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_pressed = false;
    update();
    event->accept();
    // The enabled check repeats here because the widget may have been disabled between press and
    // release.
    if (isEnabled() && rect().contains(event->position().toPoint()))
        emit clicked();
}

void TapTarget::keyPressEvent(QKeyEvent *event)
{
    if (m_tappable && isEnabled()
        && (event->key() == Qt::Key_Space || isEnterKey(event))) {
        event->accept();
        emit clicked();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TapTarget::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    update();
}

void TapTarget::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    m_pressed = false;
    update();
}

} // namespace velmorin::toolkit
