#pragma once

#include <QColor>
#include <QPainterPath>

class QPainter;
class QWidget;

namespace velmorin::toolkit {

// Material state layers: an overlay of the content colour over a control's shape while it is hovered
// (8 %), focused from the keyboard (10 %) or pressed (10 %). Drawn clipped to shape.
struct StateLayer
{
    static constexpr qreal hoverOpacity = 0.08;
    static constexpr qreal focusOpacity = 0.10;
    static constexpr qreal pressOpacity = 0.10;

    static void paint(QPainter *painter, const QPainterPath &shape, const QColor &content, const QWidget *widget,
                      bool pressed);
};

} // namespace velmorin::toolkit
