#pragma once

#include "toolkit_export.h"

#include "platform/toolkit/color/color_scheme.h"

#include <QColor>
#include <QPalette>
#include <QString>

class QWidget;

namespace velmorin::toolkit {

// The top-bar settings of a theme. A bar that leaves background transparent shows what lies under it.
struct VELMORIN_TOOLKIT_EXPORT AppBarTheme
{
    QColor background;     // alpha included; invalid: the scheme's surface
    QColor foreground;     // title, icons and action texts; invalid: the scheme's onSurface
    qreal elevation = 0.0; // 0: flat, no shadow
    bool centerTitle = false;
};

// A theme value: the Material 3 design system with a colour scheme, the screen background and the
// top-bar settings. Widgets of the toolkit read Theme::current() when they paint.
class VELMORIN_TOOLKIT_EXPORT Theme
{
public:
    // The toolkit's default light Material 3 theme for a seed colour (ARGB).
    static Theme fromSeed(QRgb seed);

    bool useMaterial3 = true;
    color::ColorScheme colorScheme{};
    QColor scaffoldBackground; // invalid: the scheme's surface
    AppBarTheme appBar;

    // Resolved colours (each falls back to the scheme as documented above).
    QColor scaffoldColor() const;
    QColor appBarBackground() const;
    QColor appBarForeground() const;

    // The palette and the style sheet that make plain Qt widgets follow the theme.
    QPalette palette() const;
    QString styleSheet() const;
    // Sets palette, style sheet and the default text face on the widget tree under root.
    void applyTo(QWidget *root) const;

    // The process-wide theme that toolkit widgets paint with. App sets it from its theme.
    static const Theme &current();
    static void setCurrent(const Theme &theme);
};

// A colour of the scheme as QColor (scheme roles are ARGB values).
inline QColor rgba(QRgb argb)
{
    return QColor::fromRgba(argb);
}

// The colour with its alpha multiplied by opacity (0..1): state layers and disabled content.
VELMORIN_TOOLKIT_EXPORT QColor withOpacity(const QColor &color, qreal opacity);

} // namespace velmorin::toolkit
