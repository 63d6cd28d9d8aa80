/*
 * Paints a clickable rounded card from two colours given at construction: a white fill, a tint
 * overlay whose alpha follows the down and hover state, and a border. Enter and leave only trigger
 * repaints, so the overlay appears and clears as the mouse moves.
 */
#include "tile_button.h"

#include <QPainter>

namespace velmorin::toolkit {

TileButton::TileButton(const QColor &tint, const QColor &border, QWidget *parent)
    : QAbstractButton(parent)
    , m_tint(tint)
    , m_border(border)
{
}

QPainterPath TileButton::tileShape() const
{
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    return path;
}

void TileButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = tileShape();
    painter.fillPath(shape, Qt::white);
    // Down wins over hover. setAlphaF replaces the tint's own alpha rather than multiplying it, so
    // the tint's alpha has no effect.
    if (isDown() || underMouse()) {
        QColor layer = m_tint;
        layer.setAlphaF(isDown() ? pressOpacity : hoverOpacity);
        painter.fillPath(shape, layer);
    }
    // The border is drawn last so the overlay never covers it.
    painter.setPen(QPen(m_border, 1));
    painter.drawPath(shape);
}

void TileButton::enterEvent(QEnterEvent *event)
{
    update();
    QAbstractButton::enterEvent(event);
}

void TileButton::leaveEvent(QEvent *event)
{
    update();
    QAbstractButton::leaveEvent(event);
}

} // namespace velmorin::toolkit
