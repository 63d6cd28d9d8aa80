/*
 * Asks Hct::from for the palette's fixed hue and chroma at each requested tone. fromArgb and
 * fromHct keep only the hue and chroma of their input and drop its tone.
 */
#include "platform/toolkit/color/tonal_palette.h"

#include "platform/toolkit/color/color_math.h"

namespace velmorin::toolkit::color {

namespace {

bool isYellow(double hue)
{
    // Half-open band: 105 counts as yellow, 125 does not.
    return hue >= 105.0 && hue < 125.0;
}

QRgb average(QRgb a, QRgb b)
{
    // Rounds each channel half up, e.g. 200 and 201 give 200.5, stored as 201; qRgb makes the
    // result opaque.
    const auto mean = [](int x, int y) { return static_cast<int>(math::roundHalfUp((x + y) / 2.0)); };
    return qRgb(mean(qRed(a), qRed(b)), mean(qGreen(a), qGreen(b)), mean(qBlue(a), qBlue(b)));
}

} // namespace

TonalPalette::TonalPalette(double hue, double chroma)
    : m_hue(hue)
    , m_chroma(chroma)
{
}

TonalPalette TonalPalette::fromArgb(QRgb argb)
{
    return fromHct(Hct::fromArgb(argb));
}

TonalPalette TonalPalette::fromHct(const Hct &hct)
{
    return TonalPalette(hct.hue(), hct.chroma());
}

QRgb TonalPalette::tone(int tone) const
{
    return argbAtTone(tone);
}

QRgb TonalPalette::argbAtTone(double tone) const
{
    // For yellow hues the Material 3 palettes take tone 99 as the mean of tones 98 and 100.
    if (tone == 99.0 && isYellow(m_hue))
        return average(argbAtTone(98.0), argbAtTone(100.0));
    return Hct::from(m_hue, m_chroma, tone).toArgb();
}

} // namespace velmorin::toolkit::color
