#pragma once

#include <optional>
#include <string_view>

#include "base/error.hpp"
#include "platform/cell_buffer.hpp"
#include "platform/color_mode.hpp"
#include "platform/event.hpp"
#include "platform/style.hpp"

namespace tavrin::platform {

enum class CursorShape : uint8_t {
    Default,
    SteadyBlock,
    BlinkingBlock,
    SteadyBar,
    SteadyUnderline
};

// The terminal cell screen everything is drawn on: a back buffer of cells written during a frame,
// shown at once by Show, and the source of input events. TerminalScreen drives a real terminal;
// testkit::SimScreen keeps everything in memory for tests.
//
// Only the UI thread calls these, except PostInterrupt, which any thread may call.
class Screen {
public:
    virtual ~Screen() = default;

    // Takes over the terminal (alternate screen, raw input). Fini gives it back; both are safe
    // to call more than once.
    [[nodiscard]] virtual Status Init() = 0;
    virtual void Fini() = 0;

    virtual int Width() const = 0;
    virtual int Height() const = 0;
    // The colours the terminal shows; the rest are reduced to the nearest of them.
    virtual ColorMode Colors() const { return ColorMode::TrueColor; }

    // Writes one cell of the back buffer; positions outside the screen are ignored. A wide
    // character takes the cell to its right too (CellBuffer keeps the two halves together).
    virtual void SetCell(int x, int y, char32_t rune, Style style) = 0;
    // Writes a whole cell as GetCell reads it, marks included.
    virtual void PutCell(int x, int y, const Cell& cell) = 0;
    // Adds a combining mark or other zero-width character to the character in the cell.
    virtual void AddMark(int x, int y, char32_t mark) = 0;
    // Reads a cell of the back buffer (what this frame has drawn so far); outside the screen a
    // space in the default style.
    virtual Cell GetCell(int x, int y) const = 0;
    // Fills the whole back buffer with spaces in `style`.
    virtual void Clear(Style style) = 0;
    // Writes `rune` in `style` to every cell of the w×h rectangle at (x, y) that lies on the
    // screen. Backgrounds are filled on every frame, so screens with a cell buffer do it a row
    // at a time rather than a virtual call per cell.
    virtual void FillArea(int x, int y, int w, int h, char32_t rune, Style style) {
        for (int row = y; row < y + h; ++row) {
            for (int col = x; col < x + w; ++col) {
                SetCell(col, row, rune, style);
            }
        }
    }

    virtual void ShowCursor(int x, int y) = 0;
    virtual void HideCursor() = 0;
    virtual void SetCursorStyle(CursorShape shape, Color color) = 0;

    // Sends the frame: only the cells that changed since the last frame, and the cursor.
    virtual void Show() = 0;
    // Redraws everything on the next Show (after a resize, or when the terminal was disturbed).
    virtual void Sync() = 0;

    // Waits for the next event. Returns nothing once the screen has been finished (and, for a
    // simulated screen, when no event is queued).
    virtual std::optional<Event> PollEvent() = 0;
    // Whether an event is ready, so that PollEvent would return at once. The loop skips drawing
    // a frame that the next key would replace anyway.
    virtual bool HasPendingEvent() { return false; }
    // Queues an InterruptEvent and wakes a waiting PollEvent. Safe from any thread.
    virtual void PostInterrupt() = 0;

    // Mouse reporting of buttons, drags and motion; bracketed paste.
    virtual void EnableMouse() = 0;
    virtual void DisableMouse() = 0;
    virtual void EnablePaste() = 0;
    virtual void DisablePaste() = 0;

    // Puts `text` on the terminal's system clipboard (OSC 52), where the terminal allows it.
    virtual void SetClipboard(std::string_view text) = 0;

    // From now on the end of the session arrives as one EndEvent, after the events already
    // queued, instead of ending the process at once: a SIGHUP or SIGTERM, or the terminal going
    // away. A second such signal before the program has taken the event ends the process as
    // before, so a program that is stuck can still be stopped. Without this call nothing changes.
    virtual void DeliverEndSignals() {}
};

}  // namespace tavrin::platform
