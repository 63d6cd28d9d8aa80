/*
 * A round icon button that paints its own state layer and glyph and gets a circular focus ring.
 * The shape callback given to FocusRing and paintEvent compute the same centred circle, so the
 * ring and the hover layer line up.
 */
#include "icon_button.h"

#include "focus_ring.h"
#include "material_icons.h"
#include "state_layer.h"
#include "theme.h"

#include <QKeyEvent>
#include <QPainter>

namespace velmorin::toolkit {

IconButton::IconButton(const QString &iconName, const QString &tooltip, QWidget *parent)
    : QAbstractButton(parent), m_iconName(iconName)
{
    setToolTip(tooltip);
    setAccessibleName(tooltip.isEmpty() ? iconName : tooltip);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    FocusRing::attach(this, [this] {
        const int side = qMin(width(), height());
        QPainterPath circle;
        circle.addEllipse(QRectF((width() - side) / 2.0, (height() - side) / 2.0, side, side));
        return circle;
    });
}

void IconButton::keyPressEvent(QKeyEvent *event)
{
    // Return and Enter click the button directly; auto-repeat is ignored, so a held key clicks
    // only once.
    if (isEnterKey(event) && isEnabled() && !event->isAutoRepeat()) {
        event->accept();
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void IconButton::setIconName(const QString &iconName)
{
    m_iconName = iconName;
    update();
}

void IconButton::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void IconButton::setGlyphSize(int size)
{
    m_glyphSize = size;
    // The size hint follows the glyph size, so the layout is notified before the repaint.
    updateGeometry();
    update();
}

QSize IconButton::sizeHint() const
{
    // At least 40 pixels, otherwise an 8-pixel margin around the glyph: a 32-pixel glyph gives 48.
    const int side = qMax(40, m_glyphSize + 16);
    return {side, side};
}

void IconButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor color = m_color.isValid() ? m_color : rgba(Theme::current().colorScheme.onSurfaceVariant);
    const int side = qMin(width(), height());
    const QRectF circle((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    QPainterPath shape;
    shape.addEllipse(circle);
    StateLayer::paint(&painter, shape, color, this, isDown());
    if (!isEnabled())
        color = withOpacity(color, 0.38);
    // Centres the glyph square in the circle: a 24-pixel glyph in a 40 × 40 button starts at (8,
    // 8).
    const QRectF glyph(circle.center() - QPointF(m_glyphSize / 2.0, m_glyphSize / 2.0), QSizeF(m_glyphSize, m_glyphSize));
    paintMaterialIcon(&painter, glyph, m_iconName, color);
}

} // namespace velmorin::toolkit
