/*
 * Maintains a row-major grid in which a wide character fills its cell and a WideTail cell to its
 * right. Every write goes through splitEdges first. That call blanks the outside half of any wide
 * character the write would cut, so no head or tail is ever left alone. Blanking replaces the rune
 * with a space and keeps the cell's style.
 */
#include "platform/cell_buffer.hpp"

#include <algorithm>
#include <cstddef>

#include "base/utf8.hpp"

namespace tavrin::platform {

namespace {

Cell blankOf(const Cell& c) { return Cell{U' ', c.style}; }

}  // namespace

void CellBuffer::Resize(int width, int height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    // New cells start as default Cells, and only the overlapping rows and columns are copied in.
    std::vector<Cell> next(static_cast<std::size_t>(width) * height);
    int w = std::min(width, width_);
    int h = std::min(height, height_);
    for (int y = 0; y < h; ++y) {
        auto row = next.begin() + static_cast<std::ptrdiff_t>(y) * width;
        std::copy_n(cells_.begin() + static_cast<std::ptrdiff_t>(y) * width_, w, row);
        // A wide character whose right half fell off the new edge cannot be shown.
        if (w > 0 && w < width_ &&
            cells_[static_cast<std::size_t>(y) * width_ + w].Rune == WideTail) {
            row[w - 1] = blankOf(row[w - 1]);
        }
    }
    cells_ = std::move(next);
    width_ = width;
    height_ = height;
}

// This is the slow path of Put, taken when the rune may be wide or the target cell touches a wide
// character.
void CellBuffer::put(int x, int y, const Cell& c, bool narrow) {
    Cell& at = cell(x, y);
    if (c.Rune == WideTail) {
        // Only the right half of a wide character already there takes the new style.
        if (at.Rune == WideTail) {
            at = Cell{WideTail, c.style};
        } else {
            splitEdges(x, y, 1);
            at = blankOf(c);
        }
        return;
    }
    int w = narrow ? 1 : utf8::Width(c.Rune);
    // At x = width_ - 1 there is no cell left for the tail.
    if (w == 2 && x + 1 >= width_) {
        splitEdges(x, y, 1);
        at = blankOf(c);  // no room for the right half at the edge
        return;
    }
    // With w = 2, a wide character whose tail sits at x + 2 loses that tail, since its head at x +
    // 1 is overwritten.
    splitEdges(x, y, w == 2 ? 2 : 1);
    at = c;
    if (w == 2) {
        cell(x + 1, y) = Cell{WideTail, c.style};
    }
}

void CellBuffer::splitEdges(int x, int y, int w) {
    if (x > 0 && cell(x, y).Rune == WideTail) {
        Cell& head = cell(x - 1, y);
        head = blankOf(head);
    }
    int last = x + w - 1;
    if (last + 1 < width_ && cell(last + 1, y).Rune == WideTail) {
        Cell& tail = cell(last + 1, y);
        tail = blankOf(tail);
    }
}

void CellBuffer::AddMark(int x, int y, char32_t mark) {
    if (!Inside(x, y)) {
        return;
    }
    // A mark on a tail goes to the head, so a wide character's marks are kept in one cell.
    if (cell(x, y).Rune == WideTail && x > 0) {
        --x;
    }
    // A mark goes into the first empty slot. When every slot is taken, the mark is dropped.
    for (char32_t& m : cell(x, y).Marks) {
        if (m == 0) {
            m = mark;
            return;
        }
    }
}

void CellBuffer::Fill(Cell c) { std::fill(cells_.begin(), cells_.end(), c); }

void CellBuffer::FillArea(int x, int y, int w, int h, Cell c) {
    int left = std::max(x, 0);
    int right = std::min(x + std::max(w, 0), width_);
    int top = std::max(y, 0);
    int bottom = std::min(y + std::max(h, 0), height_);
    // A rectangle that is empty or lies wholly outside the buffer returns here. Zero height just
    // skips the loop.
    if (left >= right) {
        return;
    }
    for (int row = top; row < bottom; ++row) {
        // This must run before the fill, because it reads whether the edge cells are tails, and
        // the fill overwrites them.
        splitEdges(left, row, right - left);
        auto start = cells_.begin() + static_cast<std::ptrdiff_t>(row) * width_ + left;
        std::fill(start, start + (right - left), c);
    }
}

}  // namespace tavrin::platform
