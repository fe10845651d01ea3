/*
 * Renders rectangles of the last shown frame as text for comparison in tests. StylePicture maps
 * each cell's style to a legend letter. Lines joins expected rows the same way, so both sides
 * compare as plain strings.
 */
#include "testkit/picture.hpp"

namespace tavrin::testkit {

std::string StylePicture(const SimScreen& screen, int x, int y, int w, int h,
                         const StyleLegend& legend) {
    std::string out;
    for (int row = y; row < y + h; ++row) {
        // Rows are separated, not terminated, so there is no trailing newline.
        if (row > y) {
            out.push_back('\n');
        }
        for (int col = x; col < x + w; ++col) {
            platform::Style st = screen.StyleAt(col, row);
            char letter = '?';
            // The first matching entry wins, so a style listed twice always shows the earlier
            // letter.
            for (const auto& [l, style] : legend) {
                if (style == st) {
                    letter = l;
                    break;
                }
            }
            out.push_back(letter);
        }
    }
    return out;
}

std::string Lines(std::initializer_list<std::string_view> rows) {
    std::string out;
    bool first = true;
    for (std::string_view r : rows) {
        if (!first) {
            out.push_back('\n');
        }
        first = false;
        out.append(r);
    }
    return out;
}

}  // namespace tavrin::testkit
