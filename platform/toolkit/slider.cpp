/*
 * Implements a horizontal slider over a double range. trackRect() and handlePosition() map values
 * to pixels, and valueAt() maps a pixel back to a value. Every value change from mouse, keys,
 * divisions or the program passes through setValue(). setValue() clamps, snaps to divisions and
 * emits valueChanged only on a real change. changeEnded marks the end of a user gesture: a mouse
 * release or a handled key.
 */
#include "slider.h"

#include "focus_ring.h"
#include "theme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace velmorin::toolkit {

namespace {

constexpr int sliderHeight = 44;
constexpr qreal trackHeight = 4;
constexpr qreal handleRadius = 10;
constexpr qreal overlayRadius = 20;
// The handle's centre stays this far from either end so that its halo is not cut off.
constexpr qreal inset = overlayRadius + 4;

} // namespace

Slider::Slider(double minimum, double maximum, QWidget *parent)
    : QWidget(parent), m_minimum(minimum), m_maximum(std::max(minimum, maximum)), m_value(minimum)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The indicator goes round the handle, which moves with the value.
    FocusRing::attach(this, [this] {
        QPainterPath handle;
        handle.addEllipse(handlePosition(m_value), handleRadius, handleRadius);
        return handle;
    });
}

void Slider::setValue(double value)
{
    // Dropped here because NaN would pass through the clamp unchanged.
    if (std::isnan(value))
        return;
    value = std::clamp(value, m_minimum, m_maximum);
    if (m_divisions > 0 && m_maximum > m_minimum) {
        const double step = (m_maximum - m_minimum) / m_divisions;
        // Example: range 0 to 10 with 4 divisions gives a step of 2.5; 6 becomes round(2.4) × 2.5,
        // which is 5.
        value = m_minimum + std::round((value - m_minimum) / step) * step;
    }
    if (value == m_value)
        return;
    m_value = value;
    update();
    // The focus ring follows the handle, so it must be redrawn whenever the value moves.
    FocusRing::refresh(this);
    emit valueChanged(value);
}

void Slider::setRange(double minimum, double maximum)
{
    m_minimum = minimum;
    m_maximum = std::max(minimum, maximum);
    const double old = m_value;
    m_value = std::clamp(m_value, m_minimum, m_maximum);
    update();
    if (old != m_value)
        emit valueChanged(m_value);
}

void Slider::setDivisions(int divisions)
{
    m_divisions = std::max(0, divisions);
    // Re-applies the current value so it snaps to the new steps at once.
    setValue(m_value);
}

double Slider::normalised(double value) const
{
    return m_maximum > m_minimum ? (value - m_minimum) / (m_maximum - m_minimum) : 0.0;
}

QRectF Slider::trackRect() const
{
    // The track is inset 24 from each end. Example: width 200 gives a track from 24 that is 152
    // wide; a widget narrower than 48 gets width 0.
    return {inset, (height() - trackHeight) / 2.0, std::max(0.0, width() - 2 * inset), trackHeight};
}

QPointF Slider::handlePosition(double value) const
{
    const QRectF track = trackRect();
    return {track.left() + normalised(std::clamp(value, m_minimum, m_maximum)) * track.width(), height() / 2.0};
}

double Slider::valueAt(qreal x) const
{
    const QRectF track = trackRect();
    if (track.width() <= 0)
        return m_minimum;
    // Positions outside the track clamp to its ends. Example: x 100 on a 200-wide slider gives t =
    // 76 / 152 = 0.5, the middle of the range.
    const double t = std::clamp((x - track.left()) / track.width(), 0.0, 1.0);
    return m_minimum + t * (m_maximum - m_minimum);
}

QSize Slider::sizeHint() const
{
    return {200, sliderHeight};
}

QSize Slider::minimumSizeHint() const
{
    return {static_cast<int>(2 * inset + 24), sliderHeight};
}

void Slider::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !isEnabled())
        return;
    m_dragging = true;
    setValue(valueAt(event->position().x()));
    // Repaints even when the value is unchanged, because the halo is stronger while dragging.
    update();
}

void Slider::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragging)
        setValue(valueAt(event->position().x()));
}

void Slider::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_dragging)
        return;
    m_dragging = false;
    setValue(valueAt(event->position().x()));
    update();
    emit changeEnded(m_value);
}

void Slider::keyPressEvent(QKeyEvent *event)
{
    const double range = m_maximum - m_minimum;
    // Arrows move one division, or a hundredth of the range with no divisions. Page keys move a
    // tenth, and setValue then clamps and snaps. changeEnded follows each handled key, even at an
    // end.
    const double small = m_divisions > 0 ? range / m_divisions : range / 100.0;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Down:
        setValue(m_value - small);
        break;
    case Qt::Key_Right:
    case Qt::Key_Up:
        setValue(m_value + small);
        break;
    case Qt::Key_PageDown:
        setValue(m_value - range / 10.0);
        break;
    case Qt::Key_PageUp:
        setValue(m_value + range / 10.0);
        break;
    case Qt::Key_Home:
        setValue(m_minimum);
        break;
    case Qt::Key_End:
        setValue(m_maximum);
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    emit changeEnded(m_value);
}

void Slider::paintEvent(QPaintEvent *)
{
    const auto &scheme = Theme::current().colorScheme;
    const bool enabled = isEnabled();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = trackRect();
    const QPointF handle = handlePosition(m_value);
    const QColor active = enabled ? rgba(scheme.primary) : withOpacity(rgba(scheme.onSurface), 0.38);
    const QColor inactive = enabled ? rgba(scheme.secondaryContainer) : withOpacity(rgba(scheme.onSurface), 0.12);

    painter.setPen(Qt::NoPen);
    painter.setBrush(inactive);
    painter.drawRoundedRect(track, trackHeight / 2, trackHeight / 2);
    painter.setBrush(active);
    // The active part runs from the track's start to the handle's centre.
    painter.drawRoundedRect(QRectF(track.left(), track.top(), handle.x() - track.left(), track.height()), trackHeight / 2,
                            trackHeight / 2);
    if (enabled && (m_dragging || underMouse() || hasFocus())) {
        painter.setBrush(withOpacity(rgba(scheme.primary), m_dragging ? 0.10 : 0.08));
        painter.drawEllipse(handle, overlayRadius, overlayRadius);
    }
    painter.setBrush(active);
    painter.drawEllipse(handle, handleRadius, handleRadius);
}

} // namespace velmorin::toolkit
