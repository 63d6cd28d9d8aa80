/*
 * Draws a 32-high chip with corner radius 8. A click does not toggle the chip: it emits
 * selectionRequested with the opposite of the current state, and the owner decides and calls
 * setSelected. Selection changes both the look and the width: a selected chip gets a filled
 * container and a leading check, and its start grows from 16 to 34.
 */
#include "choice_chip.h"

#include "fonts.h"
#include "material_icons.h"
#include "state_layer.h"
#include "theme.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace velmorin::toolkit {

namespace {

constexpr int chipHeight = 32;
constexpr int glyph = 18;

QFont chipFont()
{
    return Fonts::text(14, 500);
}

} // namespace

ChoiceChip::ChoiceChip(const QString &label, bool selected, QWidget *parent)
    : TapTarget(parent), m_label(label), m_selected(selected)
{
    setTappable(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(label);
    connect(this, &TapTarget::clicked, this, [this] { emit selectionRequested(!m_selected); });
}

void ChoiceChip::setLabel(const QString &label)
{
    m_label = label;
    setAccessibleName(label);
    updateGeometry();
    update();
}

void ChoiceChip::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    updateGeometry();
    update();
}

QSize ChoiceChip::sizeHint() const
{
    const int text = QFontMetrics(chipFont()).horizontalAdvance(m_label);
    // With a 50 px label, an unselected chip is 16 + 50 + 16 = 82 wide, and a selected one is 34 +
    // 50 + 16 = 100.
    const int start = m_selected ? 8 + glyph + 8 : 16;
    return {start + text + 16, chipHeight};
}

QSize ChoiceChip::minimumSizeHint() const
{
    return sizeHint();
}

QPainterPath ChoiceChip::focusShape() const
{
    QPainterPath path;
    // The shape is 32 high and centred vertically, so a taller widget keeps the chip's
    // proportions.
    path.addRoundedRect(QRectF(0, (height() - chipHeight) / 2.0, width(), chipHeight), 8, 8);
    return path;
}

void ChoiceChip::paintEvent(QPaintEvent *)
{
    const auto &scheme = Theme::current().colorScheme;
    const bool enabled = isEnabled();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the 1 px outline on pixel centres so it draws crisply.
    const QRectF shape = QRectF(0, (height() - chipHeight) / 2.0, width(), chipHeight).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(shape, 8, 8);
    // The disabled colour takes precedence; otherwise a selected chip uses the colour that goes on
    // its container, and an unselected one uses the variant text colour.
    const QColor content = !enabled ? withOpacity(rgba(scheme.onSurface), 0.38)
                                    : m_selected ? rgba(scheme.onSecondaryContainer) : rgba(scheme.onSurfaceVariant);
    if (m_selected) {
        painter.fillPath(path, enabled ? rgba(scheme.secondaryContainer) : withOpacity(rgba(scheme.onSurface), 0.12));
    } else {
        painter.setPen(QPen(enabled ? rgba(scheme.outlineVariant) : withOpacity(rgba(scheme.onSurface), 0.12), 1));
        painter.drawPath(path);
    }
    StateLayer::paint(&painter, path, content, this, isPressed());

    int x = 16;
    if (m_selected) {
        paintMaterialIcon(&painter, QRectF(8, shape.top() + (chipHeight - glyph) / 2.0, glyph, glyph), u"check", content);
        x = 8 + glyph + 8;
    }
    painter.setFont(chipFont());
    painter.setPen(content);
    // The text box ends 8 before the right edge, while sizeHint() reserves 16 after the label, so
    // a hinted chip never clips its text.
    painter.drawText(QRectF(x, shape.top(), width() - x - 8, chipHeight), Qt::AlignLeft | Qt::AlignVCenter, m_label);
}

} // namespace velmorin::toolkit
