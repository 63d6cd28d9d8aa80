#pragma once

#include "platform/toolkit/color/hct.h"

#include <QRgb>

namespace velmorin::toolkit::color {

// The colours of one HCT hue and chroma across tones 0..100 (the chroma is lowered where the
// requested one does not exist at a tone). A small value type; safe to share between threads.
class TonalPalette
{
public:
    TonalPalette(double hue, double chroma);
    static TonalPalette fromArgb(QRgb argb);
    static TonalPalette fromHct(const Hct &hct);

    double hue() const { return m_hue; }
    double chroma() const { return m_chroma; }

    QRgb tone(int tone) const;
    // As tone(), for the fractional tones that contrast adjustments produce.
    QRgb argbAtTone(double tone) const;

private:
    double m_hue;
    double m_chroma;
};

} // namespace velmorin::toolkit::color
