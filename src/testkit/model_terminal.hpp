#pragma once

#include <string_view>

#include "base/error.hpp"
#include "platform/cell_buffer.hpp"
#include "platform/style.hpp"

namespace tavrin::testkit {

// Just enough of an xterm to replay what the output writer sends: cursor addressing, CR/LF, SGR,
// clearing, cursor visibility and shape, OSC strings, and printing one cell per character with
// the pending wrap at the right margin. Anything else (a write past the margin, a line feed that
// would scroll, an unknown sequence, a control byte) is reported as an error, because the
// writer must never depend on it.
class ModelTerminal {
public:
    ModelTerminal(int width, int height) : cells_(width, height) {}

    // Replays `bytes`; the first thing the model does not accept ends the replay with an error.
    [[nodiscard]] Status Feed(std::string_view bytes);

    const platform::Cell& At(int x, int y) const { return cells_.At(x, y); }
    const platform::CellBuffer& Cells() const { return cells_; }
    platform::Style Pen() const { return pen_; }
    int X() const { return x_; }
    int Y() const { return y_; }
    bool CursorVisible() const { return cursorVisible_; }

private:
    [[nodiscard]] Status csi(std::string_view params, char final);
    [[nodiscard]] Status sgr(std::string_view params);

    platform::CellBuffer cells_;
    int x_ = 0;
    int y_ = 0;
    bool wrap_ = false;
    platform::Style pen_;
    bool cursorVisible_ = true;
};

}  // namespace tavrin::testkit
