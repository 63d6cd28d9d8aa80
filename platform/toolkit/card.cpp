/*
 * Lays the content out in a vertical layout whose margins are the outer margin plus the padding,
 * while the painted shape is the widget rectangle inset by the margin only. The margin is
 * therefore the room the shadow is drawn into. paintEvent stacks the shadow, the fill, the border
 * and then, for tappable cards, a state layer clipped to the same rounded path that focusShape()
 * returns.
 */
#include "card.h"

#include "state_layer.h"
#include "theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace velmorin::toolkit {

Card::Card(QWidget *parent) : TapTarget(parent), m_layout(new QVBoxLayout(this))
{
    m_layout->setSpacing(0);
    updateMargins();
}

void Card::setContent(QWidget *widget)
{
    // Every layout item is taken out. Old widgets are hidden at once and deleted later; items
    // without a widget, such as stretches, are simply deleted.
    while (QLayoutItem *item = m_layout->takeAt(0)) {
        if (QWidget *old = item->widget()) {
            old->hide();
            old->deleteLater();
        }
        delete item;
    }
    if (widget)
        m_layout->addWidget(widget);
}

void Card::setRadius(qreal radius)
{
    m_radius = radius;
    update();
}

void Card::setBackgroundColor(const QColor &color)
{
    m_background = color;
    update();
}

QColor Card::backgroundColor() const
{
    return m_background.isValid() ? m_background : rgba(Theme::current().colorScheme.surfaceContainerLow);
}

void Card::setBorder(const QColor &color, qreal width)
{
    m_borderColor = color;
    m_borderWidth = width;
    update();
}

void Card::setElevation(qreal elevation)
{
    m_elevation = elevation;
    update();
}

void Card::setMargin(int margin)
{
    m_margin = margin;
    updateMargins();
}

void Card::setPadding(int padding)
{
    m_padding = padding;
    updateMargins();
}

void Card::updateMargins()
{
    const int inner = m_margin + m_padding;
    m_layout->setContentsMargins(inner, inner, inner, inner);
    update();
}

QRectF Card::shapeRect() const
{
    return QRectF(rect()).adjusted(m_margin, m_margin, -m_margin, -m_margin);
}

QPainterPath Card::focusShape() const
{
    QPainterPath path;
    path.addRoundedRect(shapeRect(), m_radius, m_radius);
    return path;
}

void Card::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF shape = shapeRect();
    QPainterPath path;
    path.addRoundedRect(shape, m_radius, m_radius);
    if (m_elevation > 0) {
        const QColor shadow = rgba(Theme::current().colorScheme.shadow);
        // The spread is capped at the margin so the shadow stays inside the widget. At elevation 1
        // and margin 4, the two layers grow by 0.5 and 1 px, sideways by half that and downward by
        // the full amount, at opacity 0.07 and 0.035.
        const qreal spread = qMin<qreal>(m_elevation, m_margin);
        for (int i = 1; i <= 2; ++i) {
            QPainterPath layer;
            const qreal grow = spread * i / 2.0;
            layer.addRoundedRect(shape.adjusted(-grow / 2, 0, grow / 2, grow), m_radius + grow / 2, m_radius + grow / 2);
            painter.fillPath(layer, withOpacity(shadow, 0.07 / i));
        }
    }
    painter.fillPath(path, backgroundColor());
    if (m_borderWidth > 0 && m_borderColor.isValid()) {
        const qreal half = m_borderWidth / 2.0;
        QPainterPath border;
        // The border path is inset by half the pen width so the stroke lies inside the shape, and
        // the radius shrinks by the same amount to follow the curve.
        border.addRoundedRect(shape.adjusted(half, half, -half, -half), m_radius - half, m_radius - half);
        painter.setPen(QPen(m_borderColor, m_borderWidth));
        painter.drawPath(border);
    }
    if (isTappable())
        StateLayer::paint(&painter, path, rgba(Theme::current().colorScheme.onSurface), this, isPressed());
}

} // namespace velmorin::toolkit
