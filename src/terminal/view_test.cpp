/*
 * Checks Encode against a table of keys and runs View against real programs (bash, sh, vim, less)
 * on a pseudo-terminal. Term owns a view, a simulated screen and a theme. The view's callbacks
 * bump counters under Term's mutex and notify its condition variable, which WaitFor uses to poll
 * for screen text or counts without fixed sleeps. Tests type through HandleKey, read the live
 * screen through WithScreen and read drawn rows from the simulated screen. Term's destructor
 * closes the view so no callback reaches a destroyed Term.
 */
#include "terminal/view.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "terminal/test_support.hpp"
#include "testkit/sim_screen.hpp"
#include "testkit/temp_dir.hpp"

namespace tavrin::terminal {
namespace {

using platform::Key;
using platform::KeyEvent;
using platform::ModAlt;
using platform::ModCtrl;
using platform::ModNone;
using platform::ModShift;

// A named key with no rune; rune builds a Key::Rune event for one character.
KeyEvent key(Key k, uint8_t mods = ModNone) { return {k, 0, mods}; }
KeyEvent rune(char32_t r, uint8_t mods = ModNone) { return {Key::Rune, r, mods}; }

// Modifiers on fixed sequences are ignored: Ctrl+Shift+Left and Alt+F12 give their plain bytes
// because those cases return before withAlt, while CtrlZ with Alt gets the ESC prefix. Ctrl+'1'
// has no control byte and yields empty.
TEST(Encode, KeysAsATerminalSendsThem) {
    struct Case {
        KeyEvent key;
        bool app;
        std::string bytes;
    };
    // clang-format off
    std::vector<Case> cases = {
        {key(Key::Up), false, "\033[A"}, {key(Key::Up), true, "\033OA"},
        {key(Key::Left, ModCtrl | ModShift), false, "\033[D"}, {key(Key::End), true, "\033OF"},
        {key(Key::Home), false, "\033[H"}, {key(Key::Enter), false, "\r"},
        {key(Key::Tab), false, "\t"}, {key(Key::Backtab), false, "\033[Z"},
        {key(Key::Esc), false, "\033"}, {key(Key::Backspace), false, "\x7f"},
        {key(Key::Delete), false, "\033[3~"}, {key(Key::PgDn), false, "\033[6~"},
        {key(Key::F1), false, "\033OP"}, {key(Key::F5), false, "\033[15~"},
        {key(Key::F12, ModAlt), false, "\033[24~"},
        {rune('b', ModAlt), false, "\033b"}, {rune(U'\u00e9'), false, "\u00e9"},
        {key(Key::CtrlC), false, "\x03"}, {key(Key::CtrlZ, ModAlt), false, "\033\x1a"},
        {key(Key::CtrlSpace), false, std::string(1, '\0')},
        {rune('c', ModCtrl), false, "\x03"}, {rune('\\', ModCtrl), false, "\x1c"},
        {rune('_', ModCtrl), false, "\x1f"}, {rune('1', ModCtrl), false, ""},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::KeyName(c.key));
        EXPECT_EQ(Encode(c.key, c.app), c.bytes);
    }
}

// A terminal view on a simulated screen, and what its callbacks reported.
class Term {
public:
    Term(std::string shell, std::vector<std::string> args, int w = 40, int h = 10,
         std::string dir = "")
        : sim_(w, h), theme_(theme::Default("")) {
        ViewOptions o;
        o.Options.Shell = std::move(shell);
        o.Options.Args = std::move(args);
        o.Options.Dir = std::move(dir);
        o.Options.Width = w;
        o.Options.Height = h;
        // A fixed environment keeps output predictable: PS1 "$ " reads as "$" once trailing blanks
        // are trimmed, and LANG selects UTF-8.
        o.Options.Env = std::vector<std::string>{"PATH=" + std::string(std::getenv("PATH")),
                                                 "HOME=/nonexistent", "PS1=$ ", "LANG=C.UTF-8"};
        // The callbacks capture this, so the view's threads must be joined before Term goes, which
        // the destructor does.
        o.OnChange = [this] { bump(changes_); };
        o.OnExit = [this] { bump(exits_); };
        auto v = NewView(std::move(o));
        EXPECT_TRUE(v.has_value()) << (v ? "" : v.error().text);
        if (v) {
            view = std::move(*v);
            // Matches the view's area to the simulated screen.
            view->SetBounds(ui::Rect{0, 0, w, h});
        }
    }

    // The view's threads call back into this object until Close has joined them.
    ~Term() {
        if (view) {
            (void)view->Close();
        }
    }
    Term(const Term&) = delete;
    Term& operator=(const Term&) = delete;

    // The live screen's rows joined by line feeds, trailing blanks removed.
    std::string Text() {
        // Reads under the view's lock, so rows are not read while the reader thread writes them.
        return view->WithScreen([](const Screen& s) {
            std::string out;
            for (const auto& row : testhelp::Rows(s)) {
                out += row + "\n";
            }
            return out;
        });
    }

    // Waits (woken by the view's callbacks) until `done` holds; false after a generous limit.
    template <class F>
    bool WaitFor(F done, std::chrono::seconds limit = std::chrono::seconds(30)) {
        // done is checked before each wait and after each wake or 50 ms timeout; the result is
        // false once the limit, 30 s by default, has passed.
        auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            if (done()) {
                return true;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            // A wake-up missed between the look and the wait costs one short timeout.
            std::unique_lock lock(mu_);
            cv_.wait_for(lock, std::chrono::milliseconds(50));
        }
    }
    bool WaitForText(const std::string& text) {
        return WaitFor([&] { return Text().find(text) != std::string::npos; });
    }

    void Type(std::string_view text) {
        for (char c : text) {
            // '\r' becomes Enter, which Encode sends as CR; every other char goes as a rune. Each
            // key must be accepted, so typing into an unfocused or ended view fails the check.
            EXPECT_TRUE(view->HandleKey(c == '\r' ? key(Key::Enter) : rune(c)));
        }
    }

    // Draws the view and returns the shown rows.
    std::vector<std::string> Draw() {
        view->Draw(ui::NewPainter(sim_), *theme_);
        sim_.Show();
        std::vector<std::string> rows;
        for (int y = 0; y < sim_.Height(); ++y) {
            std::string row = sim_.Row(y);
            // For an all-blank row find_last_not_of returns npos, and npos + 1 wraps to 0, so the
            // whole row is erased.
            row.erase(row.find_last_not_of(' ') + 1);
            rows.push_back(row);
        }
        return rows;
    }

    int Changes() { return count(changes_); }
    int Exits() { return count(exits_); }
    testkit::SimScreen& Sim() { return sim_; }
    const theme::Theme& Theme() { return *theme_; }

    std::unique_ptr<View> view;

private:
    // The count changes under mu_ and the notify follows, so a woken WaitFor sees the new value.
    void bump(int& n) {
        {
            std::lock_guard lock(mu_);
            ++n;
        }
        cv_.notify_all();
    }
    int count(int& n) {
        std::lock_guard lock(mu_);
        return n;
    }

    testkit::SimScreen sim_;
    theme::ThemePtr theme_;
    std::mutex mu_;
    std::condition_variable cv_;
    int changes_ = 0;
    int exits_ = 0;
};

TEST(View, BashRunsATypedCommandAndExitClosesItsOutput) {
    Term t("/bin/bash", {"--norc", "--noprofile"});
    ASSERT_TRUE(t.view);
    // The prompt alone on its line means the shell is ready for input.
    ASSERT_TRUE(t.WaitForText("$\n"));
    EXPECT_EQ(t.view->Title(), "bash");
    // The arithmetic and $TERM expand in the shell, showing that the typed line ran and which TERM
    // the session sets.
    t.Type("echo $((6*7)) $TERM\r");
    ASSERT_TRUE(t.WaitForText("42 xterm-256color")) << t.Text();
    ASSERT_TRUE(
        t.WaitFor([&] { return t.Text().find("xterm-256color\n$\n") != std::string::npos; }));

    // The cursor stands after the prompt, drawn in the cursor style, while focused.
    auto rows = t.Draw();
    EXPECT_EQ(rows[0], "$ echo $((6*7)) $TERM");
    EXPECT_EQ(rows[1], "42 xterm-256color");
    EXPECT_EQ(rows[2], "$");
    EXPECT_TRUE(t.Sim().CursorVisible());
    // Column 2 is just past "$ " on the third row.
    EXPECT_EQ(t.Sim().CursorX(), 2);
    EXPECT_EQ(t.Sim().CursorY(), 2);
    EXPECT_EQ(t.Sim().StyleAt(2, 2), t.Theme().Style("terminal.cursor"));
    EXPECT_EQ(t.Sim().StyleAt(5, 5), t.Theme().Style("terminal.text"));
    // Unfocused, Draw shows no cursor and HandleKey refuses keys.
    t.view->SetFocused(false);
    t.Sim().HideCursor();
    t.Draw();
    EXPECT_FALSE(t.Sim().CursorVisible());
    EXPECT_FALSE(t.view->HandleKey(rune('x')));
    t.view->SetFocused(true);

    // A program's title wins until it clears it again.
    t.Type("printf '\\033]2;busy\\007'; sleep 0.1; printf '\\033]2;\\007'; echo do''ne\r");
    ASSERT_TRUE(t.WaitFor([&] { return t.view->Title() == "busy"; }));
    ASSERT_TRUE(t.WaitForText("done"));
    EXPECT_EQ(t.view->Title(), "bash");

    t.Type("exit\r");
    ASSERT_TRUE(t.WaitFor([&] { return t.view->Exited() && t.Exits() == 1; }));
    EXPECT_FALSE(t.view->HandleKey(rune('x')));
    // The refresher's last notice follows the end.
    ASSERT_TRUE(t.WaitFor([&] { return t.Changes() > 0; }));
    // The first Close succeeds; the second reports the session's error, and OnExit is not called
    // again.
    EXPECT_TRUE(t.view->Close().has_value());
    EXPECT_FALSE(t.view->Close().has_value());
    EXPECT_EQ(t.Exits(), 1);
}

TEST(View, ScrollBackWithTheWheelAndPagesSnapsBackOnOutputAndKeys) {
    // seq fills 100 rows and read leaves the cursor on the row below: 101 rows on a 25-row screen.
    Term t("/bin/sh", {"-c", "seq 1 100; read line; echo got $line; read more"}, 20, 25);
    ASSERT_TRUE(t.view);
    ASSERT_TRUE(t.WaitForText("100\n"));
    int history = t.view->WithScreen([](const Screen& s) { return s.ScrollbackLen(); });
    EXPECT_EQ(history, 76);  // rows 1..76 left the 25-row screen

    ui::Rect b = t.view->Bounds();
    EXPECT_TRUE(t.view->HandleMouse(platform::MouseEvent{1, 1, platform::WheelUp, 0}));
    EXPECT_EQ(t.view->ScrollOffset(), wheelStep);
    EXPECT_EQ(t.Draw()[0], "74");
    EXPECT_FALSE(t.Sim().CursorVisible() && t.Sim().CursorY() == 24);
    EXPECT_TRUE(t.view->HandleMouse(platform::MouseEvent{1, 1, platform::WheelDown, 0}));
    EXPECT_EQ(t.view->ScrollOffset(), 0);
    // A point past the right edge misses; Button1 is taken, Button3 is not.
    EXPECT_FALSE(t.view->HandleMouse(platform::MouseEvent{b.W + 1, 1, platform::WheelUp, 0}));
    EXPECT_TRUE(t.view->HandleMouse(platform::MouseEvent{1, 1, platform::Button1, 0}));
    EXPECT_FALSE(t.view->HandleMouse(platform::MouseEvent{1, 1, platform::Button3, 0}));

    // A page is the height less one row; paging stops at the oldest stored row.
    EXPECT_TRUE(t.view->HandleKey(key(Key::PgUp, ModShift)));
    EXPECT_EQ(t.view->ScrollOffset(), 24);
    for (int i = 0; i < 5; ++i) {
        t.view->HandleKey(key(Key::PgUp, ModShift));
    }
    EXPECT_EQ(t.view->ScrollOffset(), history);
    EXPECT_EQ(t.Draw()[0], "1");
    t.view->HandleKey(key(Key::PgDn, ModShift));
    EXPECT_EQ(t.view->ScrollOffset(), history - 24);

    // A key that sends bytes returns to the live screen, and so does the output it brings.
    t.Type("x\r");
    EXPECT_EQ(t.view->ScrollOffset(), 0);
    ASSERT_TRUE(t.WaitForText("got x"));
    // Each ScrollBy is undone by the next key, and the Enter lets the script's last read finish.
    t.view->ScrollBy(10);
    t.Type("y");
    t.view->ScrollBy(10);
    t.Type("\r");
    ASSERT_TRUE(t.WaitFor([&] { return t.view->Exited(); }));
    EXPECT_EQ(t.view->ScrollOffset(), 0);
}

TEST(View, VimEditsAFileAndLeavesTheShellScreenAsItWas) {
    testkit::TempDir dir;
    std::string file = dir.WriteFile("main.go", "package main\n\nfunc main() {\n}\n");
    // These vim options start it without user configuration or viminfo, so only the keys below
    // act.
    Term t("/bin/sh", {"-c", "echo before vim; vim -u NONE -N -i NONE main.go; echo after vim $?"},
           40, 10, dir.Path());
    ASSERT_TRUE(t.view);
    ASSERT_TRUE(t.WaitForText("func main() {")) << t.Text();
    // vim runs on the alternate screen; afterwards the shell's screen is back with "before vim" at
    // the top.
    EXPECT_TRUE(t.view->WithScreen([](const Screen& s) { return s.Alternate(); }));
    // Down twice in application cursor mode, then an insert and a save.
    t.view->HandleKey(key(Key::Down));
    t.view->HandleKey(key(Key::Down));
    t.Type("O// hello\033:wq\r");
    ASSERT_TRUE(t.WaitForText("after vim 0")) << t.Text();
    EXPECT_FALSE(t.view->WithScreen([](const Screen& s) { return s.Alternate(); }));
    EXPECT_EQ(t.Draw()[0], "before vim");
    std::ifstream in(file);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}),
              "package main\n\n// hello\nfunc main() {\n}\n");
}

TEST(View, LessFindsTextAndQuits) {
    testkit::TempDir dir;
    std::string text;
    for (int i = 1; i <= 200; ++i) {
        text += "line " + std::to_string(i) + " of the file\n";
    }
    dir.WriteFile("pager.txt", text);
    Term t("/bin/sh", {"-c", "less pager.txt; echo less ended"}, 40, 10, dir.Path());
    ASSERT_TRUE(t.view);
    ASSERT_TRUE(t.WaitForText("line 9 of the file"));
    t.Type("/line 150 \r");
    ASSERT_TRUE(t.WaitFor([&] { return t.Text().starts_with("line 150 of the file"); }))
        << t.Text();
    t.Type("q");
    ASSERT_TRUE(t.WaitForText("less ended"));
}

TEST(View, ResizingTellsTheChild) {
    // read a holds the script until Enter so the resize comes first; stty size prints rows before
    // columns, so 50x12 shows as "12 50".
    Term t("/bin/sh", {"-c", "read a; stty size; read b"}, 40, 10);
    ASSERT_TRUE(t.view);
    // mu_ is free, so SetBounds applies the size at once and the screen already has it.
    t.view->SetBounds(ui::Rect{2, 3, 50, 12});
    EXPECT_EQ(t.view->WithScreen([](const Screen& s) { return s.Size(); }), std::pair(50, 12));
    t.Type("\r");
    ASSERT_TRUE(t.WaitForText("12 50"));
    // A 0x0 rect is clamped to a 1x1 screen.
    t.view->SetBounds(ui::Rect{0, 0, 0, 0});
    EXPECT_EQ(t.view->WithScreen([](const Screen& s) { return s.Size(); }), std::pair(1, 1));
}

TEST(View, PastesAreBracketedOnlyWhenTheProgramAsked) {
    struct Case {
        std::string name, script, paste, bytes;
    };
    std::vector<Case> cases = {
        {"plain", "", "a\nb", "61 0d 62"},
        {"bracketed", "printf '\\033[?2004h';", "a\r\nb",
         "1b 5b 32 30 30 7e 61 0d 62 1b 5b 32 30 31 7e"},
        {"an end marker inside is removed", "printf '\\033[?2004h';", "x\033[201~y",
         "1b 5b 32 30 30 7e 78 79 1b 5b 32 30 31 7e"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each byte in od's output is two hex digits plus a space, except the last: "61 0d 62" has
        // 8 characters, (8 + 1) / 3 = 3, so head reads exactly the pasted bytes.
        size_t n = (c.bytes.size() + 1) / 3;
        // The child stays until the test ends it (its input is never closed): nothing depends
        // on how long the checks take on a loaded machine.
        Term t("/bin/sh",
               {"-c", c.script + "stty raw -echo; echo ready; head -c " + std::to_string(n) +
                          " | od -An -tx1; exec cat >/dev/null"},
               60, 5);
        ASSERT_TRUE(t.view);
        ASSERT_TRUE(t.WaitForText("ready"));
        t.view->Paste(c.paste);
        ASSERT_TRUE(t.WaitForText(c.bytes)) << t.Text();
    }
}

TEST(View, TheUIGoesOnWhileTheReaderHoldsTheScreen) {
    // A reader that lost its processor in the middle of a chunk holds the screen for as long as
    // the scheduler likes: drawing, resizing, keys, pastes, titles and scrolling must not wait
    // for it.
    Term t("/bin/sh",
           {"-c", "printf '\\033]2;shell\\007'; echo first; while read a; do stty size; done"});
    ASSERT_TRUE(t.view);
    ASSERT_TRUE(t.WaitForText("first"));
    ASSERT_TRUE(t.WaitFor([&] { return t.view->Title() == "shell"; }));
    t.Draw();  // the copy drawn while the screen is held

    std::mutex mu;
    std::condition_variable cv;
    bool holding = false, released = false, timedOut = false;
    // Holds mu_ through WithScreen until released is set; timedOut records a 30 s wait, meaning
    // the main thread blocked.
    std::thread holder([&] {
        t.view->WithScreen([&](const Screen&) {
            std::unique_lock lock(mu);
            holding = true;
            cv.notify_all();
            timedOut = !cv.wait_for(lock, std::chrono::seconds(30), [&] { return released; });
        });
    });
    {
        std::unique_lock lock(mu);
        cv.wait(lock, [&] { return holding; });
    }
    // Every call below would stall if it waited for mu_. Draw shows the copy from the earlier
    // frame, so row 0 still reads "first".
    t.view->SetBounds(ui::Rect{0, 0, 30, 8});
    std::vector<std::string> rows = t.Draw();
    EXPECT_EQ(rows[0], "first");
    EXPECT_EQ(t.view->Title(), "shell");
    EXPECT_TRUE(t.view->HandleKey(rune('x')));
    t.view->Paste("pasted");
    t.view->ScrollBy(wheelStep);
    t.view->ScrollToBottom();
    {
        std::lock_guard lock(mu);
        released = true;
    }
    cv.notify_all();
    holder.join();
    EXPECT_FALSE(timedOut) << "the UI thread waited for the screen's holder";
    // The size wanted meanwhile reaches the screen and the child once the holder lets go.
    ASSERT_TRUE(t.WaitFor([&] {
        t.Draw();
        t.Type("\r");
        return t.Text().find("8 30") != std::string::npos;
    })) << t.Text();
    EXPECT_EQ(t.view->WithScreen([](const Screen& s) { return s.Size(); }), std::pair(30, 8));
}

TEST(View, AHundredMegabytesOfOutputFinishWhileTheViewAnswers) {
    // Escape-heavy lines, as a coloured build log: every change of colour is a sequence.
    Term t("/bin/sh",
           {"-c",
            "yes \"$(printf '\\033[1;31merror\\033[0m: \\033[38;5;33mmain.go\\033[39m:12: "
            "\\033[4mundefined\\033[24m \\344\\270\\255')\" | head -c 100000000; echo; echo END OF "
            "CAT"},
           80, 24);
    ASSERT_TRUE(t.view);
    auto start = std::chrono::steady_clock::now();
    int frames = 0;
    // The UI thread keeps drawing and handling keys meanwhile; nothing waits for the output.
    while (!t.view->Exited()) {
        t.Draw();
        t.view->HandleKey(key(Key::PgUp, ModShift));
        t.view->HandleMouse(platform::MouseEvent{1, 1, platform::WheelDown, 0});
        ++frames;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    auto elapsed = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(t.WaitFor([&] { return t.Changes() > 0 && t.Exits() == 1; }));
    EXPECT_GT(frames, 1);
    t.view->ScrollToBottom();
    auto rows = t.Draw();
    // Row 21 holds the line head cut, so row 20 is the last whole copy.
    EXPECT_EQ(rows[22], "END OF CAT");
    EXPECT_EQ(rows[20], "error: main.go:12: undefined \u4e2d");
    EXPECT_EQ(t.Sim().StyleAt(0, 20).Fg, platform::Color::Palette(1));
    // Wake-ups are coalesced: at most one per refresh interval, and a last one.
    EXPECT_LE(t.Changes(), elapsed / refreshInterval + 2);
}

TEST(View, StartFailuresAreReturnedAndCloseEndsTheWholeSession) {
    ViewOptions bad;
    // The shell cannot be found, so New returns the session's error and starts nothing.
    bad.Options.Shell = "no-such-shell-tavrin";
    auto failed = NewView(bad);
    ASSERT_FALSE(failed.has_value());
    EXPECT_NE(failed.error().text.find("not found"), std::string::npos);

    // The background sleep would outlive a plain exit of sh; Close must end the whole session.
    Term t("/bin/sh", {"-c", "sleep 1000 & echo started $!; wait"});
    ASSERT_TRUE(t.view);
    ASSERT_TRUE(t.WaitForText("started "));
    EXPECT_FALSE(t.view->Exited());
    EXPECT_TRUE(t.view->Close().has_value());
    EXPECT_TRUE(t.view->Exited());
    EXPECT_EQ(t.Exits(), 1);
    std::string text = t.Text();
    // The pid starts just past "started ", which is 8 characters long.
    int pid = std::atoi(text.c_str() + text.find("started ") + 8);
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string s(std::istreambuf_iterator<char>(stat), {});
    // Once the session is closed the sleep is gone, leaving no stat to read, or is a zombie, whose
    // state letter follows the closing parenthesis.
    EXPECT_TRUE(s.empty() || s.find(") Z") != std::string::npos) << s;
}

}  // namespace
}  // namespace tavrin::terminal
