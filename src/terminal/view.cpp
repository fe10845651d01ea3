/*
 * Turns a child on a pseudo-terminal into a widget. View::New starts the session, and the
 * constructor then starts two threads. A reader parses output into screen_ under mu_, and a
 * refresher turns the dirty flag into throttled OnChange calls. The UI thread draws from shown_, a
 * copy taken whenever mu_ can be had within drawWait, and sends keys and pastes straight to the
 * session using flags the reader publishes as atomics. Sizes pass through wanted_, applied_ and
 * told_ so that whichever thread next holds mu_ resizes the screen and tellChild reports it to the
 * child.
 */
#include "terminal/view.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "base/utf8.hpp"

namespace tavrin::terminal {

namespace {

using platform::Key;
using platform::KeyEvent;

// Wrapped around pasted text only when the screen reports that the program turned bracketed paste
// on.
constexpr std::string_view pasteStart = "\033[200~", pasteEnd = "\033[201~";

// The control byte Ctrl gives a character, if any.
std::optional<char> controlByte(char32_t r) {
    // Letters of either case map to 1..26, so 'c' and 'C' both give 3. Of the other characters
    // only the listed six have a control byte; anything else, such as '1', yields nullopt.
    if (r >= 'a' && r <= 'z') {
        return static_cast<char>(r - 'a' + 1);
    }
    if (r >= 'A' && r <= 'Z') {
        return static_cast<char>(r - 'A' + 1);
    }
    switch (r) {
        case ' ':
        case '@': return '\x00';
        case '[': return '\x1b';
        case '\\': return '\x1c';
        case ']': return '\x1d';
        case '^': return '\x1e';
        case '_': return '\x1f';
        default: return std::nullopt;
    }
}

// Packs a size into one word so it fits a single atomic: 80x24 becomes 80 << 32 | 24, and
// unpackSize gives back {80, 24}. The uint32_t casts keep a negative height from sign-extending
// into the width's half.
uint64_t packSize(int w, int h) {
    return static_cast<uint64_t>(static_cast<uint32_t>(w)) << 32 | static_cast<uint32_t>(h);
}
std::pair<int, int> unpackSize(uint64_t s) {
    return {static_cast<int>(s >> 32), static_cast<int>(s & 0xffffffffu)};
}

// Alt is sent as ESC before the key's bytes, so Alt+b gives ESC b. Only CtrlSpace, runes and the
// Ctrl letters pass through here; the fixed sequences never get the prefix.
std::string withAlt(const KeyEvent& k, std::string bytes) {
    return k.Has(platform::ModAlt) ? "\033" + bytes : bytes;
}

}  // namespace

std::string Encode(const KeyEvent& k, bool applicationCursor) {
    // Cursor keys take the ESC O form in application cursor mode and ESC [ otherwise. The other
    // named keys have fixed sequences whatever the modifiers.
    const char* cursorIntro = applicationCursor ? "\033O" : "\033[";
    switch (k.Code) {
        case Key::Up: return std::string(cursorIntro) + 'A';
        case Key::Down: return std::string(cursorIntro) + 'B';
        case Key::Right: return std::string(cursorIntro) + 'C';
        case Key::Left: return std::string(cursorIntro) + 'D';
        case Key::Home: return std::string(cursorIntro) + 'H';
        case Key::End: return std::string(cursorIntro) + 'F';
        case Key::Enter: return "\r";
        case Key::Tab: return "\t";
        case Key::Esc: return "\033";
        case Key::Backspace: return "\x7f";
        case Key::Backtab: return "\033[Z";
        case Key::Insert: return "\033[2~";
        case Key::Delete: return "\033[3~";
        case Key::PgUp: return "\033[5~";
        case Key::PgDn: return "\033[6~";
        case Key::F1: return "\033OP";
        case Key::F2: return "\033OQ";
        case Key::F3: return "\033OR";
        case Key::F4: return "\033OS";
        case Key::F5: return "\033[15~";
        case Key::F6: return "\033[17~";
        case Key::F7: return "\033[18~";
        case Key::F8: return "\033[19~";
        case Key::F9: return "\033[20~";
        case Key::F10: return "\033[21~";
        case Key::F11: return "\033[23~";
        case Key::F12: return "\033[24~";
        case Key::CtrlSpace: return withAlt(k, std::string(1, '\0'));
        case Key::Rune: {
            // With Ctrl held a rune is sent only as its control byte; one without a control byte
            // yields empty, so HandleKey reports the key unhandled.
            if (k.Has(platform::ModCtrl)) {
                auto c = controlByte(k.Rune);
                return c ? withAlt(k, std::string(1, *c)) : std::string();
            }
            // Zero and code points above utf8::MaxRune produce no bytes.
            if (k.Rune == 0 || k.Rune > utf8::MaxRune) {
                return {};
            }
            return withAlt(k, utf8::EncodeRune(k.Rune));
        }
        default:
            // Relies on CtrlA..CtrlZ being consecutive: CtrlC is two past CtrlA and sends 3.
            if (k.Code >= Key::CtrlA && k.Code <= Key::CtrlZ) {
                char c =
                    static_cast<char>(static_cast<int>(k.Code) - static_cast<int>(Key::CtrlA) + 1);
                return withAlt(k, std::string(1, c));
            }
            return {};
    }
}

Expected<std::unique_ptr<View>> View::New(ViewOptions options) {
    int width = options.Options.Width, height = options.Options.Height;
    // A width of 0 or less replaces both sizes with 80x24, even a given height; a height of 0 or
    // less then becomes 1. Both are written back so the session starts at the screen's size.
    if (width <= 0) {
        width = defaultWidth;
        height = defaultHeight;
    }
    height = std::max(1, height);
    options.Options.Width = width;
    options.Options.Height = height;
    auto session = platform::PtySession::Start(options.Options);
    if (!session) {
        return Fail(session.error());
    }
    // The constructor is private, so make_unique cannot be used.
    return std::unique_ptr<View>(new View(std::move(options), std::move(*session), width, height));
}

View::View(ViewOptions options, std::unique_ptr<platform::PtySession> session, int width,
           int height)
    : session_(std::move(session)),
      name_(std::move(options.Name)),
      onChange_(std::move(options.OnChange)),
      onExit_(std::move(options.OnExit)),
      screen_(width, height),
      parser_(screen_),
      wanted_(packSize(width, height)),
      applied_(packSize(width, height)),
      told_(packSize(width, height)) {
    // Set before the threads start, since Draw and HandleKey read them.
    focused = true;
    bounds = ui::Rect{0, 0, width, height};
    // Called inside Write, with mu_ held by consume.
    parser_.OnReply = [this](std::string_view r) { replies_.append(r); };
    // The threads start last, once everything they touch exists, so no chunk is parsed before
    // OnReply is set.
    reader_ = std::jthread([this](std::stop_token st) { read(st); });
    refresher_ = std::jthread([this](std::stop_token st) { refresh(st); });
}

View::~View() {
    // After an explicit Close both threads are joined and nothing is left to do.
    if (reader_.joinable() || refresher_.joinable()) {
        (void)Close();
    }
}

bool View::markClosed() {
    // exchange lets exactly one caller, finish or Close, see the transition.
    bool first = !closed_.exchange(true);
    if (first) {
        // Taking and releasing tickMu_ orders the store against the refresher's predicate check,
        // so a refresher between checking closed_ and blocking cannot miss the notify.
        std::lock_guard lock(tickMu_);
    }
    tick_.notify_all();
    return first;
}

// Reader thread: reads the session until its output ends or the session is closed.
void View::read(std::stop_token stop) {
    std::array<char, readerBuffer> buf;
    while (!stop.stop_requested()) {
        auto n = session_->Read(buf);
        // A read that yields no value ends the loop. finish then runs once, on this thread.
        if (!n) {
            break;
        }
        consume(std::string_view(buf.data(), *n));
    }
    finish();
}

void View::consume(std::string_view chunk) {
    // Carried out of the lock so the write to the session and tellChild run with mu_ released.
    std::string answers;
    bool resized = false;
    {
        std::lock_guard lock(mu_);
        // Before the chunk, so it is laid out at the newest size, and after it, for a resize
        // that came while it was parsed.
        resized = applyWantedSize();
        parser_.Write(chunk);
        resized = applyWantedSize() || resized;
        scrollOffset_.store(0);  // new output brings the display back to the live screen
        answers = std::exchange(replies_, {});
        // What the UI thread reads without mu_: ScrollBy's limit, Encode's cursor mode and Paste's
        // mode.
        historyLen_.store(screen_.ScrollbackLen());
        applicationCursor_.store(screen_.ApplicationCursor());
        bracketedPaste_.store(screen_.BracketedPaste());
        // Lock order is mu_ then titleMu_; Title takes only titleMu_, so reading the title never
        // waits on a chunk's parse.
        std::lock_guard titleLock(titleMu_);
        if (title_ != parser_.Title()) {
            title_ = parser_.Title();
        }
    }
    if (resized) {
        tellChild();
    }
    if (!answers.empty()) {
        (void)session_->Write(answers);
    }
    // Set after everything this chunk changed is published, so the OnChange it leads to sees the
    // new state.
    dirty_.store(true);
}

void View::finish() {
    // Close also marks closed but never calls OnExit, so OnExit runs only here, once.
    markClosed();
    if (onExit_) {
        onExit_();
    }
}

// Refresher thread: every refreshInterval, turns a dirty mark into one OnChange; after the
// output ended, notifies once more and stops.
void View::refresh(std::stop_token stop) {
    auto notify = [this] {
        if (onChange_) {
            onChange_();
        }
    };
    while (!stop.stop_requested()) {
        {
            std::unique_lock lock(tickMu_);
            // Returns after refreshInterval, on a stop request or once closed_ is set. The
            // predicate is checked before sleeping, so a close that came earlier is not waited
            // through.
            tick_.wait_for(lock, stop, refreshInterval, [this] { return closed_.load(); });
        }
        if (closed_.load()) {
            // The final notice replaces any pending mark, so the end brings exactly one more
            // OnChange.
            dirty_.store(false);
            notify();
            return;
        }
        // exchange clears the mark as it reads it, so any number of chunks within one interval
        // become one call.
        if (dirty_.exchange(false)) {
            notify();
        }
    }
}

Status View::Close() {
    // Marks closed first so the refresher leaves its wait at once. The session is closed before
    // the reader is joined because the reader stays in Read until then.
    markClosed();
    Status result = session_->Close();  // wakes the reader, whose Read then fails
    // On a second call neither thread is joinable, and only the session's result is returned.
    if (reader_.joinable()) {
        reader_.request_stop();
        reader_.join();
    }
    if (refresher_.joinable()) {
        refresher_.request_stop();
        refresher_.join();
    }
    return result;
}

std::string View::Title() {
    {
        std::lock_guard lock(titleMu_);
        // Clearing the program's title to empty falls back to the fixed name, then the session's
        // command.
        if (!title_.empty()) {
            return title_;
        }
    }
    if (!name_.empty()) {
        return name_;
    }
    return session_->Command();
}

void View::SetBounds(ui::Rect r) {
    bounds = r;
    // Stored before the lock is tried, so a busy reader applies it. A 0x0 rect gives a 1x1 screen.
    wanted_.store(packSize(std::max(1, r.W), std::max(1, r.H)));
    // Never waits for the reader: a busy one applies the size itself when it lets go.
    std::unique_lock lock(mu_, std::try_to_lock);
    if (lock.owns_lock() && applyWantedSize()) {
        lock.unlock();
        tellChild();
    }
}

bool View::applyWantedSize() {
    uint64_t want = wanted_.load();
    // applied_ changes only under mu_, so the compare and the resize cannot race another applier.
    if (want == applied_.load()) {
        return false;
    }
    auto [w, h] = unpackSize(want);
    screen_.Resize(w, h);
    // A resize can change the stored history, so ScrollBy's limit is republished.
    historyLen_.store(screen_.ScrollbackLen());
    applied_.store(want);
    return true;
}

void View::tellChild() {
    // Only the holder of tellMu_ resizes the session. After releasing it, the holder compares
    // applied_ with told_ again and loops, so a size applied during its Resize call is still sent.
    for (;;) {
        {
            std::unique_lock lock(tellMu_, std::try_to_lock);
            if (!lock.owns_lock()) {
                return;  // the holder looks again after letting go
            }
            uint64_t size = applied_.load();
            if (size != told_.load()) {
                auto [w, h] = unpackSize(size);
                (void)session_->Resize(w, h);
                told_.store(size);
            }
        }
        if (applied_.load() == told_.load()) {
            return;
        }
    }
}

void View::copyShown(int width, int height) {
    int history = screen_.ScrollbackLen();
    int k = std::clamp(scrollOffset_.load(), 0, history);
    shown_.rows.resize(static_cast<size_t>(height));
    for (int r = 0; r < height; ++r) {
        std::span<const Cell> row;
        if (int i = history + r - k; i >= 0 && i < history) {
            row = screen_.ScrollbackLine(i);
        } else if (r - k >= 0 && r - k < screen_.Height()) {
            row = screen_.Line(r - k);
        }
        row = row.first(std::min(row.size(), static_cast<size_t>(width)));
        shown_.rows[static_cast<size_t>(r)].assign(row.begin(), row.end());
    }
    shown_.cursor = screen_.Cursor();
    shown_.cursorVisible = screen_.CursorVisible();
    shown_.offset = k;
}

void View::Draw(const ui::Painter& parent, const theme::Theme& theme) {
    {
        // Waits for the reader no longer than a chunk's parse takes: a reader that lost its
        // processor meanwhile leaves the last copy drawn, and marks the view dirty when it lets
        // go, so the next frame shows its work.
        // Tries rather than a timed lock, whose wait ThreadSanitizer (GCC 12) does not see: it
        // would then report every access the lock guards. A chunk is parsed in a fraction of
        // the wait.
        std::unique_lock lock(mu_, std::try_to_lock);
        auto deadline = std::chrono::steady_clock::now() + drawWait;
        // Retries every 100 microseconds until drawWait runs out.
        while (!lock.owns_lock() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::microseconds(100));
            (void)lock.try_lock();
        }
        // Without the lock, shown_ keeps the previous copy and any pending size waits for the next
        // holder.
        if (lock.owns_lock()) {
            bool resized = applyWantedSize();
            copyShown(std::max(0, bounds.W), std::max(0, bounds.H));
            lock.unlock();
            if (resized) {
                tellChild();
            }
        }
    }
    ui::Painter p = parent.Sub(bounds);
    platform::Style base = theme.Style("terminal.text");
    p.Clear(base);
    // Default colours take the theme's terminal.text colours.
    auto shown = [&](platform::Style s) {
        if (s.Fg.IsDefault()) {
            s.Fg = base.Fg;
        }
        if (s.Bg.IsDefault()) {
            s.Bg = base.Bg;
        }
        return s;
    };
    // Guards against a copy taken at other bounds than the current ones.
    int rows = std::min(bounds.H, static_cast<int>(shown_.rows.size()));
    for (int r = 0; r < rows; ++r) {
        const Line& row = shown_.rows[static_cast<size_t>(r)];
        int n = std::min(bounds.W, static_cast<int>(row.size()));
        for (int c = 0; c < n; ++c) {
            const Cell& cell = row[static_cast<size_t>(c)];
            // The right half of a wide character is drawn by its left half.
            if (cell.Rune != WideTail) {
                p.SetCell(c, r, cell.Rune, shown(cell.style));
            }
        }
    }
    Cursor cur = shown_.cursor;
    // Drawn only on the live screen, when the program shows the cursor, the view is focused and
    // the cursor lies inside the area. The cell keeps its character and takes the cursor style.
    if (shown_.offset == 0 && shown_.cursorVisible && focused && cur.Row < bounds.H &&
        cur.Col < bounds.W) {
        platform::Cell under = p.CellAt(cur.Col, cur.Row);
        p.SetCell(cur.Col, cur.Row, under.Rune, theme.Style("terminal.cursor"));
        p.ShowCursor(cur.Col, cur.Row);
    }
}

bool View::HandleKey(const KeyEvent& k) {
    if (!focused) {
        return false;
    }
    if (k.Has(platform::ModShift) && (k.Code == Key::PgUp || k.Code == Key::PgDn)) {
        // A 25-row view pages 24 rows. This is checked before Exited, so scrolling still works
        // after the child ends.
        int page = std::max(1, bounds.H - 1);
        ScrollBy(k.Code == Key::PgUp ? page : -page);
        return true;
    }
    if (Exited()) {
        return false;
    }
    std::string bytes = Encode(k, applicationCursor_.load());
    if (bytes.empty()) {
        return false;
    }
    // Sending input returns the display to the live screen.
    ScrollToBottom();
    (void)session_->Write(bytes);
    return true;
}

bool View::HandleMouse(const platform::MouseEvent& m) {
    if (!hit(m)) {
        return false;
    }
    switch (m.Buttons) {
        // A left click is taken with no effect; buttons other than these three return false.
        case platform::Button1: return true;
        case platform::WheelUp: ScrollBy(wheelStep); return true;
        case platform::WheelDown: ScrollBy(-wheelStep); return true;
        default: return false;
    }
}

void View::Paste(std::string_view text) {
    if (Exited()) {
        return;
    }
    bool bracketed = bracketedPaste_.load();
    std::string body;
    body.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // "a\r\nb" becomes a CR b: the CR before the LF is dropped and the LF becomes CR, while a
        // lone CR passes as it is.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            continue;  // CR LF is one line end
        }
        body.push_back(text[i] == '\n' ? '\r' : text[i]);
    }
    std::string bytes;
    if (bracketed) {
        // Searches from the start after each removal, because deleting a marker can join the bytes
        // around it into a new one.
        for (size_t at; (at = body.find(pasteEnd)) != std::string::npos;) {
            body.erase(at, pasteEnd.size());
        }
        bytes = std::string(pasteStart) + body + std::string(pasteEnd);
    } else {
        bytes = std::move(body);
    }
    ScrollToBottom();
    (void)session_->Write(bytes);
}

void View::ScrollBy(int n) {
    // The reader may set 0 meanwhile (new output); then this move starts from there.
    int cur = scrollOffset_.load();
    int next;
    do {
        long long want = static_cast<long long>(cur) + n;
        next = static_cast<int>(std::clamp<long long>(want, 0, historyLen_.load()));
    } while (!scrollOffset_.compare_exchange_weak(cur, next));
}

int View::ScrollOffset() { return scrollOffset_.load(); }

void View::ScrollToBottom() { scrollOffset_.store(0); }

}  // namespace tavrin::terminal
