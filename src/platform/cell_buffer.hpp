#pragma once

#include <cstddef>
#include <vector>

#include "base/utf8.hpp"
#include "platform/style.hpp"

namespace tavrin::platform {

// A grid of cells, the back buffer shared by the real and the simulated screen.
//
// It keeps wide characters whole: a wide character is always followed by its WideTail cell, and
// a WideTail cell always follows a wide character. A write over either half blanks the other
// half, and a wide character that does not fit at the right edge is written as a space.
class CellBuffer {
public:
    CellBuffer() = default;
    CellBuffer(int width, int height) { Resize(width, height); }

    int Width() const { return width_; }
    int Height() const { return height_; }

    // Keeps the overlapping cells; new cells are blank.
    void Resize(int width, int height);

    bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
    // Writes `rune` without marks; a wide rune takes the cell to its right too. Writing WideTail
    // restyles the right half of the wide character to its left (a space when there is none).
    void Set(int x, int y, char32_t rune, Style style) { Put(x, y, Cell{rune, style}); }
    // As Set, with the cell's marks.
    void Put(int x, int y, const Cell& c) {
        if (!Inside(x, y)) {
            return;
        }
        Cell& at = cell(x, y);
        bool narrow = !utf8::MayBeWide(c.Rune);
        if (narrow && at.Rune != WideTail && (x + 1 == width_ || cell(x + 1, y).Rune != WideTail)) {
            at = c;  // the common case: a narrow character over a narrow one
            return;
        }
        put(x, y, c, narrow);
    }
    // Adds a zero-width character to the character in the cell (to a wide character from either
    // half). Ignored outside the buffer and once the cell holds MaxMarks.
    void AddMark(int x, int y, char32_t mark);
    Cell Get(int x, int y) const {
        return Inside(x, y) ? cells_[static_cast<std::size_t>(y) * width_ + x] : Cell{};
    }
    const Cell& At(int x, int y) const { return cells_[static_cast<std::size_t>(y) * width_ + x]; }
    // Fills with a one-cell character (a wide one or a mark would break the grid's rules).
    void Fill(Cell c);
    // Fills the part of the w×h rectangle at (x, y) that lies inside the buffer with a one-cell
    // character, blanking the other halves of wide characters its edges cut.
    void FillArea(int x, int y, int w, int h, Cell c);

    bool operator==(const CellBuffer&) const = default;

private:
    Cell& cell(int x, int y) { return cells_[static_cast<std::size_t>(y) * width_ + x]; }
    void put(int x, int y, const Cell& c, bool narrow);
    // Blanks the half of a wide character that lies outside [x, x + w) on row y.
    void splitEdges(int x, int y, int w);

    int width_ = 0;
    int height_ = 0;
    std::vector<Cell> cells_;
};

}  // namespace tavrin::platform
