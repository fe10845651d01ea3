// Terminal windows of the built editor in a real terminal: tmux runs build/tavrin-go, the test
// opens a shell with F8, types into it and reads the pane.
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "testkit/temp_dir.hpp"
#include "testkit/tmux.hpp"

namespace tavrin {
namespace {

using testkit::ShellQuote;
using testkit::Tmux;

// Whether process `pid` still runs: present in /proc and neither a zombie nor dead.
bool running(pid_t pid) {
    std::ifstream in(fmt::format("/proc/{}/stat", pid));
    std::string stat(std::istreambuf_iterator<char>(in), {});
    size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size()) {
        return false;
    }
    return stat[close + 2] != 'Z' && stat[close + 2] != 'X';
}

// The editor in a 100×30 pane; its terminals run bash without the system's rc files and with a
// plain prompt. The exit status lands in <dir>/status.
struct Editor {
    testkit::TempDir dir;
    std::unique_ptr<Tmux> tmux;

    Editor() {
        std::string shell =
            dir.WriteFile("bin/bash", "#!/bin/sh\nexec /bin/bash --norc --noprofile\n");
        ::chmod(shell.c_str(), 0700);
        std::string cmd =
            fmt::format("SHELL={} HOME={} PS1='$ ' {} -no-lsp; echo $? > status", ShellQuote(shell),
                        ShellQuote(dir.Path()), ShellQuote(TAVRIN_EDITOR_BINARY));
        tmux = std::make_unique<Tmux>(100, 30, cmd, dir.Path());
    }
    bool waitExit() {
        return Tmux::Eventually([&] { return !dir.ReadFile("status").empty(); });
    }
    // The pane's rows with the window frame taken off and trailing blanks trimmed.
    std::vector<std::string> lines() {
        std::vector<std::string> out;
        for (std::string r : tmux->Capture()) {
            // The windows' frames and the scroll bar arrows of the window below.
            for (std::string_view frame : {"║", "│", "◄", "►", "▲", "▼"}) {
                for (size_t at; (at = r.find(frame)) != std::string::npos;) {
                    r.replace(at, frame.size(), " ");
                }
            }
            size_t first = r.find_first_not_of(' ');
            size_t last = r.find_last_not_of(" ░");
            out.push_back(first == std::string::npos || last < first
                              ? std::string()
                              : r.substr(first, last - first + 1));
        }
        return out;
    }
    bool hasLine(const std::string& line) {
        for (const std::string& l : lines()) {
            if (l == line) {
                return true;
            }
        }
        return false;
    }
    bool waitLine(const std::string& line) {
        return Tmux::Eventually([&] { return hasLine(line); });
    }
    // Waits for a line `first` with a line `then` somewhere below it.
    bool waitLines(const std::string& first, const std::string& then) {
        return Tmux::Eventually([&] {
            std::vector<std::string> ls = lines();
            auto at = std::find(ls.begin(), ls.end(), first);
            return at != ls.end() && std::find(at, ls.end(), then) != ls.end();
        });
    }
    // A number the shell prints after `tag=`, read off the pane.
    pid_t echoed(const std::string& tag, const std::string& expr) {
        tmux->SendText(fmt::format("echo {}=$(({}))", tag, expr));
        tmux->SendKeys({"Enter"});
        pid_t value = 0;
        Tmux::Eventually([&] {
            for (const std::string& l : lines()) {
                if (l.starts_with(tag + "=") &&
                    std::from_chars(l.data() + tag.size() + 1, l.data() + l.size(), value).ec ==
                        std::errc()) {
                    return true;
                }
            }
            return false;
        });
        return value;
    }
    // Scrolls the window under the cell (x, y) with the wheel: tmux passes on mouse input only
    // from a real client, so the report goes in raw.
    void wheelUp(int x, int y) {
        std::string seq = fmt::format("\x1b[<64;{};{}M", x + 1, y + 1);
        std::vector<std::string> args = {"send-keys", "-t", "t", "-H"};
        for (unsigned char c : seq) {
            args.push_back(fmt::format("{:02x}", c));
        }
        tmux->Run(args);
    }
};

#define REQUIRE_TMUX()                           \
    if (!Tmux::Available()) {                    \
        GTEST_SKIP() << "tmux is not installed"; \
    }

TEST(TerminalEndToEnd, RunScrollBackResizeAndExit) {
    REQUIRE_TMUX();
    Editor e;
    Tmux& t = *e.tmux;
    ASSERT_TRUE(t.WaitForText("Alt-X Exit")) << t.Screen();
    t.SendKeys({"F8"});
    ASSERT_TRUE(e.waitLine("$")) << t.Screen();
    // Over the untitled window the editor starts with, titled after the shell.
    EXPECT_NE(t.Screen().find(" bash "), std::string::npos) << t.Screen();

    t.SendText("seq 1 200");
    t.SendKeys({"Enter"});
    // The prompt too: output arriving after the wheel would snap the display back.
    ASSERT_TRUE(e.waitLines("200", "$")) << t.Screen();
    EXPECT_FALSE(e.hasLine("150"));
    // Ten notches of three rows each bring row 150 back, and 200 out of sight.
    for (int i = 0; i < 10; ++i) {
        e.wheelUp(20, 10);
    }
    ASSERT_TRUE(e.waitLine("150")) << t.Screen();
    EXPECT_FALSE(e.hasLine("200")) << t.Screen();

    // The shell learns the window's new size: the desktop's 80×22, less the second window's
    // offset of two and its frame. A key first brings the live screen back.
    t.Resize(80, 24);
    t.SendText("stty size");
    t.SendKeys({"Enter"});
    EXPECT_TRUE(e.waitLine("18 74")) << t.Screen();

    t.SendText("exit");
    t.SendKeys({"Enter"});
    EXPECT_TRUE(Tmux::Eventually([&] { return t.Screen().find("bash") == std::string::npos; }))
        << t.Screen();
    // The editor goes on without it.
    t.SendKeys({"M-x"});
    ASSERT_TRUE(e.waitExit()) << t.Screen();
    EXPECT_EQ(e.dir.ReadFile("status"), "0\n");
}

TEST(TerminalEndToEnd, QuittingWithAShellRunningLeavesNoProcessBehind) {
    REQUIRE_TMUX();
    Editor e;
    Tmux& t = *e.tmux;
    ASSERT_TRUE(t.WaitForText("Alt-X Exit")) << t.Screen();
    t.SendKeys({"F8"});
    ASSERT_TRUE(e.waitLine("$")) << t.Screen();
    pid_t shell = e.echoed("SHELL", "$$");
    t.SendText("sleep 1000 &");
    t.SendKeys({"Enter"});
    pid_t job = e.echoed("JOB", "$!");
    ASSERT_GT(shell, 0) << t.Screen();
    ASSERT_GT(job, 0) << t.Screen();
    ASSERT_TRUE(running(shell) && running(job));

    t.SendKeys({"M-x"});
    ASSERT_TRUE(e.waitExit()) << t.Screen();
    EXPECT_EQ(e.dir.ReadFile("status"), "0\n");
    EXPECT_FALSE(running(shell));
    EXPECT_FALSE(running(job));
}

}  // namespace
}  // namespace tavrin
