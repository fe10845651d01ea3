#pragma once

#include <cstddef>
#include <vector>

#include "platform/style.hpp"

namespace tavrin::platform {

// A grid of cells, the back buffer shared by the real and the simulated screen.
class CellBuffer {
public:
    CellBuffer() = default;
    CellBuffer(int width, int height) { Resize(width, height); }

    int Width() const { return width_; }
    int Height() const { return height_; }

    // Keeps the overlapping cells; new cells are blank.
    void Resize(int width, int height);

    bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
    void Set(int x, int y, char32_t rune, Style style) {
        if (Inside(x, y)) {
            cells_[static_cast<std::size_t>(y) * width_ + x] = Cell{rune, style};
        }
    }
    Cell Get(int x, int y) const {
        return Inside(x, y) ? cells_[static_cast<std::size_t>(y) * width_ + x] : Cell{};
    }
    const Cell& At(int x, int y) const { return cells_[static_cast<std::size_t>(y) * width_ + x]; }
    void Fill(Cell c);
    // Fills the part of the w×h rectangle at (x, y) that lies inside the buffer.
    void FillArea(int x, int y, int w, int h, Cell c);

    bool operator==(const CellBuffer&) const = default;

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<Cell> cells_;
};

}  // namespace tavrin::platform
