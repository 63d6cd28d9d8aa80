#pragma once

#include <QRgb>

namespace velmorin::toolkit::color {

// The Material 3 colour roles. lightFromSeed()/darkFromSeed() build the "tonal spot" dynamic scheme
// at standard contrast, the one Material 3 derives from a seed colour by default. The seed's alpha
// is ignored; every role is opaque. Pure functions, safe on any thread.
struct ColorScheme
{
    QRgb primary;
    QRgb onPrimary;
    QRgb primaryContainer;
    QRgb onPrimaryContainer;
    QRgb secondary;
    QRgb onSecondary;
    QRgb secondaryContainer;
    QRgb onSecondaryContainer;
    QRgb tertiary;
    QRgb onTertiary;
    QRgb tertiaryContainer;
    QRgb onTertiaryContainer;
    QRgb error;
    QRgb onError;
    QRgb errorContainer;
    QRgb onErrorContainer;
    QRgb primaryFixed;
    QRgb primaryFixedDim;
    QRgb onPrimaryFixed;
    QRgb onPrimaryFixedVariant;
    QRgb secondaryFixed;
    QRgb secondaryFixedDim;
    QRgb onSecondaryFixed;
    QRgb onSecondaryFixedVariant;
    QRgb tertiaryFixed;
    QRgb tertiaryFixedDim;
    QRgb onTertiaryFixed;
    QRgb onTertiaryFixedVariant;
    QRgb background;
    QRgb onBackground;
    QRgb surface;
    QRgb onSurface;
    QRgb surfaceVariant;
    QRgb onSurfaceVariant;
    QRgb outline;
    QRgb outlineVariant;
    QRgb shadow;
    QRgb scrim;
    QRgb inverseSurface;
    QRgb inverseOnSurface;
    QRgb inversePrimary;
    QRgb surfaceTint;
    QRgb surfaceDim;
    QRgb surfaceBright;
    QRgb surfaceContainerLowest;
    QRgb surfaceContainerLow;
    QRgb surfaceContainer;
    QRgb surfaceContainerHigh;
    QRgb surfaceContainerHighest;

    static ColorScheme lightFromSeed(QRgb seed);
    static ColorScheme darkFromSeed(QRgb seed);
};

} // namespace velmorin::toolkit::color
