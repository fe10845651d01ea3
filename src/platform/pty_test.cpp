/*
 * Tests PtySession end to end by starting real shells on a pseudo-terminal and checking what they
 * print. Helpers read output either until it ends (ReadAll, which expects the end to come as
 * ErrPtyClosed) or until a marker appears (ReadUntil). Other helpers start /bin/sh -c with given
 * options (StartSh) and inspect /proc to count this process's descriptors and to tell whether a
 * process still runs. Each test starts its own session; some let the child exit and read to the
 * end, others call Close and then check that reaping, killing and waking happened.
 */
#include "platform/pty.hpp"

#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/process.hpp"
#include "testkit/scoped_env.hpp"
#include "testkit/temp_dir.hpp"

namespace tavrin::platform {
namespace {

// Everything the child writes until its output ends.
std::string ReadAll(PtySession& s) {
    std::string out;
    char buf[4096];
    for (;;) {
        // The array converts to the span, so each call asks for at most 4096 bytes.
        auto n = s.Read(buf);
        if (!n) {
            // Any error other than the end of output fails the test, but what was read so far is
            // still returned.
            EXPECT_TRUE(Is(n.error(), ErrPtyClosed)) << n.error().text;
            return out;
        }
        out.append(buf, *n);
    }
}

// Reads until the output holds `text`; what was read, or everything up to the end.
std::string ReadUntil(PtySession& s, std::string_view text) {
    std::string out;
    char buf[4096];
    while (out.find(text) == std::string::npos) {
        auto n = s.Read(buf);
        // Any failure, the end of output included, stops the loop, so the result may lack `text`;
        // callers check with find.
        if (!n) {
            break;
        }
        out.append(buf, *n);
    }
    return out;
}

PtyOptions Options(std::string shell, std::vector<std::string> args = {}) {
    PtyOptions o;
    o.Shell = std::move(shell);
    o.Args = std::move(args);
    return o;
}

// Forces /bin/sh -c `script` over whatever Shell and Args `o` holds, keeping its Dir, size and
// Env. A failed start is reported as a test failure and yields nullptr, so callers ASSERT_TRUE on
// the result.
std::unique_ptr<PtySession> StartSh(const std::string& script, PtyOptions o = {}) {
    o.Shell = "/bin/sh";
    o.Args = {"-c", script};
    auto s = PtySession::Start(o);
    EXPECT_TRUE(s.has_value()) << (s ? "" : s.error().text);
    return s ? std::move(*s) : nullptr;
}

int OpenDescriptors() {
    int n = 0;
    DIR* d = ::opendir("/proc/self/fd");
    // Skips '.' and '..'; the descriptor opendir itself holds is counted too, once on every call,
    // so counts taken before and after stay comparable.
    while (dirent* e = ::readdir(d)) {
        n += e->d_name[0] != '.';
    }
    ::closedir(d);
    return n;
}

// Whether `pid` is still a live process (a zombie waiting for its parent counts as ended).
bool Running(pid_t pid) {
    // The stat line holds the pid, the command in parentheses, then a space and the state letter;
    // the command may contain ')', so the last one is searched. A missing file gives an empty
    // string and so false.
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat(std::istreambuf_iterator<char>(in), {});
    size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

TEST(Pty, ChildLeadsASessionOnItsTerminalWithTermReplaced) {
    testkit::TempDir dir;
    testkit::ScopedEnv env;
    // TERM starts as something else, so seeing xterm-256color proves the replacement; COLORTERM
    // checks that other variables pass through unchanged.
    env.Set("TERM", "dumb");
    env.Set("COLORTERM", "truecolor");
    auto s = StartSh(
        "echo \"term=$TERM color=$COLORTERM terms=$(env | grep -c '^TERM=')\"; "
        "[ -t 0 ] && [ -t 1 ] && [ -t 2 ] && echo streams-are-ttys; "
        "exec 3</dev/tty && echo has-ctty; "
        "[ \"$(ps -o sid= -p $$ | tr -d ' ')\" = $$ ] && echo session-leader; "
        "stty size; pwd",
        [&] {
            PtyOptions o;
            o.Dir = dir.Path();
            o.Width = 100;
            o.Height = 30;
            return o;
        }());
    ASSERT_TRUE(s);
    EXPECT_EQ(s->Command(), "sh");
    std::string out = ReadAll(*s);
    // terms=1 shows TERM was replaced rather than added beside the inherited entry.
    EXPECT_NE(out.find("term=xterm-256color color=truecolor terms=1"), std::string::npos) << out;
    EXPECT_NE(out.find("streams-are-ttys"), std::string::npos) << out;
    EXPECT_NE(out.find("has-ctty"), std::string::npos) << out;
    EXPECT_NE(out.find("session-leader"), std::string::npos) << out;
    // stty size prints rows then columns, so Width 100 and Height 30 appear as "30 100".
    EXPECT_NE(out.find("30 100"), std::string::npos) << out;
    EXPECT_NE(out.find(dir.Path()), std::string::npos) << out;
    EXPECT_TRUE(s->Close().has_value());
}

TEST(Pty, GivenEnvironmentIsUsedAsIs) {
    PtyOptions o;
    // The list replaces the whole environment, so HOME is empty in the child, yet TERM is still
    // replaced.
    o.Env = std::vector<std::string>{"ONLY=1", "TERM=vt100"};
    auto s = StartSh("echo \"[$HOME][$TERM][$ONLY]\"", o);
    ASSERT_TRUE(s);
    EXPECT_NE(ReadAll(*s).find("[][xterm-256color][1]"), std::string::npos);
}

TEST(Pty, ShellComesFromTheOptionsThenShellThenBinSh) {
    testkit::ScopedEnv env;
    // An empty SHELL falls back to /bin/sh like an unset one; Command is the base name, so
    // /bin/bash gives "bash".
    for (const char* shell : {"", "/bin/bash"}) {
        SCOPED_TRACE(shell);
        env.Set("SHELL", shell);
        auto s = PtySession::Start(Options("", {"-c", "echo ran"}));
        ASSERT_TRUE(s.has_value()) << s.error().text;
        EXPECT_EQ((*s)->Command(), *shell ? "bash" : "sh");
        EXPECT_NE(ReadAll(**s).find("ran"), std::string::npos);
    }
    env.Unset("SHELL");
    auto s = PtySession::Start(Options("", {"-c", "true"}));
    ASSERT_TRUE(s.has_value()) << s.error().text;
    EXPECT_EQ((*s)->Command(), "sh");
}

TEST(Pty, FailedStartsLeaveNothingOpen) {
    int before = OpenDescriptors();
    // A name without a slash is looked up in PATH, and a missing program fails with
    // ErrNotFoundInPath.
    auto missing = PtySession::Start(Options("no-such-shell-tavrin"));
    ASSERT_FALSE(missing.has_value());
    EXPECT_TRUE(Is(missing.error(), ErrNotFoundInPath)) << missing.error().text;
    PtyOptions inBadDir = Options("/bin/sh");
    inBadDir.Dir = "/nonexistent/dir";
    auto badDir = PtySession::Start(inBadDir);
    ASSERT_FALSE(badDir.has_value());
    // A bad working directory fails Start itself, with the errno text, rather than a running
    // child.
    EXPECT_EQ(badDir.error().text, "starting /bin/sh: no such file or directory");
    EXPECT_EQ(OpenDescriptors(), before);
}

TEST(Pty, ResizeReachesTheChildAndIsAtLeastOneByOne) {
    // Each read waits for a line, so every "\r" written decides when the child reports its size,
    // after the Resize before it.
    auto s = StartSh("read a; stty size; read b; stty size");
    ASSERT_TRUE(s);
    ASSERT_TRUE(s->Resize(120, 40).has_value());
    ASSERT_TRUE(s->Write("\r").has_value());
    EXPECT_NE(ReadUntil(*s, "40 120").find("40 120"), std::string::npos);
    // 0 by 0 is raised to 1 by 1 rather than refused.
    ASSERT_TRUE(s->Resize(0, 0).has_value());
    ASSERT_TRUE(s->Write("\r").has_value());
    EXPECT_NE(ReadAll(*s).find("1 1"), std::string::npos);
}

TEST(Pty, CloseAfterTheChildEndedReapsItAndASecondCloseFails) {
    auto s = StartSh("exit 3");
    ASSERT_TRUE(s);
    // Reading to the end lets the child exit first, so Close has to reap a child that has already
    // ended.
    ReadAll(*s);
    pid_t pid = s->Pid();
    auto first = s->Close();
    EXPECT_TRUE(first.has_value()) << first.error().text;
    // Reaped: the child is no longer ours to wait for.
    EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
    auto second = s->Close();
    ASSERT_FALSE(second.has_value());
    EXPECT_TRUE(Is(second.error(), ErrPtyClosed));
    // After Close, Write and Read fail as well.
    EXPECT_FALSE(s->Write("x").has_value());
    char buf[8];
    EXPECT_FALSE(s->Read(buf).has_value());
}

TEST(Pty, CloseEndsEveryProcessOfTheSessionAndWakesTheReader) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
    };
    // A script's background children share its process group; an interactive shell's jobs get
    // groups of their own.
    std::vector<Case> cases = {
        {"script", {"-c", "sleep 1000 & echo bg=$!; sleep 1000 & echo bg=$!; wait"}},
        {"interactive bash",
         {"--norc", "--noprofile", "-i", "-c",
          "set -m; sleep 1000 & echo bg=$!; (sleep 1000; true) & echo bg=$!; wait"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto started = PtySession::Start(Options("/bin/bash", c.args));
        ASSERT_TRUE(started.has_value()) << started.error().text;
        PtySession& s = **started;
        // Both process ids, each printed in full (a line end after it).
        std::string out;
        char buf[256];
        // True once two bg= markers are present and a line end follows the second, so the second
        // pid is complete before it is parsed.
        auto both = [&] {
            size_t first = out.find("bg=");
            size_t second = first == std::string::npos ? first : out.find("bg=", first + 1);
            return second != std::string::npos && out.find('\n', second) != std::string::npos;
        };
        while (!both()) {
            auto n = s.Read(buf);
            ASSERT_TRUE(n.has_value()) << out;
            out.append(buf, *n);
        }
        std::vector<pid_t> pids{s.Pid()};
        for (size_t at = out.find("bg="); at != std::string::npos; at = out.find("bg=", at + 1)) {
            // atoi stops at the first non-digit, so it reads just the pid after "bg=".
            pids.push_back(std::atoi(out.c_str() + at + 3));
        }
        // The session leader plus the two background processes.
        ASSERT_EQ(pids.size(), 3u) << out;

        // A reader blocked in Read is woken by Close.
        std::thread reader([&] {
            char rest[256];
            while (s.Read(rest).has_value()) {
            }
        });
        // Gives the reader time to block in Read, so it is Close that has to end its wait.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_TRUE(s.Close().has_value());
        reader.join();
        // Running counts zombies as ended, so this checks that each process was killed.
        for (pid_t pid : pids) {
            EXPECT_FALSE(Running(pid)) << pid;
        }
    }
}

TEST(Pty, WritesNeverBlockOnAChildThatDoesNotRead) {
    auto s = StartSh("sleep 1000");
    ASSERT_TRUE(s);
    // Far more than the terminal's input buffer: kept for later instead of blocking.
    std::string big(256 * 1024, 'x');
    EXPECT_TRUE(s->Write(big).has_value());
    EXPECT_TRUE(s->Write(big).has_value());
    auto tooMuch = s->Write(std::string(MaxPendingInput, 'y'));
    EXPECT_FALSE(tooMuch.has_value());
    EXPECT_TRUE(s->Close().has_value());
}

TEST(Pty, PendingInputReachesAChildThatReadsLater) {
    // Raw mode stops line editing from acting on the 200000 bytes, and -echo keeps them out of the
    // output, so the count from wc is what comes back.
    auto s = StartSh("stty raw -echo; echo ready; head -c 200000 | wc -c");
    ASSERT_TRUE(s);
    // Waits for "ready", so the bytes arrive only after stty has taken effect.
    ReadUntil(*s, "ready");
    ASSERT_TRUE(s->Write(std::string(200000, 'z')).has_value());
    // The reader's loop sends what waits as the child takes it.
    EXPECT_NE(ReadAll(*s).find("200000"), std::string::npos);
}

}  // namespace
}  // namespace tavrin::platform
