/*
 * Measures the HCT coordinates of an sRGB colour and builds the closest sRGB colour for requested
 * coordinates. fromArgb runs a reduced forward CAM16 pass for hue and chroma, and takes L* as the
 * tone. from() hands the request to solveHct and then re-measures the result through fromArgb. The
 * stored hue, chroma and tone therefore always describe the colour actually returned, not the
 * request.
 */
#include "platform/toolkit/color/hct.h"

#include "platform/toolkit/color/color_math.h"
#include "platform/toolkit/color/hct_solver.h"

#include <cmath>
#include <numbers>

namespace velmorin::toolkit::color {

namespace {

struct HueChroma
{
    double hue;
    double chroma;
};

int signum(double value)
{
    return value < 0 ? -1 : (value == 0 ? 0 : 1);
}

// Forward CAM16 model, reduced to the hue and chroma that HCT keeps.
HueChroma cam16HueChroma(QRgb argb)
{
    // The shared viewing conditions are built once; every measurement here uses the same standard
    // ones.
    const ViewingConditions &vc = ViewingConditions::standard();
    const double red = math::linearized(qRed(argb));
    const double green = math::linearized(qGreen(argb));
    const double blue = math::linearized(qBlue(argb));

    const double x = 0.41233895 * red + 0.35762064 * green + 0.18051042 * blue;
    const double y = 0.2126 * red + 0.7152 * green + 0.0722 * blue;
    const double z = 0.01932141 * red + 0.11916382 * green + 0.95034478 * blue;

    const double rC = 0.401288 * x + 0.650173 * y - 0.051461 * z;
    const double gC = -0.250268 * x + 1.204414 * y + 0.045854 * z;
    const double bC = -0.002079 * x + 0.048952 * y + 0.953127 * z;

    const double rD = vc.rgbD[0] * rC;
    const double gD = vc.rgbD[1] * gC;
    const double bD = vc.rgbD[2] * bC;

    // The compression works on magnitudes, and signum() restores the sign afterwards, so negative
    // adapted components do not feed a negative base to std::pow.
    const double rAF = std::pow(vc.fl * std::abs(rD) / 100.0, 0.42);
    const double gAF = std::pow(vc.fl * std::abs(gD) / 100.0, 0.42);
    const double bAF = std::pow(vc.fl * std::abs(bD) / 100.0, 0.42);
    const double rA = signum(rD) * 400.0 * rAF / (rAF + 27.13);
    const double gA = signum(gD) * 400.0 * gAF / (gAF + 27.13);
    const double bA = signum(bD) * 400.0 * bAF / (bAF + 27.13);

    const double a = (11.0 * rA + -12.0 * gA + bA) / 11.0;
    const double b = (rA + gA - 2.0 * bA) / 9.0;
    const double u = (20.0 * rA + 20.0 * gA + 21.0 * bA) / 20.0;
    const double p2 = (40.0 * rA + 20.0 * gA + bA) / 20.0;

    // atan2 of the opponent pair gives degrees in (-180, 180]; negatives are moved into 0..360.
    const double atanDegrees = std::atan2(b, a) * 180.0 / std::numbers::pi;
    const double hue = atanDegrees < 0 ? atanDegrees + 360.0
                                       : (atanDegrees >= 360.0 ? atanDegrees - 360.0 : atanDegrees);

    const double ac = p2 * vc.nbb;
    const double j = 100.0 * std::pow(ac / vc.aw, vc.c * vc.z);

    // The eccentricity term treats hues below 20.14° as lying past 360°, so they continue from the
    // top of the range.
    const double huePrime = hue < 20.14 ? hue + 360.0 : hue;
    const double eHue = 0.25 * (std::cos(huePrime * std::numbers::pi / 180.0 + 2.0) + 3.8);
    const double p1 = 50000.0 / 13.0 * eHue * vc.nc * vc.ncb;
    const double t = p1 * std::sqrt(a * a + b * b) / (u + 0.305);
    const double alpha = std::pow(t, 0.9) * std::pow(1.64 - std::pow(0.29, vc.n), 0.73);
    // Chroma needs the lightness J as well, computed above from the achromatic response, although
    // only hue and chroma are returned.
    const double chroma = alpha * std::sqrt(j / 100.0);
    return {hue, chroma};
}

} // namespace

Hct Hct::fromArgb(QRgb argb)
{
    const HueChroma hc = cam16HueChroma(argb);
    Hct hct;
    // The input is stored as given, alpha included; the tone comes separately from L*, not from
    // CAM16 J.
    hct.m_argb = argb;
    hct.m_hue = hc.hue;
    hct.m_chroma = hc.chroma;
    hct.m_tone = math::lstarFromArgb(argb);
    return hct;
}

Hct Hct::from(double hue, double chroma, double tone)
{
    // The solver may lower the chroma to stay in gamut, so hue(), chroma() and tone() of the
    // result can differ from the arguments.
    return fromArgb(solveHct(hue, chroma, tone));
}

} // namespace velmorin::toolkit::color
