/*
 * Chooses one overlay opacity from the widget's state and fills the given shape with the content
 * colour at that opacity. A disabled widget, or one in no state, gets nothing drawn.
 */
#include "state_layer.h"

#include "theme.h"

#include <QPainter>
#include <QWidget>

namespace velmorin::toolkit {

void StateLayer::paint(QPainter *painter, const QPainterPath &shape, const QColor &content, const QWidget *widget,
                       bool pressed)
{
    if (!widget->isEnabled())
        return;
    qreal opacity = 0;
    // Press wins over keyboard focus, and focus over hover. Focus counts only after the window has
    // seen a keyboard focus change, so a mouse click does not show the focus layer.
    if (pressed)
        opacity = pressOpacity;
    else if (widget->hasFocus() && widget->window()->testAttribute(Qt::WA_KeyboardFocusChange))
        opacity = focusOpacity;
    else if (widget->underMouse())
        opacity = hoverOpacity;
    if (opacity <= 0)
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillPath(shape, withOpacity(content, opacity));
    painter->restore();
}

} // namespace velmorin::toolkit
