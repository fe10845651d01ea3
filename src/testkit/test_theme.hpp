#pragma once

#include <string_view>
#include <utility>
#include <vector>

#include "testkit/picture.hpp"
#include "theme/theme.hpp"

namespace tavrin::testkit {

// The style keys a module's pictures tell apart, each with the letter that stands for it.
using StyleLetters = std::vector<std::pair<char, std::string_view>>;

// A theme in which every key of `letters` has a style of its own, so that a picture of the
// screen shows which key each cell was drawn with.
theme::Theme TestTheme(const StyleLetters& letters);

// The legend of `t` for `letters`, with '_' for a cell nothing has drawn on.
StyleLegend TestLegend(const theme::Theme& t, const StyleLetters& letters);

}  // namespace tavrin::testkit
