#include "platform/cell_buffer.hpp"

#include <algorithm>
#include <cstddef>

namespace tavrin::platform {

void CellBuffer::Resize(int width, int height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    std::vector<Cell> next(static_cast<std::size_t>(width) * height);
    int w = std::min(width, width_);
    int h = std::min(height, height_);
    for (int y = 0; y < h; ++y) {
        std::copy_n(cells_.begin() + static_cast<std::ptrdiff_t>(y) * width_, w,
                    next.begin() + static_cast<std::ptrdiff_t>(y) * width);
    }
    cells_ = std::move(next);
    width_ = width;
    height_ = height;
}

void CellBuffer::Fill(Cell c) { std::fill(cells_.begin(), cells_.end(), c); }

void CellBuffer::FillArea(int x, int y, int w, int h, Cell c) {
    int left = std::max(x, 0);
    int right = std::min(x + std::max(w, 0), width_);
    int top = std::max(y, 0);
    int bottom = std::min(y + std::max(h, 0), height_);
    if (left >= right) {
        return;
    }
    for (int row = top; row < bottom; ++row) {
        auto start = cells_.begin() + static_cast<std::ptrdiff_t>(row) * width_ + left;
        std::fill(start, start + (right - left), c);
    }
}

}  // namespace tavrin::platform
