// End-to-end tests of the terminal screen in a real terminal: tmux runs the probe program
// (probe/screen_probe.cpp), which logs every event it gets to a file. Keys are typed with
// `send-keys`, so they arrive in the encodings tmux gives them; mouse reports are typed as raw SGR
// bytes with `send-keys -H` because tmux only forwards mouse events that come from a real client;
// the paste comes from a tmux buffer with `paste-buffer -p`. What the probe drew is read back with
// `capture-pane`, and the terminal's modes and settings after the probe ends with `display` and
// `stty -g`.

#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "platform/process.hpp"
#include "testkit/temp_dir.hpp"
#include "testkit/tmux.hpp"

namespace tavrin::platform {
namespace {

bool eventually(const std::function<bool()>& done) { return testkit::Tmux::Eventually(done); }

std::vector<std::string> lines(const std::string& s) {
    std::vector<std::string> out;
    std::istringstream in(s);
    for (std::string l; std::getline(in, l);) {
        out.push_back(l);
    }
    return out;
}

// The probe in an 80x24 pane of a private tmux server, inside a shell that records the terminal
// settings before and after it and its exit status.
class ProbeInTmux {
public:
    ProbeInTmux()
        : tmux_(80, 24,
                fmt::format("unset COLORTERM; stty -g > {0}/before; "
                            "TERM=xterm-256color {1} {0}/events; echo $? > {0}/status.tmp; "
                            "stty -g > {0}/after; mv {0}/status.tmp {0}/status",
                            testkit::ShellQuote(dir_.Path()),
                            testkit::ShellQuote(TAVRIN_SCREEN_PROBE))) {
        started_ = tmux_.Started();
        if (started_) {
            Tmux({"set-option", "-g", "set-clipboard", "on"});
            started_ = eventually([&] { return dir_.ReadFile("events").starts_with("ready "); });
            Events();
        }
    }

    bool Started() const { return started_; }

    // Runs a tmux command on this server; its standard output, or nothing when it failed.
    std::optional<std::string> Tmux(std::vector<std::string> args) {
        return tmux_.Run(std::move(args));
    }
    void Keys(std::vector<std::string> keys) { tmux_.SendKeys(std::move(keys)); }
    std::string Display(std::string_view format) { return tmux_.Display(std::string(format)); }
    std::vector<std::string> Screen(bool styles = false) { return tmux_.Capture(styles); }

    // The events logged after the ready line.
    std::vector<std::string> Events() {
        auto all = lines(dir_.ReadFile("events"));
        if (!all.empty()) {
            pid_ = std::atoi(all.front().c_str() + 6);
            all.erase(all.begin());
        }
        return all;
    }

    bool WaitForEvent(std::string_view line) {
        return eventually([&] {
            auto e = Events();
            return std::find(e.begin(), e.end(), line) != e.end();
        });
    }

    // Waits for the probe to end; its exit status as the shell reports it.
    std::string WaitForExit() {
        eventually([&] { return !dir_.ReadFile("status").empty(); });
        auto l = lines(dir_.ReadFile("status"));
        return l.empty() ? "" : l.front();
    }

    std::string SettingsBefore() const { return dir_.ReadFile("before"); }
    std::string SettingsAfter() const { return dir_.ReadFile("after"); }
    int Pid() const { return pid_; }

private:
    testkit::TempDir dir_;  // the shell's files; before tmux_, which writes into it
    testkit::Tmux tmux_;
    bool started_ = false;
    int pid_ = 0;
};

#define START_PROBE(p)                           \
    if (!testkit::Tmux::Available()) {           \
        GTEST_SKIP() << "tmux is not installed"; \
    }                                            \
    ProbeInTmux p;                               \
    ASSERT_TRUE(p.Started()) << "the probe did not start"

TEST(TerminalScreenE2E, KeysMouseAndPasteArriveAsEvents) {
    START_PROBE(probe);
    probe.Keys({"Up", "C-Left", "S-F5", "M-x", "F12", "C-Home", "S-Right", "BTab", "DC", "PPage",
                "C-a", "BSpace", "Enter"});
    probe.Keys({"-l", "é"});
    ASSERT_TRUE(probe.WaitForEvent("key é"));
    probe.Keys({"Escape"});
    ASSERT_TRUE(probe.WaitForEvent("key Esc"));
    // Press, drag, release and wheel, as a terminal reports them in SGR mode.
    probe.Keys({"-H", "1b", "5b", "3c", "30", "3b", "35", "3b", "33", "4d"});
    probe.Keys({"-l", "\x1b[<32;7;3M\x1b[<0;7;3m\x1b[<65;10;4M"});
    probe.Tmux({"set-buffer", "-b", "p", "hi\nyo"});
    probe.Tmux({"paste-buffer", "-p", "-b", "p", "-t", "t"});
    ASSERT_TRUE(probe.WaitForEvent("paste end"));
    std::vector<std::string> want{
        "key Up",        "key Ctrl+Left",   "key Shift+F5",  "key Alt+x",      "key F12",
        "key Ctrl+Home", "key Shift+Right", "key Backtab",   "key Delete",     "key PgUp",
        "key Ctrl+A",    "key Backspace",   "key Enter",     "key é",          "key Esc",
        "mouse 4 2 1 0", "mouse 6 2 1 0",   "mouse 6 2 0 0", "mouse 9 3 16 0", "paste start",
        "key h",         "key i",           "key Enter",     "key y",          "key o",
        "paste end",
    };
    EXPECT_EQ(probe.Events(), want);
}

TEST(TerminalScreenE2E, DrawsCellsAndGivesTheTerminalBackOnExit) {
    START_PROBE(probe);
    EXPECT_EQ(probe.Display("#{alternate_on} #{mouse_any_flag} #{mouse_sgr_flag} #{cursor_flag} "
                            "#{cursor_x} #{cursor_y}"),
              "1 1 1 1 2 4");
    auto rows = probe.Screen();
    ASSERT_EQ(rows.size(), 24u);
    EXPECT_EQ(rows[0], "probe ready");
    EXPECT_EQ(rows[1], "BOLD RGB ─");
    EXPECT_EQ(rows[2], "size 80x24");
    EXPECT_EQ(rows[23], std::string(79, ' ') + "#");
    auto styled = probe.Screen(true);
    ASSERT_GE(styled.size(), 2u);
    EXPECT_NE(styled[1].find("1m"), std::string::npos) << styled[1];
    EXPECT_NE(styled[1].find("38;5;196m"), std::string::npos) << styled[1];
    EXPECT_NE(styled[1].find("38;5;46"), std::string::npos) << styled[1];
    EXPECT_NE(styled[1].find("48;5;19m"), std::string::npos) << styled[1];

    probe.Keys({"c"});
    EXPECT_TRUE(eventually([&] { return probe.Tmux({"show-buffer"}) == "probe-clip"; }));

    probe.Tmux({"resize-window", "-t", "t", "-x", "100", "-y", "30"});
    ASSERT_TRUE(probe.WaitForEvent("resize 100 30"));
    EXPECT_TRUE(eventually([&] {
        auto r = probe.Screen();
        return r.size() == 30 && r[2] == "size 100x30" && r[29] == std::string(99, ' ') + "#";
    }));

    probe.Keys({"q"});
    EXPECT_EQ(probe.WaitForExit(), "0");
    EXPECT_EQ(probe.SettingsAfter(), probe.SettingsBefore());
    EXPECT_EQ(probe.Display("#{alternate_on} #{mouse_any_flag} #{mouse_sgr_flag} #{cursor_flag}"),
              "0 0 0 1");
}

TEST(TerminalScreenE2E, FailsClearlyWithoutAControllingTerminal) {
    auto setsid = LookPath("setsid");
    if (!setsid) {
        GTEST_SKIP() << "setsid is not installed";
    }
    testkit::TempDir dir;
    auto r = RunCaptured(Command{*setsid, {"-w", TAVRIN_SCREEN_PROBE, dir.Join("events")}, {}, ""});
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->Status.Code, 1);
    EXPECT_EQ(r->Stderr, "probe: opening the terminal: open /dev/tty: no such device or address\n");
}

// A terminating signal and a crash both give the terminal back, and the process still ends by
// that signal.
TEST(TerminalScreenE2E, GivesTheTerminalBackWhenKilledOrCrashing) {
    struct Case {
        std::string_view name;
        std::function<void(ProbeInTmux&)> end;
        std::vector<std::string> statuses;  // 128 + signal; a sanitizer may report an abort first
    };
    const Case cases[] = {
        {"SIGTERM", [](ProbeInTmux& p) { ::kill(p.Pid(), SIGTERM); }, {"143"}},
        {"SIGHUP", [](ProbeInTmux& p) { ::kill(p.Pid(), SIGHUP); }, {"129"}},
        {"abort", [](ProbeInTmux& p) { p.Keys({"a"}); }, {"134", "1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        START_PROBE(probe);
        probe.Keys({"x"});
        ASSERT_TRUE(probe.WaitForEvent("key x"));  // the probe is in its loop
        ASSERT_GT(probe.Pid(), 0);
        c.end(probe);
        std::string status = probe.WaitForExit();
        EXPECT_NE(std::find(c.statuses.begin(), c.statuses.end(), status), c.statuses.end())
            << status;
        EXPECT_EQ(probe.SettingsAfter(), probe.SettingsBefore());
        EXPECT_EQ(
            probe.Display("#{alternate_on} #{mouse_any_flag} #{mouse_sgr_flag} #{cursor_flag}"),
            "0 0 0 1");
    }
}

}  // namespace
}  // namespace tavrin::platform
