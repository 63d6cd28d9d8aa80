/*
 * Draws a fixed-size rounded-square button holding one Material icon, coloured from the current
 * theme's primary container colours. The constructor pins the size to side and enables hover, tab
 * focus and a pointing cursor. paintEvent fills the shape, lays the state layer over it, then
 * paints a centred 24-pixel glyph.
 */
#include "floating_action_button.h"

#include "material_icons.h"
#include "state_layer.h"
#include "theme.h"

#include <QPainter>
#include <QPainterPath>

namespace velmorin::toolkit {

FloatingActionButton::FloatingActionButton(const QString &iconName, const QString &tooltip, QWidget *parent)
    : QAbstractButton(parent), m_iconName(iconName)
{
    setToolTip(tooltip);
    setAccessibleName(tooltip.isEmpty() ? iconName : tooltip);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
    setFixedSize(side, side);
}

QSize FloatingActionButton::sizeHint() const
{
    return {side, side};
}

void FloatingActionButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto &scheme = Theme::current().colorScheme;
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 16, 16);
    painter.fillPath(shape, rgba(scheme.primaryContainer));
    QColor content = rgba(scheme.onPrimaryContainer);
    // The state layer gets the undimmed content colour; only the glyph is dimmed to 0.38 opacity
    // while disabled.
    StateLayer::paint(&painter, shape, content, this, isDown());
    if (!isEnabled())
        content = withOpacity(content, 0.38);
    const QRectF glyph(QPointF(width() / 2.0 - 12, height() / 2.0 - 12), QSizeF(24, 24));
    paintMaterialIcon(&painter, glyph, m_iconName, content);
}

} // namespace velmorin::toolkit
