#pragma once

#include <QRgb>

namespace velmorin::toolkit::color {

// Default CAM16 viewing conditions: D65 white, L* 50 background, average surround, adapting
// luminance of 200/pi * Y(L* 50) / 100 cd/m^2.
struct ViewingConditions
{
    double n;
    double aw;
    double nbb;
    double ncb;
    double c;
    double nc;
    double rgbD[3];
    double fl;
    double fLRoot;
    double z;

    static const ViewingConditions &standard();
};

// Opaque sRGB colour for an HCT request; see Hct::from().
QRgb solveHct(double hueDegrees, double chroma, double lstar);

} // namespace velmorin::toolkit::color
