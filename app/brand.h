#pragma once

#include "platform/toolkit/theme.h"

namespace velmorin::app {

// The brand: the theme every screen inherits.
class Brand
{
public:
    Brand() = delete;

    static constexpr QRgb seed = 0xFFE83E8C;
    static constexpr QRgb screenBackground = 0xFFFDF7FB;
    static constexpr QRgb gradientStart = 0xFFFF5FA2;
    static constexpr QRgb gradientEnd = 0xFF7048E8;

    // A new light Material 3 theme from the seed, with the screen background and flat, fully
    // transparent top bars with white text and the title at the start.
    static toolkit::Theme theme();
};

} // namespace velmorin::app
