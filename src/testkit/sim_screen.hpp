#pragma once

#include <atomic>
#include <deque>
#include <string>
#include <vector>

#include "base/guarded.hpp"
#include "platform/cell_buffer.hpp"
#include "platform/screen.hpp"

namespace tavrin::testkit {

// A screen held in memory for tests: events are injected, and cells, the cursor and the styles
// of the last shown frame (or of the back buffer) are read back.
//
// PollEvent returns the queued events in order and nothing once the queue is empty, so a loop
// that runs until PollEvent gives nothing processes exactly the injected events.
class SimScreen final : public platform::Screen {
public:
    SimScreen(int width = 80, int height = 25);

    Status Init() override;
    void Fini() override { finished_ = true; }
    int Width() const override { return back_.Width(); }
    int Height() const override { return back_.Height(); }
    void SetCell(int x, int y, char32_t rune, platform::Style style) override {
        back_.Set(x, y, rune, style);
    }
    void PutCell(int x, int y, const platform::Cell& cell) override { back_.Put(x, y, cell); }
    void AddMark(int x, int y, char32_t mark) override { back_.AddMark(x, y, mark); }
    platform::Cell GetCell(int x, int y) const override { return back_.Get(x, y); }
    void Clear(platform::Style style) override { back_.Fill(platform::Cell{U' ', style}); }
    void FillArea(int x, int y, int w, int h, char32_t rune, platform::Style style) override {
        back_.FillArea(x, y, w, h, platform::Cell{rune, style});
    }
    void ShowCursor(int x, int y) override;
    void HideCursor() override { cursorVisible_ = false; }
    void SetCursorStyle(platform::CursorShape shape, platform::Color color) override {
        cursorShape = shape;
        cursorColor = color;
    }
    void Show() override;
    void Sync() override { ++syncs; }
    std::optional<platform::Event> PollEvent() override;
    bool HasPendingEvent() override;
    void PostInterrupt() override;
    void EnableMouse() override { mouse = true; }
    void DisableMouse() override { mouse = false; }
    void EnablePaste() override { paste = true; }
    void DisablePaste() override { paste = false; }
    void SetClipboard(std::string_view text) override { clipboard = std::string(text); }
    void DeliverEndSignals() override { endSignals = true; }

    // --- test side ---

    void Inject(platform::Event e) { events_.push_back(std::move(e)); }
    void InjectKey(platform::Key k, uint8_t mods = platform::ModNone);
    void InjectRune(char32_t r, uint8_t mods = platform::ModNone);
    void InjectText(std::string_view utf8);  // one key per character; \n is Enter, \t Tab
    void InjectClick(int x, int y);          // press and release of button 1
    // Changes the size and queues the resize event, as a terminal would. Injecting and reading
    // are for the test's own thread; only PostInterrupt may come from others.
    void Resize(int width, int height);
    bool HasEvents() const { return !events_.empty(); }

    // The text of row `y` of the last shown frame, or of the back buffer when `shown` is false:
    // each cell's character and marks, as a terminal shows them (the right half of a wide
    // character adds nothing).
    std::string Row(int y, bool shown = true) const;
    // Rows y .. y+h-1, columns x .. x+w-1 of the last shown frame, joined with '\n'.
    std::string Region(int x, int y, int w, int h) const;
    platform::Style StyleAt(int x, int y) const { return front_.Get(x, y).style; }
    platform::Cell CellAt(int x, int y) const { return front_.Get(x, y); }

    bool CursorVisible() const { return shownCursorVisible_; }
    int CursorX() const { return shownCursorX_; }
    int CursorY() const { return shownCursorY_; }

    bool initialized = false;
    bool mouse = false;
    bool paste = false;
    bool endSignals = false;  // DeliverEndSignals was called
    int shows = 0;
    int syncs = 0;
    std::atomic<int> interrupts = 0;
    platform::CursorShape cursorShape = platform::CursorShape::Default;
    platform::Color cursorColor;
    std::string clipboard;

private:
    void takePosted();

    platform::CellBuffer back_;
    platform::CellBuffer front_;
    std::deque<platform::Event> events_;
    // Interrupts posted by other threads, moved into events_ when the loop looks for events.
    Guarded<std::deque<platform::Event>> posted_;
    bool finished_ = false;
    bool cursorVisible_ = false;
    int cursorX_ = 0;
    int cursorY_ = 0;
    bool shownCursorVisible_ = false;
    int shownCursorX_ = 0;
    int shownCursorY_ = 0;
};

}  // namespace tavrin::testkit
