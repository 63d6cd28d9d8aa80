/*
 * Draws and drives a row of equal-width segments inside one rounded pill, with a single selected
 * index. segmentRect() is the one source of geometry: hit testing, painting and dividers all go
 * through it. Mouse handling tracks a hovered and a pressed index and only selects on a matching
 * release. Arrow keys step the selection. Every change of selection, from input or from the
 * program, goes through setSelectedIndex(), which emits selectionChanged.
 */
#include "segmented_button.h"

#include "focus_ring.h"
#include "fonts.h"
#include "material_icons.h"
#include "theme.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace velmorin::toolkit {

namespace {

// A widget taller than segmentHeight centres the pill vertically, both in painting and in
// segmentRect().
constexpr int segmentHeight = 40;
constexpr int glyph = 18;
constexpr int gap = 8;
constexpr int padding = 12;

QFont labelFont()
{
    return Fonts::text(14, 500);
}

} // namespace

SegmentedButton::SegmentedButton(QWidget *parent) : QWidget(parent)
{
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The focus ring follows the full pill, without the half-pixel inset used for painting.
    FocusRing::attach(this, [this] {
        QPainterPath outline;
        const QRectF whole(0, (height() - segmentHeight) / 2.0, width(), segmentHeight);
        outline.addRoundedRect(whole, whole.height() / 2.0, whole.height() / 2.0);
        return outline;
    });
}

int SegmentedButton::addSegment(const QString &label, const QString &iconName, const QVariant &value)
{
    m_segments.append({label, iconName, value});
    // The first segment is selected by direct assignment, so no selectionChanged is emitted for
    // it.
    if (m_selected < 0)
        m_selected = 0;
    updateGeometry();
    update();
    return count() - 1;
}

QString SegmentedButton::segmentLabel(int index) const
{
    return index >= 0 && index < count() ? m_segments[index].label : QString();
}

QVariant SegmentedButton::selectedValue() const
{
    return m_selected >= 0 ? m_segments[m_selected].value : QVariant();
}

void SegmentedButton::setSelectedIndex(int index)
{
    // Out-of-range indexes and the current index do nothing, so selectionChanged fires only on a
    // real change.
    if (index < 0 || index >= count() || index == m_selected)
        return;
    m_selected = index;
    update();
    emit selectionChanged(index, m_segments[index].value);
}

bool SegmentedButton::setSelectedValue(const QVariant &value)
{
    // The first segment with an equal value wins. Returns true even if that segment was already
    // selected, in which case no signal follows.
    for (int i = 0; i < count(); ++i) {
        if (m_segments[i].value == value) {
            setSelectedIndex(i);
            return true;
        }
    }
    return false;
}

QRect SegmentedButton::segmentRect(int index) const
{
    if (index < 0 || index >= count())
        return {};
    const int top = (height() - segmentHeight) / 2;
    // Each edge is rounded, not each width, so segments tile with no gaps. Example: width 100 and
    // three segments give edges 0, 33, 67 and 100, so widths 33, 34 and 33.
    const int left = qRound(index * width() / static_cast<qreal>(count()));
    const int right = qRound((index + 1) * width() / static_cast<qreal>(count()));
    return {left, top, right - left, segmentHeight};
}

int SegmentedButton::segmentAt(const QPoint &pos) const
{
    for (int i = 0; i < count(); ++i) {
        if (segmentRect(i).contains(pos))
            return i;
    }
    return -1;
}

QSize SegmentedButton::sizeHint() const
{
    const QFontMetrics metrics(labelFont());
    int widest = 48;
    for (const Segment &segment : m_segments)
        widest = qMax(widest, 2 * padding + glyph + gap + metrics.horizontalAdvance(segment.label));
    return {widest * qMax(1, count()), segmentHeight};
}

QSize SegmentedButton::minimumSizeHint() const
{
    return {48 * qMax(1, count()), segmentHeight};
}

void SegmentedButton::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressed = segmentAt(event->position().toPoint());
        update();
    }
}

void SegmentedButton::mouseMoveEvent(QMouseEvent *event)
{
    const int hovered = segmentAt(event->position().toPoint());
    if (hovered != m_hovered) {
        m_hovered = hovered;
        update();
    }
}

void SegmentedButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const int released = segmentAt(event->position().toPoint());
    const int pressed = m_pressed;
    m_pressed = -1;
    update();
    // Selection needs press and release on the same segment. Sliding to another segment, or
    // leaving the widget, cancels it.
    if (released >= 0 && released == pressed && isEnabled())
        setSelectedIndex(released);
}

void SegmentedButton::leaveEvent(QEvent *)
{
    m_hovered = -1;
    m_pressed = -1;
    update();
}

void SegmentedButton::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) {
        // Right gives +1 left-to-right and -1 right-to-left, Left the reverse. The clamp stops at
        // the ends instead of wrapping.
        const int step = (event->key() == Qt::Key_Right) != (layoutDirection() == Qt::RightToLeft) ? 1 : -1;
        setSelectedIndex(qBound(0, m_selected + step, count() - 1));
        return;
    }
    QWidget::keyPressEvent(event);
}

void SegmentedButton::paintEvent(QPaintEvent *)
{
    if (m_segments.isEmpty())
        return;
    const auto &scheme = Theme::current().colorScheme;
    const bool enabled = isEnabled();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the 1-pixel outline on whole pixels.
    const QRectF whole = QRectF(0, (height() - segmentHeight) / 2.0, width(), segmentHeight).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = whole.height() / 2.0;
    QPainterPath outline;
    outline.addRoundedRect(whole, radius, radius);
    const QFont font = labelFont();
    const QFontMetrics metrics(font);

    for (int i = 0; i < count(); ++i) {
        const Segment &segment = m_segments[i];
        const QRect r = segmentRect(i);
        QPainterPath cell;
        cell.addRect(QRectF(r));
        // Clipping each cell to the pill gives the end segments their rounded ends and the middle
        // ones straight sides.
        const QPainterPath shape = outline.intersected(cell);
        const bool selected = i == m_selected;
        if (selected)
            painter.fillPath(shape, enabled ? rgba(scheme.secondaryContainer) : withOpacity(rgba(scheme.onSurface), 0.12));
        const QColor content = !enabled ? withOpacity(rgba(scheme.onSurface), 0.38)
                                        : selected ? rgba(scheme.onSecondaryContainer) : rgba(scheme.onSurface);
        // A press overrides hover, and hover shows only while nothing is pressed.
        if (enabled && (i == m_pressed || (i == m_hovered && m_pressed < 0)))
            painter.fillPath(shape, withOpacity(content, i == m_pressed ? 0.10 : 0.08));

        const QString iconName = selected ? QStringLiteral("check") : segment.iconName;
        const bool hasIcon = !iconName.isEmpty();
        // Example: a 100-wide segment with an icon has 76 available and at most 50 for text. A
        // 70-wide label is elided to 50, and the 76-wide content starts 12 in.
        const int available = r.width() - 2 * padding;
        // One pixel of slack: the advance is rounded, the painted text is not (else a label that fits is elided).
        int textWidth = qMin(metrics.horizontalAdvance(segment.label) + 1, available - (hasIcon ? glyph + gap : 0));
        textWidth = qMax(0, textWidth);
        const int contentWidth = textWidth + (hasIcon ? glyph + gap : 0);
        int x = r.left() + (r.width() - contentWidth) / 2;
        if (hasIcon) {
            paintMaterialIcon(&painter, QRectF(x, r.top() + (r.height() - glyph) / 2.0, glyph, glyph), iconName, content);
            x += glyph + gap;
        }
        painter.setFont(font);
        painter.setPen(content);
        painter.drawText(QRect(x, r.top(), textWidth, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         metrics.elidedText(segment.label, Qt::ElideRight, textWidth));
    }

    const QColor line = enabled ? rgba(scheme.outline) : withOpacity(rgba(scheme.onSurface), 0.12);
    painter.setPen(QPen(line, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(outline);
    // Dividers sit on each inner segment boundary, half a pixel in like the outline.
    for (int i = 1; i < count(); ++i) {
        const qreal x = segmentRect(i).left() + 0.5;
        painter.drawLine(QPointF(x, whole.top()), QPointF(x, whole.bottom()));
    }
}

} // namespace velmorin::toolkit
