#pragma once

#include <span>
#include <string_view>

#include "base/error.hpp"
#include "platform/style.hpp"

namespace tavrin::theme {

// One colour word of theme files and the colour it stands for.
struct NamedColor {
    std::string_view Name;
    platform::Color Color;
};

// Every colour word theme files accept, in ascending byte order: the sixteen basic names (and
// "grey") select palette colours 0..15 so that they follow the user's terminal palette; the
// other CSS colour keywords are fixed RGB values.
std::span<const NamedColor> ColorNames();

// Parses a colour of a theme file: a name of ColorNames (lower case only) or "#rrggbb" (hex
// digits in either case), with surrounding white space ignored. Anything else fails with
// "unknown colour %q", quoting the text as given.
[[nodiscard]] Expected<platform::Color> ParseColor(std::string_view text);

// Whether a colour text of a theme entry keeps the colour its key inherits instead of naming one:
// empty, "default" or "-", in any letter case and with white space around it ignored.
bool KeepsParentColor(std::string_view text);

}  // namespace tavrin::theme
