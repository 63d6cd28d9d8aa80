/*
 * Builds a full light or dark colour scheme from one seed colour. build() reads only the seed's
 * HCT hue and derives six tonal palettes from it. Each entry of the kRoles table then fills one
 * ColorScheme field by member pointer with one palette tone. The table picks the light or dark
 * tone for that role. Because only the hue is used, two seeds with the same hue but different
 * chroma or tone give the same scheme.
 */
#include "platform/toolkit/color/color_scheme.h"

#include "platform/toolkit/color/color_math.h"
#include "platform/toolkit/color/hct.h"
#include "platform/toolkit/color/tonal_palette.h"

#include <array>
#include <cstddef>

// Every role is one tone of one of the scheme's six palettes. Material's dynamic colours would move
// a role's tone to reach its minimum contrast against the role it is drawn on, and keep a colour
// and its container 10 tones apart; contrast between tones does not depend on hue or chroma, and at
// standard contrast these tones already meet every such requirement, so no tone moves.

namespace velmorin::toolkit::color {

namespace {

// The enumerator order is also the index into build()'s palettes array, so reordering one without
// the other would give roles the wrong palette.
enum class Palette { Primary, Secondary, Tertiary, Neutral, NeutralVariant, Error };

// One row of the table: which ColorScheme member to fill, from which palette, and at what tone in
// each mode.
struct Role
{
    // A pointer-to-member, so build() can write any field through scheme.*field without naming it.
    QRgb ColorScheme::*field;
    Palette palette;
    int lightTone;
    int darkTone;
};

using P = Palette;

// clang-format off
constexpr std::array kRoles = {
    Role{&ColorScheme::primary,                 P::Primary,        40, 80},
    Role{&ColorScheme::onPrimary,               P::Primary,       100, 20},
    Role{&ColorScheme::primaryContainer,        P::Primary,        90, 30},
    Role{&ColorScheme::onPrimaryContainer,      P::Primary,        30, 90},
    Role{&ColorScheme::secondary,               P::Secondary,      40, 80},
    Role{&ColorScheme::onSecondary,             P::Secondary,     100, 20},
    Role{&ColorScheme::secondaryContainer,      P::Secondary,      90, 30},
    Role{&ColorScheme::onSecondaryContainer,    P::Secondary,      30, 90},
    Role{&ColorScheme::tertiary,                P::Tertiary,       40, 80},
    Role{&ColorScheme::onTertiary,              P::Tertiary,      100, 20},
    Role{&ColorScheme::tertiaryContainer,       P::Tertiary,       90, 30},
    Role{&ColorScheme::onTertiaryContainer,     P::Tertiary,       30, 90},
    Role{&ColorScheme::error,                   P::Error,          40, 80},
    Role{&ColorScheme::onError,                 P::Error,         100, 20},
    Role{&ColorScheme::errorContainer,          P::Error,          90, 30},
    Role{&ColorScheme::onErrorContainer,        P::Error,          30, 90},
    Role{&ColorScheme::primaryFixed,            P::Primary,        90, 90},
    Role{&ColorScheme::primaryFixedDim,         P::Primary,        80, 80},
    Role{&ColorScheme::onPrimaryFixed,          P::Primary,        10, 10},
    Role{&ColorScheme::onPrimaryFixedVariant,   P::Primary,        30, 30},
    Role{&ColorScheme::secondaryFixed,          P::Secondary,      90, 90},
    Role{&ColorScheme::secondaryFixedDim,       P::Secondary,      80, 80},
    Role{&ColorScheme::onSecondaryFixed,        P::Secondary,      10, 10},
    Role{&ColorScheme::onSecondaryFixedVariant, P::Secondary,      30, 30},
    Role{&ColorScheme::tertiaryFixed,           P::Tertiary,       90, 90},
    Role{&ColorScheme::tertiaryFixedDim,        P::Tertiary,       80, 80},
    Role{&ColorScheme::onTertiaryFixed,         P::Tertiary,       10, 10},
    Role{&ColorScheme::onTertiaryFixedVariant,  P::Tertiary,       30, 30},
    Role{&ColorScheme::background,              P::Neutral,        98,  6},
    Role{&ColorScheme::onBackground,            P::Neutral,        10, 90},
    Role{&ColorScheme::surface,                 P::Neutral,        98,  6},
    Role{&ColorScheme::onSurface,               P::Neutral,        10, 90},
    Role{&ColorScheme::surfaceVariant,          P::NeutralVariant, 90, 30},
    Role{&ColorScheme::onSurfaceVariant,        P::NeutralVariant, 30, 80},
    Role{&ColorScheme::outline,                 P::NeutralVariant, 50, 60},
    Role{&ColorScheme::outlineVariant,          P::NeutralVariant, 80, 30},
    Role{&ColorScheme::shadow,                  P::Neutral,         0,  0},
    Role{&ColorScheme::scrim,                   P::Neutral,         0,  0},
    Role{&ColorScheme::inverseSurface,          P::Neutral,        20, 90},
    Role{&ColorScheme::inverseOnSurface,        P::Neutral,        95, 20},
    Role{&ColorScheme::inversePrimary,          P::Primary,        80, 40},
    Role{&ColorScheme::surfaceTint,             P::Primary,        40, 80},
    Role{&ColorScheme::surfaceDim,              P::Neutral,        87,  6},
    Role{&ColorScheme::surfaceBright,           P::Neutral,        98, 24},
    Role{&ColorScheme::surfaceContainerLowest,  P::Neutral,       100,  4},
    Role{&ColorScheme::surfaceContainerLow,     P::Neutral,        96, 10},
    Role{&ColorScheme::surfaceContainer,        P::Neutral,        94, 12},
    Role{&ColorScheme::surfaceContainerHigh,    P::Neutral,        92, 17},
    Role{&ColorScheme::surfaceContainerHighest, P::Neutral,        90, 22},
};
// clang-format on

static_assert(kRoles.size() * sizeof(QRgb) == sizeof(ColorScheme), "every role of ColorScheme is in kRoles");

// The seed's alpha, chroma and tone never reach the palettes; only source.hue() does, paired with
// the fixed chromas below.
ColorScheme build(QRgb seed, bool isDark)
{
    // The tonal-spot palettes: the seed's hue at moderate chroma, a calmer secondary, a tertiary
    // 60 degrees round the hue circle, near-grey neutrals tinted with the hue, and a fixed red.
    const Hct source = Hct::fromArgb(seed);
    // Order must follow the Palette enum: Primary, Secondary, Tertiary, Neutral, NeutralVariant,
    // Error. For example, Palette::Error casts to index 5, the fixed hue-25 palette at chroma 84.
    const std::array palettes = {
        TonalPalette(source.hue(), 36.0),
        TonalPalette(source.hue(), 16.0),
        TonalPalette(math::sanitizeDegrees(source.hue() + 60.0), 24.0),
        TonalPalette(source.hue(), 6.0),
        TonalPalette(source.hue(), 8.0),
        TonalPalette(25.0, 84.0),
    };
    // Value-initialised so that every field starts at 0 before the loop writes it.
    ColorScheme scheme{};
    for (const Role &role : kRoles) {
        const TonalPalette &palette = palettes[static_cast<std::size_t>(role.palette)];
        // Worked example: onPrimaryContainer in a dark scheme reads the primary palette at tone
        // 90, and in a light scheme at tone 30. The fixed roles, shadow and scrim use the same
        // tone in both modes, so they do not change between light and dark.
        scheme.*role.field = palette.tone(isDark ? role.darkTone : role.lightTone);
    }
    return scheme;
}

} // namespace

// Same table and palettes as darkFromSeed; only the tone column differs.
ColorScheme ColorScheme::lightFromSeed(QRgb seed)
{
    return build(seed, false);
}

ColorScheme ColorScheme::darkFromSeed(QRgb seed)
{
    return build(seed, true);
}

} // namespace velmorin::toolkit::color
