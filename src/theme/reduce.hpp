#pragma once

#include "platform/color_mode.hpp"
#include "theme/theme.hpp"

namespace tavrin::theme {

// `t` for a terminal that shows only the colours of `mode`: every style reduced to them, and
// where the reduction would make a style the theme sets apart from its neighbour look the same
// (a selection or the current line on the text, a disabled or highlighted menu item among the
// others, a focused control, the active window's frame) the set-apart style takes the nearest
// colour that keeps it distinct. The same theme for true colour. Name and description are kept.
ThemePtr ReduceColors(const ThemePtr& t, platform::ColorMode mode);

}  // namespace tavrin::theme
