/*
 * Converts between 8-bit sRGB, linear RGB on a 0..100 scale, CIE Y and L*. The colour code builds
 * its HCT tone and gamut work on these conversions.
 */
#include "platform/toolkit/color/color_math.h"

#include <algorithm>
#include <cmath>

namespace velmorin::toolkit::color::math {

namespace {

constexpr double kEpsilon = 216.0 / 24389.0;
constexpr double kKappa = 24389.0 / 27.0;

double labF(double t)
{
    // Cube root above kEpsilon, a straight line below it, so very dark values avoid the steep part
    // of the cube-root curve.
    return t > kEpsilon ? std::cbrt(t) : (kKappa * t + 16.0) / 116.0;
}

double labInvF(double ft)
{
    const double ft3 = ft * ft * ft;
    return ft3 > kEpsilon ? ft3 : (116.0 * ft - 16.0) / kKappa;
}

} // namespace

double linearized(int component)
{
    const double normalized = component / 255.0;
    // The sRGB transfer curve is linear up to this threshold and a 2.4 power above it; the result
    // is scaled to 0..100, so 255 gives 100.
    if (normalized <= 0.040449936)
        return normalized / 12.92 * 100.0;
    return std::pow((normalized + 0.055) / 1.055, 2.4) * 100.0;
}

double trueDelinearized(double component)
{
    const double normalized = component / 100.0;
    const double delinearized = normalized <= 0.0031308 ? normalized * 12.92
                                                        : 1.055 * std::pow(normalized, 1.0 / 2.4) - 0.055;
    return delinearized * 255.0;
}

int delinearized(double component)
{
    // Linear input slightly over 100 or under 0 would land outside 0..255, so the rounded value is
    // clamped, e.g. 100.01 becomes 255.
    return std::clamp(static_cast<int>(roundHalfUp(trueDelinearized(component))), 0, 255);
}

double yFromLstar(double lstar)
{
    return 100.0 * labInvF((lstar + 16.0) / 116.0);
}

double lstarFromY(double y)
{
    return labF(y / 100.0) * 116.0 - 16.0;
}

double lstarFromArgb(QRgb argb)
{
    const double y = 0.2126 * linearized(qRed(argb)) + 0.7152 * linearized(qGreen(argb))
                     + 0.0722 * linearized(qBlue(argb));
    return lstarFromY(y);
}

QRgb argbFromLstar(double lstar)
{
    const int component = delinearized(yFromLstar(lstar));
    return qRgb(component, component, component);
}

QRgb argbFromLinrgb(double r, double g, double b)
{
    return qRgb(delinearized(r), delinearized(g), delinearized(b));
}

double sanitizeDegrees(double degrees)
{
    // std::fmod keeps the sign of its argument, so -30 stays -30 and is shifted to 330.
    degrees = std::fmod(degrees, 360.0);
    if (degrees < 0)
        degrees += 360.0;
    return degrees;
}

double roundHalfUp(double value)
{
    const double floor = std::floor(value);
    // Unlike std::round, halves go up even for negatives: -2.5 has floor -3 and a remainder of
    // 0.5, so it becomes -2.
    return value - floor >= 0.5 ? floor + 1.0 : floor;
}

} // namespace velmorin::toolkit::color::math
