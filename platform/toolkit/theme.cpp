/*
 * Keeps the process-wide theme in a function-local static built from the baseline seed on first
 * use. From a theme it derives the Qt palette, the style sheet and the fonts that applyTo sets on
 * a widget tree. The scaffold and app-bar colours fall back to scheme roles whenever the explicit
 * QColor is invalid.
 */
#include "theme.h"

#include "fonts.h"
#include "style_sheet.h"

#include <QToolTip>
#include <QWidget>

#include <algorithm>

namespace velmorin::toolkit {

namespace {

// The Material 3 baseline seed, for widgets used before an App sets its theme.
constexpr QRgb baselineSeed = 0xFF6750A4;

Theme &currentTheme()
{
    // Created on the first call of current or setCurrent, so widgets that paint before an App sets
    // a theme get the seed-based one.
    static Theme theme = Theme::fromSeed(baselineSeed);
    return theme;
}

} // namespace

QColor withOpacity(const QColor &color, qreal opacity)
{
    QColor result = color;
    // Multiplies the existing alpha instead of replacing it, with opacity clamped to 0..1. For
    // example, alpha 0.5 with opacity 0.6 gives 0.3, and opacity 2 leaves the alpha unchanged.
    result.setAlphaF(static_cast<float>(color.alphaF() * std::clamp(opacity, 0.0, 1.0)));
    return result;
}

Theme Theme::fromSeed(QRgb seed)
{
    Theme theme;
    // Only the scheme comes from the seed. The other fields keep their defaults: Material 3 on, no
    // scaffold colour, app-bar colours invalid and elevation 0.
    theme.colorScheme = color::ColorScheme::lightFromSeed(seed);
    return theme;
}

QColor Theme::scaffoldColor() const
{
    return scaffoldBackground.isValid() ? scaffoldBackground : rgba(colorScheme.surface);
}

QColor Theme::appBarBackground() const
{
    return appBar.background.isValid() ? appBar.background : rgba(colorScheme.surface);
}

QColor Theme::appBarForeground() const
{
    return appBar.foreground.isValid() ? appBar.foreground : rgba(colorScheme.onSurface);
}

QPalette Theme::palette() const
{
    const auto &s = colorScheme;
    QPalette p;
    p.setColor(QPalette::Window, scaffoldColor());
    p.setColor(QPalette::WindowText, rgba(s.onSurface));
    p.setColor(QPalette::Base, rgba(s.surface));
    p.setColor(QPalette::AlternateBase, rgba(s.surfaceContainer));
    p.setColor(QPalette::Text, rgba(s.onSurface));
    p.setColor(QPalette::PlaceholderText, rgba(s.onSurfaceVariant));
    p.setColor(QPalette::Button, rgba(s.surfaceContainerLow));
    p.setColor(QPalette::ButtonText, rgba(s.primary));
    p.setColor(QPalette::BrightText, rgba(s.error));
    p.setColor(QPalette::Highlight, rgba(s.primary));
    p.setColor(QPalette::HighlightedText, rgba(s.onPrimary));
    p.setColor(QPalette::Link, rgba(s.primary));
    p.setColor(QPalette::LinkVisited, rgba(s.tertiary));
    p.setColor(QPalette::ToolTipBase, rgba(s.inverseSurface));
    p.setColor(QPalette::ToolTipText, rgba(s.inverseOnSurface));
    p.setColor(QPalette::Light, rgba(s.surfaceContainerLowest));
    p.setColor(QPalette::Midlight, rgba(s.surfaceContainerHigh));
    p.setColor(QPalette::Mid, rgba(s.outlineVariant));
    p.setColor(QPalette::Dark, rgba(s.outline));
    p.setColor(QPalette::Shadow, rgba(s.shadow));
    const QColor disabled = withOpacity(rgba(s.onSurface), 0.38);
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::PlaceholderText})
        p.setColor(QPalette::Disabled, role, disabled);
    p.setColor(QPalette::Disabled, QPalette::Button, withOpacity(rgba(s.onSurface), 0.12));
    return p;
}

QString Theme::styleSheet() const
{
    return buildStyleSheet(*this);
}

void Theme::applyTo(QWidget *root) const
{
    const QPalette themed = palette();
    root->setPalette(themed);
    root->setFont(Fonts::text(14));
    root->setStyleSheet(styleSheet());
    // The tooltip palette and font are global to QToolTip, separate from the tree under root, so
    // they are set here too.
    QToolTip::setPalette(themed);
    QToolTip::setFont(Fonts::text(12));
}

const Theme &Theme::current()
{
    return currentTheme();
}

void Theme::setCurrent(const Theme &theme)
{
    // Only the stored value changes. Toolkit widgets pick it up on their next paint, but plain Qt
    // widgets need applyTo again for a new palette and style sheet.
    currentTheme() = theme;
}

} // namespace velmorin::toolkit
