#pragma once

#include <QRgb>

namespace velmorin::toolkit::color {

// A colour in HCT: CAM16 hue (degrees, 0..360) and chroma under the default viewing conditions, and
// CIE L* as tone (0..100). Always an sRGB colour: from() picks the closest one that exists.
class Hct
{
public:
    static Hct fromArgb(QRgb argb);
    // The sRGB colour with this hue and tone whose chroma is closest to the requested one (lower when
    // the request is out of gamut).
    static Hct from(double hue, double chroma, double tone);

    double hue() const { return m_hue; }
    double chroma() const { return m_chroma; }
    double tone() const { return m_tone; }
    QRgb toArgb() const { return m_argb; }

private:
    Hct() = default;

    QRgb m_argb = 0;
    double m_hue = 0;
    double m_chroma = 0;
    double m_tone = 0;
};

} // namespace velmorin::toolkit::color
