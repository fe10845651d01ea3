#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "base/guarded.hpp"
#include "platform/cell_buffer.hpp"
#include "platform/color_mode.hpp"
#include "platform/input_decoder.hpp"
#include "platform/output_writer.hpp"
#include "platform/screen.hpp"

namespace tavrin::platform {

struct TerminalOptions {
    // The terminal device; the controlling terminal unless a test hands in a pseudo-terminal.
    std::string TtyPath = "/dev/tty";
    // The colour mode; detected from COLORTERM and terminfo when unset.
    std::optional<ColorMode> Colors{};
    // The clock of the Escape timeout; the steady clock when empty.
    std::function<TimePoint()> Now{};
    std::chrono::milliseconds EscTimeout = DefaultEscTimeout;
};

// The Screen on a real terminal: raw input decoded by an InputDecoder, frames sent by an
// OutputWriter in one write each, waiting with poll(2) on the terminal, a wake-up eventfd and the
// resize signal.
//
// While initialised, the terminal is given back (alternate screen left, mouse and paste modes
// off, cursor shown and reset, settings restored) however the process ends: Fini, the
// destructor, exit(), or a SIGINT, SIGTERM, SIGHUP, SIGQUIT or crash signal, after which the
// signal takes its course so the exit status stays truthful. One screen at a time can be
// initialised in a process. DeliverEndSignals turns a SIGHUP, a SIGTERM or the terminal's
// hang-up into an EndEvent instead.
class TerminalScreen final : public Screen {
public:
    // Opens the terminal device. Fails when it cannot be opened or is not a terminal.
    [[nodiscard]] static Expected<std::unique_ptr<TerminalScreen>> Open(
        TerminalOptions options = {});

    ~TerminalScreen() override;
    TerminalScreen(const TerminalScreen&) = delete;
    TerminalScreen& operator=(const TerminalScreen&) = delete;

    Status Init() override;
    void Fini() override;

    int Width() const override { return back_.Width(); }
    int Height() const override { return back_.Height(); }
    void SetCell(int x, int y, char32_t rune, Style style) override {
        back_.Set(x, y, rune, style);
    }
    void PutCell(int x, int y, const Cell& cell) override { back_.Put(x, y, cell); }
    void AddMark(int x, int y, char32_t mark) override { back_.AddMark(x, y, mark); }
    Cell GetCell(int x, int y) const override { return back_.Get(x, y); }
    void Clear(Style style) override { back_.Fill(Cell{U' ', style}); }
    void FillArea(int x, int y, int w, int h, char32_t rune, Style style) override {
        back_.FillArea(x, y, w, h, Cell{rune, style});
    }

    void ShowCursor(int x, int y) override;
    void HideCursor() override { cursor_.Visible = false; }
    void SetCursorStyle(CursorShape shape, Color color) override;

    void Show() override;
    void Sync() override { writer_.Invalidate(); }

    std::optional<Event> PollEvent() override;
    bool HasPendingEvent() override;
    void PostInterrupt() override;

    void EnableMouse() override;
    void DisableMouse() override;
    void EnablePaste() override;
    void DisablePaste() override;

    void SetClipboard(std::string_view text) override;
    void DeliverEndSignals() override;

    ColorMode Colors() const override { return writer_.Mode(); }

private:
    TerminalScreen(int fd, int wakeFd, TerminalOptions options, ColorMode mode);

    TimePoint now() const;
    void send(std::string_view bytes);
    void readTerminal();
    void takeInterrupts();
    // Queues the EndEvent once, if the session is ending and the program asked for it.
    void noteEnd();
    void checkSize();
    void closeWinch();

    int fd_;
    int wakeFd_;  // eventfd: PostInterrupt's wake-up of a waiting PollEvent
    // The SIGWINCH handler writes a byte to winchWrite_ while the screen is initialised.
    int winchRead_ = -1;
    int winchWrite_ = -1;
    TerminalOptions options_;
    bool active_ = false;
    bool mouse_ = false;
    bool paste_ = false;
    bool inputClosed_ = false;
    bool deliverEnd_ = false;  // DeliverEndSignals was called
    bool endDelivered_ = false;

    CellBuffer back_;
    CursorState cursor_;
    OutputWriter writer_;
    InputDecoder decoder_;
    std::deque<Event> events_;
    std::vector<Event> decoded_;
    std::string frame_;

    // PostInterrupt appends from any thread; the UI thread takes them all.
    Guarded<std::deque<InterruptEvent>> interrupts_;
};

}  // namespace tavrin::platform
