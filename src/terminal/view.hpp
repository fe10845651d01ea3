#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/error.hpp"
#include "platform/event.hpp"
#include "platform/pty.hpp"
#include "terminal/parser.hpp"
#include "terminal/screen.hpp"
#include "theme/theme.hpp"
#include "ui/painter.hpp"
#include "ui/widget.hpp"

namespace tavrin::terminal {

// The UI is woken at most once per refreshInterval however fast output arrives.
inline constexpr auto refreshInterval = std::chrono::milliseconds(16);
// Rows one wheel notch scrolls.
inline constexpr int wheelStep = 3;
// Bytes taken from the child per read, parsed under one lock.
inline constexpr size_t readerBuffer = 8192;
// How long drawing waits for the reader to let go of the screen before it draws the rows it
// copied last time: far longer than a chunk takes to parse, far shorter than a frame.
inline constexpr auto drawWait = std::chrono::milliseconds(4);
inline constexpr int defaultWidth = 80, defaultHeight = 24;

// What a terminal view runs and whom it tells.
struct ViewOptions {
    platform::PtyOptions Options;  // a width of 0 or less means 80x24
    std::string Name;              // a fixed title; empty: the program's or the shell's name
    // Output arrived (at most once per refreshInterval, and once more when it ends). Called on
    // the view's refresher thread: it should only wake the UI loop.
    std::function<void()> OnChange;
    // The child's output has ended (also when Close ended it). Called once on the reader thread:
    // it should only wake the UI loop, and must not call back into the view.
    std::function<void()> OnExit;
};

// The widget of a terminal window: a child on a pseudo-terminal, its output parsed into a screen
// by a reader thread, the screen drawn with its scroll-back, and keys sent to the child as a
// terminal would send them.
//
// Threads: the reader (reads the session, feeds the parser under mu_, then sends the parser's
// answers and marks the view dirty), the refresher (turns dirty marks into OnChange, at most
// once per refreshInterval) and the UI thread (everything public). Both threads belong to the
// view and are joined by Close.
//
// The UI thread never waits long for the reader: on a busy machine the reader can lose its
// processor while it holds mu_, for as long as the scheduler likes. Drawing copies the rows on
// display when it gets mu_ within drawWait and otherwise draws the last copy (the reader marks
// the view dirty when it lets go, so a fresh frame follows); keys, pastes, titles and scrolling
// read what the reader publishes after each chunk. A resize records the wanted size and applies
// it only if mu_ is free; otherwise whoever next holds mu_ (the reader before and after each
// chunk, or a draw) applies it, and the child is told the size the screen has.
class View final : public ui::FocusBox {
public:
    // Starts the child and both threads; on error nothing is left running.
    [[nodiscard]] static Expected<std::unique_ptr<View>> New(ViewOptions options);
    ~View() override;
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    // The title the program set, else the fixed name, else the program's name.
    std::string Title();
    // Whether the child's output has ended (or the view was closed): keys are no longer taken.
    bool Exited() const { return closed_.load(); }
    // Ends the child and its whole session, then stops and joins both threads. Safe to call
    // twice; the second call reports the session's error.
    Status Close();

    void SetBounds(ui::Rect r) override;
    void Draw(const ui::Painter& p, const theme::Theme& theme) override;
    bool HandleKey(const platform::KeyEvent& k) override;
    bool HandleMouse(const platform::MouseEvent& m) override;
    bool Opaque() const override { return true; }

    // Sends pasted text as the program expects it: bracketed (and with any end marker inside it
    // removed, so the text cannot end the paste early) when the program asked, line ends as CR.
    void Paste(std::string_view text);

    // Positive n moves back into the scroll-back, limited to what is stored.
    void ScrollBy(int n);
    int ScrollOffset();
    void ScrollToBottom();

    // The screen under the view's lock, for tests and for callers that read it while output
    // arrives; a size SetBounds asked for is applied first. `f` must not call back into the
    // view.
    template <class F>
    auto WithScreen(F&& f) {
        std::unique_lock lock(mu_);
        if (applyWantedSize()) {
            lock.unlock();
            tellChild();
            lock.lock();
        }
        return f(static_cast<const Screen&>(screen_));
    }

private:
    explicit View(ViewOptions options, std::unique_ptr<platform::PtySession> session, int width,
                  int height);
    void read(std::stop_token stop);
    void refresh(std::stop_token stop);
    void consume(std::string_view chunk);
    void finish();
    // Closes `closed_` once; whether this call did.
    bool markClosed();

    std::unique_ptr<platform::PtySession> session_;
    std::string name_;
    std::function<void()> onChange_;
    std::function<void()> onExit_;

    // Copies the rows the area shows, and the cursor, from the screen into shown_; mu_ held.
    void copyShown(int width, int height);
    // Resizes the screen to the wanted size if it differs; mu_ held. Whether it did.
    bool applyWantedSize();
    // Tells the child the screen's size if it was not told it yet; mu_ not held.
    void tellChild();

    // mu_ guards screen_, parser_ and replies_.
    std::mutex mu_;
    Screen screen_;
    Parser parser_;
    std::string replies_;  // answers to queries, sent after mu_ is released

    // Published by the reader after each chunk, read by the UI thread without mu_.
    std::atomic<int> scrollOffset_ = 0;
    std::atomic<int> historyLen_ = 0;
    std::atomic<bool> applicationCursor_ = false;
    std::atomic<bool> bracketedPaste_ = false;
    std::mutex titleMu_;  // guards title_ alone, held only to copy it
    std::string title_;   // the title the program set

    // What the last draw that found mu_ free copied: the rows on display and the cursor. Only
    // the UI thread touches it.
    struct Shown {
        std::vector<Line> rows;
        Cursor cursor;
        bool cursorVisible = false;
        int offset = 0;
    } shown_;

    // Sizes packed as width << 32 | height. wanted_: the last SetBounds asked for; applied_: the
    // screen's, stored under mu_; told_: the child's, stored under tellMu_, which tellChild only
    // tries (its holder looks again after letting go, so the last size is always told).
    std::atomic<uint64_t> wanted_;
    std::atomic<uint64_t> applied_;
    std::atomic<uint64_t> told_;
    std::mutex tellMu_;

    std::atomic<bool> dirty_ = false;
    std::atomic<bool> closed_ = false;
    std::mutex tickMu_;  // only for the refresher's wait
    std::condition_variable_any tick_;

    // Declared last: they start after everything above exists and are joined before it goes.
    std::jthread reader_;
    std::jthread refresher_;
};

// Starts a terminal view (the name the design gives the constructor).
[[nodiscard]] inline Expected<std::unique_ptr<View>> NewView(ViewOptions options) {
    return View::New(std::move(options));
}

// The bytes a terminal sends for `k`; empty when the key means nothing to a terminal program.
std::string Encode(const platform::KeyEvent& k, bool applicationCursor);

}  // namespace tavrin::terminal
