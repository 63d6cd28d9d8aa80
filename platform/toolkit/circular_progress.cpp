/*
 * Draws a Material-style circular progress ring that is either a fixed arc for a known value or a
 * looping spinner while no value is set. A QVariantAnimation runs from 0 to 1 over and over, and
 * each tick repaints the widget. paintEvent reads the animation's current value to place the
 * spinning arc. setValue, showEvent and hideEvent all go through updateAnimation, so the timer
 * runs only while the widget is indeterminate and visible.
 */
#include "circular_progress.h"

#include "theme.h"

#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace velmorin::toolkit {

namespace {

// One cycle of the indeterminate indicator, in milliseconds.
constexpr int cycleMs = 1333 * 2;

} // namespace

// Delegates with the 36-pixel diameter and 4-pixel stroke that the header gives as defaults.
CircularProgress::CircularProgress(QWidget *parent) : CircularProgress(36, 4, parent)
{
}

CircularProgress::CircularProgress(int size, qreal strokeWidth, QWidget *parent)
    : QWidget(parent), m_size(size), m_strokeWidth(strokeWidth), m_animation(new QVariantAnimation(this))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(tr("Carregando"));
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setDuration(cycleMs);
    // A loop count of -1 repeats the 0..1 run until stop() is called, and each valueChanged tick
    // schedules a repaint, which is how paintEvent sees the new phase.
    m_animation->setLoopCount(-1);
    connect(m_animation, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

CircularProgress::~CircularProgress() = default;

void CircularProgress::setValue(std::optional<qreal> value)
{
    // Out-of-range values are pinned rather than rejected, e.g. 1.3 becomes 1.0 and -0.2 becomes
    // 0.0; nullopt passes through unchanged and switches the widget to indeterminate.
    if (value)
        value = std::clamp(*value, 0.0, 1.0);
    m_value = value;
    updateAnimation();
    update();
}

void CircularProgress::setDiameter(int size)
{
    m_size = size;
    updateGeometry();
    update();
}

void CircularProgress::setStrokeWidth(qreal width)
{
    m_strokeWidth = width;
    update();
}

void CircularProgress::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void CircularProgress::setTrackColor(const QColor &color)
{
    m_trackColor = color;
    update();
}

bool CircularProgress::isAnimating() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}

QSize CircularProgress::sizeHint() const
{
    return {m_size, m_size};
}

void CircularProgress::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    updateAnimation();
}

void CircularProgress::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    updateAnimation();
}

void CircularProgress::updateAnimation()
{
    const bool run = isIndeterminate() && isVisible();
    // Starting only when not already running stops repeated calls from resetting the cycle to
    // phase 0, and stopping whenever the widget is determinate or hidden spends no timer ticks on
    // an arc that is not drawn.
    if (run && m_animation->state() != QAbstractAnimation::Running)
        m_animation->start();
    else if (!run)
        m_animation->stop();
}

void CircularProgress::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The ring never grows past the diameter and is centred in the widget. It is inset by half the
    // stroke so the pen stays inside: a 36 × 36 widget with stroke 4 gives the rect (2, 2, 32,
    // 32).
    const qreal side = qMin<qreal>(qMin(width(), height()), m_size);
    const qreal inset = m_strokeWidth / 2.0;
    const QRectF arcRect((width() - side) / 2.0 + inset, (height() - side) / 2.0 + inset, side - m_strokeWidth,
                         side - m_strokeWidth);
    const QColor color = m_color.isValid() ? m_color : rgba(Theme::current().colorScheme.primary);
    QPen pen(color, m_strokeWidth, Qt::SolidLine, Qt::RoundCap);

    if (m_value) {
        if (m_trackColor.isValid()) {
            QPen track = pen;
            track.setColor(m_trackColor);
            painter.setPen(track);
            painter.drawEllipse(arcRect);
        }
        painter.setPen(pen);
        // Qt angles: 1/16 degree, counter-clockwise from 3 o'clock; the arc starts at 12 o'clock.
        painter.drawArc(arcRect, 90 * 16, -qRound(*m_value * 360 * 16));
        return;
    }

    // Indeterminate: the head and tail of the arc chase each other while the whole turns.
    const qreal t = m_animation->currentValue().toReal();
    // Each animation loop holds two half-cycles. In the first half of phase the head eases forward
    // while the tail stays put, so the arc grows from 10° to 270°. In the second half the tail
    // catches up, so it shrinks back.
    const qreal phase = std::fmod(t * 2.0, 1.0);
    const auto ease = [](qreal x) { return 0.5 - 0.5 * std::cos(x * M_PI); };
    const qreal head = phase < 0.5 ? ease(phase * 2.0) : 1.0;
    const qreal tail = phase < 0.5 ? 0.0 : ease((phase - 0.5) * 2.0);
    const qreal sweep = 10.0 + (head - tail) * 260.0;
    // Worked example at t = 0.125: phase 0.25, head = ease(0.5) = 0.5, tail 0, sweep 140°,
    // rotation 90°. The arc therefore starts at 3 o'clock and runs 140° clockwise.
    const qreal rotation = t * 720.0 + tail * 260.0 + (t * 2.0 >= 1.0 ? 270.0 : 0.0);
    painter.setPen(pen);
    painter.drawArc(arcRect, qRound((90.0 - rotation) * 16), -qRound(sweep * 16));
}

} // namespace velmorin::toolkit
