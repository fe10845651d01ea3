/*
 * Drives a real terminal as a Screen. Open opens the device and a non-blocking eventfd, and Init
 * switches the terminal to raw mode and the alternate screen, after arming terminal_guard with the
 * saved settings and the write end of a resize pipe. Drawing goes into the back_ buffer, and Show
 * has the OutputWriter turn it into one frame sent in a single write. PollEvent waits with poll(2)
 * on the terminal, the eventfd and the resize pipe, and gathers decoded input, posted interrupts,
 * resizes and end-of-session events into the events_ queue. Init must come before Show, PollEvent
 * or any mode bytes reach the terminal; Fini releases the guard and drops queued events.
 */
#include "platform/terminal_screen.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <utility>

#include "platform/terminal_guard.hpp"
#include "platform/terminfo.hpp"

namespace tavrin::platform {

namespace {

constexpr std::string_view enterBytes =
    "\x1b[?1049h"  // alternate screen, saving the cursor
    "\x1b[m\x1b[H\x1b[2J"
    "\x1b[?25l";
// The mouse modes are turned off in the reverse order of this list.
constexpr std::string_view mouseOnBytes = "\x1b[?1000h\x1b[?1002h\x1b[?1003h\x1b[?1006h";
constexpr std::string_view mouseOffBytes = "\x1b[?1006l\x1b[?1003l\x1b[?1002l\x1b[?1000l";
constexpr std::string_view pasteOnBytes = "\x1b[?2004h";
constexpr std::string_view pasteOffBytes = "\x1b[?2004l";

constexpr int defaultWidth = 80;
constexpr int defaultHeight = 24;
constexpr size_t readChunk = 64 * 1024;

struct Size {
    int w;
    int h;
};

// Falls back to 80x24 when the ioctl fails or reports a zero column or row count, as an unsized
// pseudo-terminal may.
Size terminalSize(int fd) {
    winsize ws{};
    if (::ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
        return {ws.ws_col, ws.ws_row};
    }
    return {defaultWidth, defaultHeight};
}

// An unset variable is passed on as an empty string.
ColorMode detectColors(int fd) {
    const char* colorterm = std::getenv("COLORTERM");
    const char* term = std::getenv("TERM");
    return ColorModeFor(colorterm ? colorterm : "", TerminfoColors(fd), term ? term : "");
}

// Loops over partial writes and retries on EINTR, so a frame is sent whole or the first error is
// returned.
Status writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return Fail(ErrnoError("writing to the terminal", errno));
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return {};
}

// The resize pipe is non-blocking, so the loop ends with EAGAIN once it is empty. Draining it
// folds several signals into one size check, and poll stops reporting the pipe as readable.
void drain(int fd) {
    std::array<char, 256> buf;
    while (::read(fd, buf.data(), buf.size()) > 0) {
    }
}

// Input arrives byte by byte, with no echo, no signal keys, no CR translation and no flow control,
// and output is not post-processed. VMIN 1 and VTIME 0 only matter for a read made without poll.
termios rawMode(termios t) {
    t.c_iflag &=
        ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    t.c_cflag |= CS8;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    return t;
}

}  // namespace

Expected<std::unique_ptr<TerminalScreen>> TerminalScreen::Open(TerminalOptions options) {
    int fd = ::open(options.TtyPath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return Fail(ErrnoError("open " + options.TtyPath, errno));
    }
    if (!::isatty(fd)) {
        ::close(fd);
        return Fail(MakeError(options.TtyPath + " is not a terminal"));
    }
    int wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd < 0) {
        // errno is saved because close may overwrite it.
        int e = errno;
        ::close(fd);
        return Fail(ErrnoError("creating the wake-up event", e));
    }
    // An explicit colour mode skips environment and terminfo detection.
    ColorMode mode = options.Colors ? *options.Colors : detectColors(fd);
    return std::unique_ptr<TerminalScreen>(
        new TerminalScreen(fd, wakeFd, std::move(options), mode));
}

TerminalScreen::TerminalScreen(int fd, int wakeFd, TerminalOptions options, ColorMode mode)
    : fd_(fd),
      wakeFd_(wakeFd),
      options_(std::move(options)),
      writer_(mode),
      decoder_(options_.EscTimeout) {
    // Sizing the buffer here lets Width and Height answer before Init.
    Size s = terminalSize(fd_);
    back_.Resize(s.w, s.h);
}

// Fini runs first so that the terminal is restored while fd_ is still open.
TerminalScreen::~TerminalScreen() {
    Fini();
    ::close(wakeFd_);
    ::close(fd_);
}

TimePoint TerminalScreen::now() const {
    return options_.Now ? options_.Now() : std::chrono::steady_clock::now();
}

// Init is a no-op while the screen is active. Each failure after the pipe is created undoes the
// earlier steps, so the screen stays inactive.
Status TerminalScreen::Init() {
    if (active_) {
        return {};
    }
    termios saved{};
    if (::tcgetattr(fd_, &saved) < 0) {
        return Fail(ErrnoError("reading the terminal settings", errno));
    }
    int winch[2];
    if (::pipe2(winch, O_CLOEXEC | O_NONBLOCK) < 0) {
        return Fail(ErrnoError("creating the resize pipe", errno));
    }
    winchRead_ = winch[0];
    winchWrite_ = winch[1];
    // Armed before raw mode is set, so there is no moment in which a signal would leave the
    // terminal raw.
    if (auto armed = terminal_guard::Arm(fd_, saved, winchWrite_); !armed) {
        closeWinch();
        return Fail(armed.error());
    }
    termios raw = rawMode(saved);
    // TCSAFLUSH also discards any input typed before raw mode took effect.
    if (::tcsetattr(fd_, TCSAFLUSH, &raw) < 0) {
        int e = errno;
        terminal_guard::Release();
        closeWinch();
        return Fail(ErrnoError("setting raw mode", e));
    }
    std::string bytes(enterBytes);
    // Mouse and paste modes asked for before Init, or during an earlier session, are switched on
    // here.
    if (mouse_) {
        bytes += mouseOnBytes;
    }
    if (paste_) {
        bytes += pasteOnBytes;
    }
    if (auto sent = writeAll(fd_, bytes); !sent) {
        terminal_guard::Release();
        closeWinch();
        return Fail(sent.error());
    }
    if (deliverEnd_) {
        terminal_guard::RouteEndRequests(wakeFd_);
    }
    active_ = true;
    inputClosed_ = false;
    endDelivered_ = false;
    // The terminal was cleared and its cursor reset (a screen may be initialised again after
    // Fini): nothing the writer remembers holds any more.
    writer_ = OutputWriter(writer_.Mode());
    decoder_ = InputDecoder(options_.EscTimeout);
    Size s = terminalSize(fd_);
    // The terminal may have been resized while the screen was inactive.
    if (s.w != back_.Width() || s.h != back_.Height()) {
        back_.Resize(s.w, s.h);
    }
    return {};
}

// Queued events are dropped, so nothing from this session is returned after a later Init.
void TerminalScreen::Fini() {
    if (!active_) {
        return;
    }
    active_ = false;
    terminal_guard::Release();
    closeWinch();
    events_.clear();
}

void TerminalScreen::closeWinch() {
    // Both ends are opened and closed together, so checking the read end is enough.
    if (winchRead_ >= 0) {
        ::close(winchRead_);
        ::close(winchWrite_);
    }
    winchRead_ = winchWrite_ = -1;
}

void TerminalScreen::send(std::string_view bytes) {
    // A terminal that went away is noticed by the reader (and by SIGHUP); nothing to add here.
    [[maybe_unused]] auto sent = writeAll(fd_, bytes);
}

void TerminalScreen::ShowCursor(int x, int y) {
    cursor_.Visible = true;
    cursor_.X = x;
    cursor_.Y = y;
}

void TerminalScreen::SetCursorStyle(CursorShape shape, Color color) {
    cursor_.Shape = shape;
    cursor_.CursorColor = color;
}

// frame_ is reused to keep its capacity. An unchanged screen can render to nothing, and then
// nothing is written.
void TerminalScreen::Show() {
    if (!active_) {
        return;
    }
    frame_.clear();
    writer_.Render(back_, cursor_, frame_);
    if (!frame_.empty()) {
        send(frame_);
    }
}

void TerminalScreen::EnableMouse() {
    // The flag is recorded even while inactive, so that Init can apply it.
    if (active_ && !mouse_) {
        send(mouseOnBytes);
    }
    mouse_ = true;
}

void TerminalScreen::DisableMouse() {
    if (active_ && mouse_) {
        send(mouseOffBytes);
    }
    mouse_ = false;
}

void TerminalScreen::EnablePaste() {
    if (active_ && !paste_) {
        send(pasteOnBytes);
    }
    paste_ = true;
}

void TerminalScreen::DisablePaste() {
    if (active_ && paste_) {
        send(pasteOffBytes);
    }
    paste_ = false;
}

void TerminalScreen::SetClipboard(std::string_view text) {
    std::string bytes = ClipboardBytes(text);
    if (active_ && !bytes.empty()) {
        send(bytes);
    }
}

void TerminalScreen::DeliverEndSignals() {
    deliverEnd_ = true;
    if (active_) {
        terminal_guard::RouteEndRequests(wakeFd_);
    }
}

// endDelivered_ limits delivery to one EndEvent per Init. A signal number of 0 together with
// closed input reports a hang-up of the terminal.
void TerminalScreen::noteEnd() {
    if (!deliverEnd_ || endDelivered_) {
        return;
    }
    int sig = terminal_guard::EndRequest();
    if (sig != 0 || inputClosed_) {
        endDelivered_ = true;
        events_.push_back(EndEvent{sig});
    }
}

// The event is queued before the eventfd is bumped, so a reader woken by the bump finds it. The
// counter adds up several posts, and each queued entry still becomes its own event.
void TerminalScreen::PostInterrupt() {
    interrupts_.With([](std::deque<InterruptEvent>& q) {
        q.push_back(InterruptEvent{std::chrono::steady_clock::now()});
    });
    uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wakeFd_, &one, sizeof one);
}

void TerminalScreen::takeInterrupts() {
    uint64_t count = 0;
    // The read resets the counter. Because the eventfd is non-blocking, a read with nothing
    // pending just fails.
    [[maybe_unused]] ssize_t n = ::read(wakeFd_, &count, sizeof count);
    auto posted =
        interrupts_.With([](std::deque<InterruptEvent>& q) { return std::exchange(q, {}); });
    events_.insert(events_.end(), posted.begin(), posted.end());
}

void TerminalScreen::checkSize() {
    drain(winchRead_);
    Size s = terminalSize(fd_);
    if (s.w == back_.Width() && s.h == back_.Height()) {
        return;
    }
    back_.Resize(s.w, s.h);
    // After a size change, the writer forgets what the terminal shows, so the next Show repaints
    // fully.
    writer_.Invalidate();
    events_.push_back(ResizeEvent{s.w, s.h});
}

void TerminalScreen::readTerminal() {
    std::array<char, readChunk> buf;
    ssize_t n = ::read(fd_, buf.data(), buf.size());
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
        return;
    }
    // End of file, or an error other than EINTR or EAGAIN, marks the input closed. PollEvent then
    // returns the queued events and after that nullopt.
    if (n <= 0) {
        inputClosed_ = true;  // the terminal hung up
        return;
    }
    decoded_.clear();
    decoder_.Feed(std::string_view(buf.data(), static_cast<size_t>(n)), now(), decoded_);
    events_.insert(events_.end(), decoded_.begin(), decoded_.end());
}

// Polls with a zero timeout and reads nothing, so the events it sees stay for PollEvent.
bool TerminalScreen::HasPendingEvent() {
    noteEnd();
    if (!events_.empty()) {
        return true;
    }
    if (!active_ || inputClosed_) {
        return false;
    }
    pollfd fd{fd_, POLLIN, 0};
    return ::poll(&fd, 1, 0) > 0 && (fd.revents & POLLIN) != 0;
}

std::optional<Event> TerminalScreen::PollEvent() {
    while (active_) {
        noteEnd();
        if (!events_.empty()) {
            Event e = events_.front();
            events_.pop_front();
            return e;
        }
        if (inputClosed_) {
            return std::nullopt;
        }
        // Waits without limit unless the decoder holds a partial sequence. Rounding up avoids
        // waking early: with 12.3 ms left the wait is 13 ms, and a deadline already past gives 0.
        int timeout = -1;
        if (auto deadline = decoder_.Deadline()) {
            auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - now());
            timeout = static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
        }
        std::array<pollfd, 3> fds{{
            {fd_, POLLIN, 0},
            {wakeFd_, POLLIN, 0},
            {winchRead_, POLLIN, 0},
        }};
        int r = ::poll(fds.data(), fds.size(), timeout);
        if (r < 0) {
            if (errno == EINTR) {
                continue;
            }
            // Any other poll failure is treated like a hang-up, so the loop cannot spin.
            inputClosed_ = true;
            continue;
        }
        // In one wake-up, a resize is queued before interrupts, and both come before new input.
        if (fds[2].revents != 0) {
            checkSize();
        }
        if (fds[1].revents != 0) {
            takeInterrupts();
        }
        if (fds[0].revents != 0) {
            readTerminal();
        }
        // Checked after every wake-up, including a timeout with no input, so a lone Escape is
        // delivered once its timeout passes.
        decoded_.clear();
        decoder_.Expire(now(), decoded_);
        events_.insert(events_.end(), decoded_.begin(), decoded_.end());
    }
    return std::nullopt;
}

}  // namespace tavrin::platform
