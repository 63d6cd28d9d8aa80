#pragma once

#include <QRgb>

// Conversions between sRGB, linear RGB, CIE Y and L* shared by the colour code.
namespace velmorin::toolkit::color::math {

// sRGB component 0..255 to linear RGB 0..100.
double linearized(int component);
// Linear RGB 0..100 to an sRGB component 0..255, rounded and clamped.
int delinearized(double component);
// Linear RGB 0..100 to an unrounded sRGB value on the 0..255 scale.
double trueDelinearized(double component);

double yFromLstar(double lstar);
double lstarFromY(double y);
double lstarFromArgb(QRgb argb);
// The grey of the given L*.
QRgb argbFromLstar(double lstar);
// Opaque colour from linear RGB 0..100 components.
QRgb argbFromLinrgb(double r, double g, double b);

// Degrees into [0, 360).
double sanitizeDegrees(double degrees);
// Rounds halves towards positive infinity.
double roundHalfUp(double value);

} // namespace velmorin::toolkit::color::math
