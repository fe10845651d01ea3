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

}  // namespace tavrin::platform
