/*
 * A QComboBox that keeps Qt's list and selection but draws its own outlined box. It sizes itself
 * from its widest entry and turns every index change into valueChanged with the entry's data.
 */
#include "dropdown.h"

#include "fonts.h"
#include "material_icons.h"
#include "state_layer.h"
#include "theme.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace velmorin::toolkit {

Dropdown::Dropdown(QWidget *parent) : QComboBox(parent)
{
    setFont(Fonts::text(16));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // Also fires on programmatic changes; an index of -1 sends an invalid value.
    connect(this, &QComboBox::currentIndexChanged, this, [this](int) { emit valueChanged(currentValue()); });
}

void Dropdown::addEntry(const QString &text, const QVariant &value)
{
    addItem(text, value);
}

QVariant Dropdown::currentValue() const
{
    return currentIndex() < 0 ? QVariant() : currentData();
}

bool Dropdown::setCurrentValue(const QVariant &value)
{
    const int index = findData(value);
    if (index < 0)
        return false;
    setCurrentIndex(index);
    return true;
}

QSize Dropdown::sizeHint() const
{
    const QFontMetrics metrics(font());
    int widest = 0;
    for (int i = 0; i < count(); ++i)
        widest = qMax(widest, metrics.horizontalAdvance(itemText(i)));
    // Left padding 16, then the text (at least 24), a gap of 8, the arrow at 24 and right padding
    // of 12: a widest entry of 100 gives 160 by 48.
    return {16 + qMax(widest, 24) + 8 + 24 + 12, 48};
}

QSize Dropdown::minimumSizeHint() const
{
    // Equal to sizeHint, so layouts do not squeeze the box below its widest entry.
    return sizeHint();
}

void Dropdown::paintEvent(QPaintEvent *)
{
    const auto &scheme = Theme::current().colorScheme;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by half a pixel so a one-pixel stroke falls on whole pixels.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, 4, 4);
    const bool enabled = isEnabled();
    const QColor content = enabled ? rgba(scheme.onSurface) : withOpacity(rgba(scheme.onSurface), 0.38);
    StateLayer::paint(&painter, path, rgba(scheme.onSurface), this, false);
    // An open list counts as focus and gives a 2-pixel primary border while enabled.
    const bool focused = hasFocus() || view()->isVisible();
    painter.setPen(QPen(!enabled ? withOpacity(rgba(scheme.onSurface), 0.12)
                                 : focused ? rgba(scheme.primary) : rgba(scheme.outline),
                        focused && enabled ? 2 : 1));
    painter.drawPath(path);

    // The text gets the box width less 60 for paddings, gap and arrow: a 160-wide box leaves 100,
    // and longer text is elided.
    const QRect textRect(16, 0, width() - 16 - 12 - 24 - 8, height());
    painter.setFont(font());
    painter.setPen(content);
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(font()).elidedText(currentText(), Qt::ElideRight, textRect.width()));
    paintMaterialIcon(&painter, QRectF(width() - 12 - 24, (height() - 24) / 2.0, 24, 24),
                      view()->isVisible() ? u"arrow_drop_up" : u"arrow_drop_down",
                      enabled ? rgba(scheme.onSurfaceVariant) : content);
}

} // namespace velmorin::toolkit
