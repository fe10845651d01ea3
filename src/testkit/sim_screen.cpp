/*
 * Implements the in-memory screen. Drawing calls write to back_. Show copies back_ and the cursor
 * into front_ and the shown-cursor fields, which is what the test-side readers see. Events
 * injected by the test go straight into events_. PostInterrupt may come from another thread, so it
 * queues into the guarded posted_ instead. Every poll first moves posted_ into events_. Fini makes
 * polling report nothing while keeping the queue, and Init lets it deliver again.
 */
#include "testkit/sim_screen.hpp"

#include <utility>

#include "base/utf8.hpp"

namespace tavrin::testkit {

using namespace tavrin::platform;

SimScreen::SimScreen(int width, int height) : back_(width, height), front_(width, height) {}

Status SimScreen::Init() {
    // Clearing finished_ lets events queued before a Fini be delivered after a new Init.
    initialized = true;
    finished_ = false;
    return {};
}

void SimScreen::ShowCursor(int x, int y) {
    cursorVisible_ = true;
    cursorX_ = x;
    cursorY_ = y;
}

void SimScreen::Show() {
    // Drawing after this stays invisible to Row, Region, StyleAt and the cursor readers until the
    // next Show.
    front_ = back_;
    shownCursorVisible_ = cursorVisible_;
    shownCursorX_ = cursorX_;
    shownCursorY_ = cursorY_;
    ++shows;
}

void SimScreen::takePosted() {
    // The whole posted queue is swapped out under the guard, and its events are moved into events_
    // behind any injected events already waiting.
    auto posted = posted_.With([](std::deque<Event>& q) { return std::exchange(q, {}); });
    for (Event& e : posted) {
        events_.push_back(std::move(e));
    }
}

bool SimScreen::HasPendingEvent() {
    takePosted();
    // After Fini this reports nothing even when events are queued.
    return !finished_ && !events_.empty();
}

std::optional<Event> SimScreen::PollEvent() {
    takePosted();
    if (finished_ || events_.empty()) {
        return std::nullopt;
    }
    Event e = std::move(events_.front());
    events_.pop_front();
    return e;
}

void SimScreen::PostInterrupt() {
    ++interrupts;
    posted_.With([](std::deque<Event>& q) {
        q.push_back(InterruptEvent{std::chrono::steady_clock::now()});
    });
}

// A key event carries rune 0, and a rune event uses Key::Rune with the character.
void SimScreen::InjectKey(Key k, uint8_t mods) { Inject(KeyEvent{k, 0, mods}); }

void SimScreen::InjectRune(char32_t r, uint8_t mods) { Inject(KeyEvent{Key::Rune, r, mods}); }

void SimScreen::InjectText(std::string_view text) {
    // As a terminal sends them: a line break is the Enter key and a tab the Tab key.
    for (char32_t r : utf8::ToU32(text)) {
        if (r == '\n') {
            InjectKey(Key::Enter);
        } else if (r == '\t') {
            InjectKey(Key::Tab);
        } else {
            InjectRune(r);
        }
    }
}

// A press then a release of button 1 at the same cell, both without modifiers.
void SimScreen::InjectClick(int x, int y) {
    Inject(MouseEvent{x, y, Button1, ModNone});
    Inject(MouseEvent{x, y, ButtonNone, ModNone});
}

// Both buffers take the new size, and the loop sees the resize at its next poll.
void SimScreen::Resize(int width, int height) {
    back_.Resize(width, height);
    front_.Resize(width, height);
    Inject(ResizeEvent{width, height});
}

namespace {

void appendCell(std::string& s, const platform::Cell& c) {
    // The right half of a wide character is skipped so the character appears once. Non-zero marks
    // follow their base rune.
    if (c.Rune == platform::WideTail) {
        return;
    }
    utf8::AppendRune(s, c.Rune);
    for (char32_t m : c.Marks) {
        if (m != 0) {
            utf8::AppendRune(s, m);
        }
    }
}

}  // namespace

// Every cell of the row contributes, so trailing blanks are kept.
std::string SimScreen::Row(int y, bool shown) const {
    const CellBuffer& b = shown ? front_ : back_;
    std::string s;
    for (int x = 0; x < b.Width(); ++x) {
        appendCell(s, b.Get(x, y));
    }
    return s;
}

std::string SimScreen::Region(int x, int y, int w, int h) const {
    std::string s;
    for (int row = y; row < y + h; ++row) {
        if (row > y) {
            s.push_back('\n');
        }
        for (int col = x; col < x + w; ++col) {
            appendCell(s, front_.Get(col, row));
        }
    }
    return s;
}

}  // namespace tavrin::testkit
