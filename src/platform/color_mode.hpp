#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/style.hpp"

namespace tavrin::platform {

// How many colours the terminal can show; colours beyond that are mapped to the nearest it has.
enum class ColorMode : uint8_t {
    None,        // no colour at all: only the default colours and attributes
    Ansi8,       // palette 0..7
    Ansi16,      // palette 0..15
    Palette256,  // palette 0..255
    TrueColor,   // 24-bit
};

// The mode for a terminal: 24-bit when COLORTERM says "truecolor" or "24bit", otherwise from the
// terminfo colour count (`colors`). When terminfo does not know the terminal (a negative count),
// its TERM name decides: "...256color" has 256 colours, an unset or "dumb" terminal none, and any
// other the 8 colours every ANSI terminal has.
ColorMode ColorModeFor(std::string_view colorterm, int terminfoColors, std::string_view term);

// The 0xRRGGBB value xterm gives palette entry `index` (0..255).
uint32_t PaletteRGB(int index);

// `c` as the terminal in `mode` can show it: the default colour stays; RGB becomes the nearest
// palette entry below TrueColor; palette entries beyond the mode's range become the nearest
// entry within it. The 256-colour mapping never picks 0..15, whose look each user configures.
Color Downgrade(Color c, ColorMode mode);

// The colour of `mode` nearest to `c` that is none of `avoid` (colours as `mode` shows them):
// how a reduction that merged two colours meant to differ picks another. Palette colours 0..15
// are only replaced by others of 0..15, and other colours only by 16..255 in a 256-colour mode.
// Downgrade(c, mode) when the mode has no colour left to offer.
Color NearestExcept(Color c, ColorMode mode, std::span<const Color> avoid);

// `s` as the terminal in `mode` can show it: both colours downgraded, and where that made the
// foreground equal to a background it differed from (a thumb, a selection, a greyed text), the
// foreground becomes the nearest colour that stays distinct, so the text stays visible.
// Attributes are kept. Reducing a reduced style changes nothing.
Style Reduce(Style s, ColorMode mode);

}  // namespace tavrin::platform
