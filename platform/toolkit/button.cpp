/*
 * Draws a pill-shaped button whose colours are read from the current theme each time they are
 * asked for, so every paint follows the theme as it is then. sizeHint(), placeProgress() and
 * paintEvent() share the same layout arithmetic: the variant's padding from paddingFor(), an
 * optional leading glyph plus a gap, and the content centred in what is left. The CircularProgress
 * child is created once and then only shown, hidden, recoloured or moved. setBusy, resizes and
 * enabled changes keep its colour and geometry in step with the button.
 */
#include "button.h"

#include "circular_progress.h"
#include "focus_ring.h"
#include "fonts.h"
#include "material_icons.h"
#include "state_layer.h"
#include "theme.h"

#include <QEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace velmorin::toolkit {

namespace {

constexpr int buttonHeight = 40;
constexpr int iconGap = 8;

struct Padding
{
    int start;
    int end;
};

// Text buttons get 12 at the start and 16 or 12 at the end; the other variants get 16 or 24 at the
// start and 24 at the end. For example, a filled button with an icon gets 16 and 24.
Padding paddingFor(Button::Variant variant, bool hasIcon)
{
    if (variant == Button::Variant::Text)
        return {12, hasIcon ? 16 : 12};
    return {hasIcon ? 16 : 24, 24};
}

} // namespace

Button::Button(Variant variant, const QString &text, const QString &iconName, QWidget *parent)
    : QAbstractButton(parent), m_variant(variant), m_iconName(iconName), m_progress(new CircularProgress(20, 2, this))
{
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_progress->hide();
    // The indicator lets mouse events through, so presses over it still reach the button.
    m_progress->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The focus ring follows shape(), so for an enabled elevated button it hugs the inset pill
    // rather than the full rectangle.
    FocusRing::attach(this, [this] { return shape(); });
}

void Button::setIconName(const QString &iconName)
{
    m_iconName = iconName;
    updateGeometry();
    update();
}

void Button::setGlyphSize(int size)
{
    m_glyphSize = size;
    updateGeometry();
    update();
}

void Button::setBusy(bool busy)
{
    // Returning early keeps a repeated call from touching the geometry, the indicator or the
    // accessible description.
    if (m_busy == busy)
        return;
    m_busy = busy;
    // The colour is refreshed before showing, since the theme or the enabled state may have
    // changed since it was last set.
    m_progress->setColor(foregroundColor());
    m_progress->setVisible(busy);
    updateGeometry();
    placeProgress();
    setAccessibleDescription(busy ? tr("Carregando") : QString());
    update();
}

void Button::setBusyKeepsLabel(bool keep)
{
    if (m_busyKeepsLabel == keep)
        return;
    m_busyKeepsLabel = keep;
    updateGeometry();
    placeProgress();
    update();
}

bool Button::hasLeadingGlyph() const
{
    // When busy and keeping the label, the indicator counts as a glyph even without an icon name,
    // so the size and padding reserve its slot.
    return !m_iconName.isEmpty() || (m_busy && m_busyKeepsLabel);
}

void Button::setForegroundColor(const QColor &color)
{
    m_foreground = color;
    m_progress->setColor(foregroundColor());
    update();
}

QColor Button::foregroundColor() const
{
    const auto &scheme = Theme::current().colorScheme;
    // The disabled look takes precedence over any foreground override.
    if (!isEnabled())
        return withOpacity(rgba(scheme.onSurface), 0.38);
    if (m_foreground.isValid())
        return m_foreground;
    switch (m_variant) {
    case Variant::Filled:
        return rgba(scheme.onPrimary);
    case Variant::Tonal:
        return rgba(scheme.onSecondaryContainer);
    case Variant::Elevated:
    case Variant::Outlined:
    case Variant::Text:
        break;
    }
    return rgba(scheme.primary);
}

void Button::setBackgroundColor(const QColor &color)
{
    m_background = color;
    update();
}

QColor Button::backgroundColor() const
{
    const auto &scheme = Theme::current().colorScheme;
    // Text and outlined buttons have no container unless an override is set, and when they are
    // disabled even the override is dropped.
    if (m_variant == Variant::Text || m_variant == Variant::Outlined)
        return m_background.isValid() && isEnabled() ? m_background : QColor(Qt::transparent);
    if (!isEnabled())
        return withOpacity(rgba(scheme.onSurface), 0.12);
    if (m_background.isValid())
        return m_background;
    switch (m_variant) {
    case Variant::Filled:
        return rgba(scheme.primary);
    case Variant::Tonal:
        return rgba(scheme.secondaryContainer);
    case Variant::Elevated:
    case Variant::Outlined:
    case Variant::Text:
        break;
    }
    return rgba(scheme.surfaceContainerLow);
}

void Button::setFontWeight(int weight)
{
    m_weight = weight;
    updateGeometry();
    update();
}

QFont Button::labelFont() const
{
    return Fonts::text(14, m_weight);
}

QSize Button::sizeHint() const
{
    const bool hasIcon = hasLeadingGlyph();
    const Padding padding = paddingFor(m_variant, hasIcon);
    const QFontMetrics metrics(labelFont());
    // One pixel of slack: the advance is rounded, the painted text is not.
    int content = metrics.horizontalAdvance(text()) + 1;
    if (hasIcon)
        content += m_glyphSize + (text().isEmpty() ? 0 : iconGap);
    // For a filled button with an 18 px icon and a 60 px label, the padding is 16 and 24 and the
    // content is 61 + 18 + 8 = 87, so the width is 127. The height is max(40, 26) = 40. The
    // content never counts as narrower than 20.
    return {padding.start + qMax(content, 20) + padding.end, qMax(buttonHeight, m_glyphSize + 8)};
}

QSize Button::minimumSizeHint() const
{
    // A label is not cut short by a tight row; a button made narrower by force elides it.
    return sizeHint();
}

void Button::resizeEvent(QResizeEvent *event)
{
    QAbstractButton::resizeEvent(event);
    placeProgress();
}

void Button::changeEvent(QEvent *event)
{
    QAbstractButton::changeEvent(event);
    // An enabled change switches foregroundColor() to or from the disabled colour, so the
    // indicator is recoloured to match.
    if (event->type() == QEvent::EnabledChange)
        m_progress->setColor(foregroundColor());
}

void Button::keyPressEvent(QKeyEvent *event)
{
    // Auto-repeat is ignored, so holding the key down gives one click.
    if (isEnterKey(event) && isEnabled() && !event->isAutoRepeat()) {
        event->accept();
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

QPainterPath Button::shape() const
{
    const bool raised = m_variant == Variant::Elevated && isEnabled();
    // An enabled elevated button is inset by 1 at each side and 2 at the bottom, which leaves room
    // for the shadow copies that paintEvent draws 1 and 2 px lower.
    const QRectF box = QRectF(rect()).adjusted(raised ? 1 : 0, 0, raised ? -1 : 0, raised ? -2 : 0);
    const qreal radius = box.height() / 2.0;
    QPainterPath path;
    path.addRoundedRect(box, radius, radius);
    return path;
}

void Button::placeProgress()
{
    // Without the label, a 20 px indicator is centred; on a 100 × 40 button it sits at (40, 10).
    if (!m_busyKeepsLabel) {
        m_progress->setDiameter(20);
        m_progress->setGeometry(QRect((width() - 20) / 2, (height() - 20) / 2, 20, 20));
        return;
    }
    // Where paintEvent puts the icon.
    const Padding padding = paddingFor(m_variant, true);
    const int textWidth = QFontMetrics(labelFont()).horizontalAdvance(text());
    const int contentWidth = textWidth + m_glyphSize + (text().isEmpty() ? 0 : iconGap);
    const int available = width() - padding.start - padding.end;
    // The same centring as in paintEvent, so the indicator lands exactly where the icon would be
    // drawn.
    const int x = padding.start + qMax(0, (available - contentWidth) / 2);
    m_progress->setDiameter(m_glyphSize);
    m_progress->setGeometry(QRect(x, (height() - m_glyphSize) / 2, m_glyphSize, m_glyphSize));
}

void Button::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto &scheme = Theme::current().colorScheme;
    const bool raised = m_variant == Variant::Elevated && isEnabled();
    const QPainterPath path = shape();
    const QRectF box = path.boundingRect();
    const qreal radius = box.height() / 2.0;

    if (raised) {
        const QColor shadow = rgba(scheme.shadow);
        QPainterPath far;
        far.addRoundedRect(box.translated(0, 2), radius, radius);
        painter.fillPath(far, withOpacity(shadow, isDown() ? 0.10 : 0.06));
        QPainterPath near;
        near.addRoundedRect(box.translated(0, 1), radius, radius);
        painter.fillPath(near, withOpacity(shadow, 0.14));
    }
    painter.fillPath(path, backgroundColor());
    if (m_variant == Variant::Outlined) {
        painter.setPen(QPen(isEnabled() ? rgba(scheme.outline) : withOpacity(rgba(scheme.onSurface), 0.12), 1));
        painter.drawPath(path);
    }
    const QColor foreground = foregroundColor();
    StateLayer::paint(&painter, path, foreground, this, isDown());

    // Busy without the label: only the container and the state layer are painted, and the child
    // indicator shows on top.
    if (m_busy && !m_busyKeepsLabel)
        return;
    if (m_busy)
        placeProgress(); // the label may have changed since

    const bool hasIcon = hasLeadingGlyph();
    const Padding padding = paddingFor(m_variant, hasIcon);
    const QFont font = labelFont();
    const QFontMetrics metrics(font);
    const int textWidth = metrics.horizontalAdvance(text());
    const int contentWidth = textWidth + (hasIcon ? m_glyphSize + (text().isEmpty() ? 0 : iconGap) : 0);
    const int available = width() - padding.start - padding.end;
    // The offset is clamped at 0, so content wider than the space starts at the padding and is
    // elided on the right instead of shifting left.
    int x = padding.start + qMax(0, (available - contentWidth) / 2);
    if (hasIcon) {
        // While busy, the icon is skipped, because the indicator child occupies that slot.
        if (!m_busy)
            paintMaterialIcon(&painter, QRectF(x, (height() - m_glyphSize) / 2.0, m_glyphSize, m_glyphSize), m_iconName,
                          foreground);
        x += m_glyphSize + iconGap;
    }
    painter.setFont(font);
    painter.setPen(foreground);
    // The extra pixel matches the one pixel of slack in sizeHint(), so a label at exactly its
    // hinted width is not elided.
    const QRect textRect(x, 0, qMax(0, width() - padding.end - x + 1), height());
    const QString shown = textWidth < textRect.width() ? text() : metrics.elidedText(text(), Qt::ElideRight, textRect.width());
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

} // namespace velmorin::toolkit
