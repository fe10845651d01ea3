#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/cell_buffer.hpp"
#include "platform/color_mode.hpp"
#include "platform/screen.hpp"
#include "platform/style.hpp"

namespace tavrin::platform {

// What the terminal cursor should look like after a frame.
struct CursorState {
    bool Visible = false;
    int X = 0;  // screen cells
    int Y = 0;
    CursorShape Shape = CursorShape::Default;
    Color CursorColor{};  // Default: the terminal's own cursor colour
    bool operator==(const CursorState&) const = default;
};

// Turns frames into the bytes an xterm-compatible terminal needs to show them. It remembers what
// the terminal shows (cells, pen, cursor), so each Render sends only what changed: nothing for an
// unchanged frame, a cursor move, a style and a character for one changed cell. Pure: the caller
// writes the bytes.
class OutputWriter {
public:
    explicit OutputWriter(ColorMode mode = ColorMode::Palette256) : mode_(mode) {}

    ColorMode Mode() const { return mode_; }

    // Appends to `out` the bytes that turn what the terminal shows into `frame` and `cursor`.
    void Render(const CellBuffer& frame, const CursorState& cursor, std::string& out);

    // Forgets what the terminal shows, so the next Render clears it and repaints every cell
    // (after a resize, or when something else wrote to the terminal).
    void Invalidate() { valid_ = false; }

    // The bytes that select `style` from a reset pen, with colours reduced to the mode.
    std::string StyleBytes(Style style) const;

private:
    void moveTo(const CellBuffer& frame, int x, int y, std::string& out);
    void putCell(const Cell& cell, bool tailFollows, std::string& out);
    void setPen(Style style, std::string& out);
    std::string changeBytes(Style from, Style to) const;
    Style reduced(Style style);

    ColorMode mode_;
    bool valid_ = false;
    CellBuffer front_;  // what the terminal shows
    Style pen_;         // the terminal's current SGR state, reduced to the mode
    // The last style reduced and its reduction: neighbouring cells mostly share a style.
    Style lastStyle_;
    Style lastReduced_;
    // Where the terminal cursor is; nullopt when unknown (after a wide character or at start).
    // X equals the width right after the last column was written (the wrap is pending).
    std::optional<int> cx_;
    int cy_ = 0;
    bool cursorVisible_ = false;
    CursorShape shape_ = CursorShape::Default;
    Color cursorColor_;
};

// The largest text sent to the terminal's clipboard: its base64 form stays within the 100,000
// bytes that terminals commonly accept in one OSC 52 string. Larger copies stay in the editor's
// own clipboard only, instead of stalling the terminal with megabytes it would drop.
inline constexpr size_t MaxClipboardBytes = 74'994;

// The OSC 52 sequence that puts `text` on the system clipboard; empty when `text` is larger
// than MaxClipboardBytes.
std::string ClipboardBytes(std::string_view text);

// Standard base64 with padding.
std::string Base64(std::string_view data);

}  // namespace tavrin::platform
