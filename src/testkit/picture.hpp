#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/style.hpp"
#include "testkit/sim_screen.hpp"

namespace tavrin::testkit {

// One letter for each style a picture tells apart.
using StyleLegend = std::vector<std::pair<char, platform::Style>>;

// Rows y .. y+h-1, columns x .. x+w-1 of the last shown frame as legend letters, one per cell
// and '?' for a style the legend lacks, joined with '\n': the style twin of SimScreen::Region.
std::string StylePicture(const SimScreen& screen, int x, int y, int w, int h,
                         const StyleLegend& legend);

// Rows joined with '\n', so an expected picture reads as a block of text in a test.
std::string Lines(std::initializer_list<std::string_view> rows);

}  // namespace tavrin::testkit
