#include "platform/terminal_screen.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/terminal_guard.hpp"

namespace tavrin::platform {
namespace {

using namespace std::chrono_literals;

// A pseudo-terminal standing in for the user's terminal: the screen opens the slave, the test
// reads what it sends and types on the master.
class Pty {
public:
    Pty() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        EXPECT_GE(master_, 0);
        EXPECT_EQ(::grantpt(master_), 0);
        EXPECT_EQ(::unlockpt(master_), 0);
        path_ = ::ptsname(master_);
        SetSize(80, 24);
    }
    ~Pty() { CloseMaster(); }

    const std::string& Path() const { return path_; }

    void SetSize(int w, int h) {
        winsize ws{};
        ws.ws_col = static_cast<unsigned short>(w);
        ws.ws_row = static_cast<unsigned short>(h);
        ::ioctl(master_, TIOCSWINSZ, &ws);
    }

    void Type(std::string_view bytes) {
        ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    // Reads what the screen sent until `want` shows up or 5 seconds pass; returns everything read.
    std::string ReadUntil(std::string_view want) {
        auto deadline = std::chrono::steady_clock::now() + 5s;
        while (received_.find(want) == std::string::npos &&
               std::chrono::steady_clock::now() < deadline) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, 50) == 1) {
                char buf[4096];
                ssize_t n = ::read(master_, buf, sizeof buf);
                if (n <= 0) {
                    break;
                }
                received_.append(buf, static_cast<size_t>(n));
            }
        }
        return std::exchange(received_, {});
    }

    termios Settings() const {
        int fd = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios t{};
        ::tcgetattr(fd, &t);
        ::close(fd);
        return t;
    }

    void CloseMaster() {
        if (master_ >= 0) {
            ::close(master_);
            master_ = -1;
        }
    }

private:
    int master_ = -1;
    std::string path_;
    std::string received_;
};

std::unique_ptr<TerminalScreen> openScreen(const Pty& pty) {
    TerminalOptions o;
    o.TtyPath = pty.Path();
    o.Colors = ColorMode::Palette256;
    auto s = TerminalScreen::Open(o);
    EXPECT_TRUE(s.has_value()) << (s ? "" : s.error().text);
    return s ? std::move(*s) : nullptr;
}

bool sameSettings(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag;
}

TEST(TerminalScreen, OpenFailsWithoutATerminal) {
    auto notTty = TerminalScreen::Open(TerminalOptions{.TtyPath = "/dev/null"});
    ASSERT_FALSE(notTty.has_value());
    EXPECT_EQ(notTty.error().text, "/dev/null is not a terminal");
    auto missing = TerminalScreen::Open(TerminalOptions{.TtyPath = "/nonexistent/tty"});
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().text, "open /nonexistent/tty: no such file or directory");
}

TEST(TerminalScreen, TakesOverTheTerminalAndGivesItBack) {
    Pty pty;
    termios before = pty.Settings();
    auto screen = openScreen(pty);
    ASSERT_TRUE(screen);
    ASSERT_TRUE(screen->Init().has_value());
    termios raw = pty.Settings();
    EXPECT_FALSE(raw.c_lflag & (ICANON | ECHO | ISIG));
    EXPECT_NE(pty.ReadUntil("\x1b[?25l").find("\x1b[?1049h"), std::string::npos);
    EXPECT_EQ(screen->Width(), 80);
    EXPECT_EQ(screen->Height(), 24);

    screen->EnableMouse();
    screen->EnablePaste();
    EXPECT_EQ(pty.ReadUntil("\x1b[?2004h"),
              "\x1b[?1000h\x1b[?1002h\x1b[?1003h\x1b[?1006h\x1b[?2004h");

    screen->SetCell(3, 1, U'Z', Style{});
    EXPECT_EQ(screen->GetCell(3, 1).Rune, U'Z');
    screen->Show();
    EXPECT_NE(pty.ReadUntil("Z").find("Z"), std::string::npos);
    screen->Show();  // nothing changed: nothing may come before the marker
    screen->SetClipboard("hi");
    EXPECT_EQ(pty.ReadUntil("\x07"), "\x1b]52;c;aGk=\x07");

    screen->SetCursorStyle(CursorShape::SteadyBlock, Color::Default());
    screen->Show();
    EXPECT_NE(pty.ReadUntil("\x1b[2 q").find("\x1b[2 q"), std::string::npos);

    screen->Fini();
    EXPECT_EQ(pty.ReadUntil("\x1b[?1049l"), terminal_guard::RestoreBytes);
    EXPECT_TRUE(sameSettings(pty.Settings(), before));
    EXPECT_FALSE(screen->PollEvent().has_value());
    screen->Fini();  // twice is harmless

    // Taken over again, the screen repaints and sets up the cursor again, modes included.
    ASSERT_TRUE(screen->Init().has_value());
    screen->Show();
    std::string again = pty.ReadUntil("\x1b[2 q");
    EXPECT_NE(again.find("\x1b[?1006h"), std::string::npos);
    EXPECT_NE(again.find("Z"), std::string::npos);
    EXPECT_NE(again.find("\x1b[2 q"), std::string::npos);
    screen->Fini();
}

TEST(TerminalScreen, DeliversKeysInterruptsAndResizes) {
    Pty pty;
    auto screen = openScreen(pty);
    ASSERT_TRUE(screen);
    ASSERT_TRUE(screen->Init().has_value());

    pty.Type("\x1b[1;5A");
    EXPECT_EQ(screen->PollEvent(), Event(KeyEvent{Key::Up, 0, ModCtrl}));

    // A lone Escape arrives once the timeout has passed, without any further input.
    pty.Type("\x1b");
    EXPECT_EQ(screen->PollEvent(), Event(KeyEvent{Key::Esc, 0, ModNone}));

    // Posts from another thread wake the waiting reader; each post is one event.
    std::jthread poster([&] {
        std::this_thread::sleep_for(20ms);
        for (int i = 0; i < 3; ++i) {
            screen->PostInterrupt();
        }
    });
    for (int i = 0; i < 3; ++i) {
        auto e = screen->PollEvent();
        ASSERT_TRUE(e.has_value());
        EXPECT_TRUE(std::holds_alternative<InterruptEvent>(*e));
    }
    poster.join();

    pty.SetSize(100, 30);
    ::raise(SIGWINCH);  // the kernel signals only the terminal's own session
    EXPECT_EQ(screen->PollEvent(), Event(ResizeEvent{100, 30}));
    EXPECT_EQ(screen->Width(), 100);
    EXPECT_EQ(screen->Height(), 30);
    screen->Fini();
}

TEST(TerminalScreen, HungUpTerminalEndsTheEvents) {
    Pty pty;
    auto screen = openScreen(pty);
    ASSERT_TRUE(screen);
    ASSERT_TRUE(screen->Init().has_value());
    pty.CloseMaster();
    EXPECT_FALSE(screen->PollEvent().has_value());
}

TEST(TerminalScreen, EndOfTheSessionArrivesAsAnEventWhenAsked) {
    Pty pty;
    auto screen = openScreen(pty);
    ASSERT_TRUE(screen);
    ASSERT_TRUE(screen->Init().has_value());
    screen->DeliverEndSignals();

    // A SIGTERM comes after the keys already typed, once; the process lives on.
    pty.Type("a");
    EXPECT_EQ(screen->PollEvent(), Event(KeyEvent{Key::Rune, U'a', ModNone}));
    ::raise(SIGTERM);
    EXPECT_EQ(screen->PollEvent(), Event(EndEvent{SIGTERM}));
    pty.Type("b");
    EXPECT_EQ(screen->PollEvent(), Event(KeyEvent{Key::Rune, U'b', ModNone}));

    // A second one before the program is done ends the process, and the terminal is given back.
    EXPECT_EXIT(
        {
            ::raise(SIGHUP);
            std::_Exit(0);
        },
        ::testing::KilledBySignal(SIGHUP), "");

    // Given back and taken over again, the routing starts afresh; a hang-up is an end too.
    screen->Fini();
    ASSERT_TRUE(screen->Init().has_value());
    ::raise(SIGHUP);
    EXPECT_EQ(screen->PollEvent(), Event(EndEvent{SIGHUP}));
    screen->Fini();

    Pty other;
    auto gone = openScreen(other);
    ASSERT_TRUE(gone);
    ASSERT_TRUE(gone->Init().has_value());
    gone->DeliverEndSignals();
    other.CloseMaster();
    EXPECT_EQ(gone->PollEvent(), Event(EndEvent{0}));
    EXPECT_FALSE(gone->PollEvent().has_value());
}

TEST(TerminalScreen, OneScreenAtATime) {
    Pty a, b;
    auto first = openScreen(a);
    auto second = openScreen(b);
    ASSERT_TRUE(first && second);
    ASSERT_TRUE(first->Init().has_value());
    auto refused = second->Init();
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().text, "another terminal screen is already in use");
    first->Fini();
    EXPECT_TRUE(second->Init().has_value());
}

}  // namespace
}  // namespace tavrin::platform
