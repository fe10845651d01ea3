// The built editor next to `vim -u NONE`, each run as the only program of a private tmux pane of
// 120×40, on Go files of 1, 10 and 100 MB. For each it measures
//   - start: from spawning the program until a known line of the file is on the pane;
//   - peak memory: VmHWM of the program just before it is stopped;
//   - typing: from sending 500 characters (ten lines) in one go until the last line is shown,
//     and the processor time the program spent on them, which stays put on a busy machine.
// Then cases that scale with a file's shape rather than its size:
//   - a long line: 200 characters typed at the start of a JavaScript file of one 10 MB line, and
//     200 typed at its end once the editor has gone there and settled;
//   - a far jump: the end of the 100 MB Go file (Ctrl-End, vim's G), from the key until the
//     file's last line is shown, sent as typing is, once the first screen has settled.
// The pane is polled through a tmux control-mode client, which answers a capture in well under a
// millisecond (a tmux process per poll would take several); each figure is the median of several
// runs. Arguments: the sizes in MB (default 1 10 100); TAVRIN_BENCH_RUNS sets
// the runs per figure (default 3), TAVRIN_EDITOR the editor binary, TAVRIN_BENCH_ONLY the name of
// the one editor to run (tavrin-go or vim) while working on the other's figures.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "common/go_text.hpp"
#include "common/tmux_control.hpp"
#include "testkit/temp_dir.hpp"
#include "testkit/tmux.hpp"

namespace {

namespace fs = std::filesystem;
using namespace tavrin;
using clock_type = std::chrono::steady_clock;
using benchtmux::ControlClient;
using testkit::ShellQuote;
using testkit::Tmux;

constexpr int paneWidth = 120;
constexpr int paneHeight = 40;
constexpr int typedLines = 10;
constexpr int longLineKeys = 200;
constexpr size_t longLineBytes = size_t{10} << 20;
constexpr int typedPerLine = 50;  // 49 characters and the line break
constexpr auto startTimeout = std::chrono::seconds(180);
constexpr auto typeTimeout = std::chrono::seconds(60);
constexpr auto pollPause = std::chrono::microseconds(200);

struct Editor {
    std::string name;
    std::string command;    // shell words before the file name
    std::string toInsert;   // keys that put the editor into inserting text at the cursor
    std::string toEnd;      // tmux key names that go to the end of the file
    std::string toLineEnd;  // tmux key names that go to the end of the line, typing there
};

// What one run does once the first screen is there: keys sent in one go (literally, or as tmux
// key names), and the text whose appearance ends the measurement.
struct Action {
    std::vector<std::string> first;  // tmux key names sent before the settling pause, if any
    std::string literal;
    std::vector<std::string> keyNames;
    std::string until;
    bool insertFirst = false;  // put the editor into inserting text first
};

struct Figures {
    std::optional<double> startMs;
    std::optional<double> peakMB;
    std::optional<double> typeMs;
    std::optional<double> typeCpuMs;  // the editor's own processor time for the typing
};

double ms(clock_type::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// A line near the top of the file that both editors show the same way: plain ASCII without tabs
// and short enough to fit beside a gutter and a window frame.
std::string knownLine(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    for (int i = 0; i < 30 && std::getline(in, line); ++i) {
        bool plain =
            line.size() >= 20 && line.size() <= 80 &&
            std::all_of(line.begin(), line.end(), [](char c) { return c >= 32 && c < 127; });
        if (i >= 5 && plain) {
            return line;
        }
    }
    return {};
}

// Ten lines of lower-case words; each starts with its own number, so the last line, and so the
// last character, is recognised on the pane.
std::vector<std::string> typedText() {
    std::vector<std::string> out;
    for (int i = 0; i < typedLines; ++i) {
        std::string l = fmt::format("w{:02}", i);
        static const char* words[] = {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot"};
        for (int w = 0; l.size() < typedPerLine - 1; ++w) {
            l += ' ';
            l += words[(i + w) % 6];
        }
        l.resize(typedPerLine - 1);
        out.push_back(l);
    }
    return out;
}

bool waitFor(ControlClient& c, const std::string& text, std::chrono::seconds timeout) {
    auto end = clock_type::now() + timeout;
    while (clock_type::now() < end) {
        auto shown = c.Command("capture-pane -p -t t");
        if (!shown) {
            return false;
        }
        if (shown->find(text) != std::string::npos) {
            return true;
        }
        std::this_thread::sleep_for(pollPause);
    }
    return false;
}

std::optional<double> peakMB(int pid) {
    std::ifstream in(fmt::format("/proc/{}/status", pid));
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            std::istringstream fields(line.substr(6));
            double kb = 0;
            if (fields >> kb) {
                return kb / 1024;
            }
        }
    }
    return std::nullopt;
}

// Nanoseconds the process has run on a processor so far: unlike elapsed time, it does not grow
// when other programs share the machine.
std::optional<double> cpuMs(int pid) {
    std::ifstream in(fmt::format("/proc/{}/schedstat", pid));
    double ns = 0;
    if (in >> ns) {
        return ns / 1e6;
    }
    return std::nullopt;
}

// Waits until the process has used no processor time for a while: it has done what the keys
// sent so far asked.
void settle(int pid) {
    std::optional<double> last = cpuMs(pid);
    auto end = clock_type::now() + typeTimeout;
    while (clock_type::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        std::optional<double> now = cpuMs(pid);
        if (!now || (last && *now - *last < 1)) {
            return;
        }
        last = now;
    }
}

std::string processName(int pid) {
    std::ifstream in(fmt::format("/proc/{}/comm", pid));
    std::string name;
    std::getline(in, name);
    return name;
}

// One run of `ed` on `file` in a directory of its own (vim leaves a swap file behind when tmux
// hangs it up, which would stop the next run at a question).
Figures runOnce(const Editor& ed, const fs::path& file, const std::string& known,
                const Action& act) {
    Figures f;
    testkit::TempDir dir;
    fs::path local = fs::path(dir.Path()) / file.filename();
    std::error_code ec;
    fs::create_hard_link(file, local, ec);
    if (ec) {
        fs::copy_file(file, local, ec);
    }
    Tmux t(paneWidth, paneHeight, "exec sleep 600", dir.Path());
    if (!t.Started()) {
        std::fprintf(stderr, "tmux did not start\n");
        return f;
    }
    ControlClient control(t.Socket());
    // The program replaces the pane's shell, so the pane's process is the editor itself.
    std::string cmd = fmt::format("cd {} && TERM=xterm-256color exec {} {}", ShellQuote(dir.Path()),
                                  ed.command, ShellQuote(local.string()));
    auto start = clock_type::now();
    if (!t.Run({"respawn-pane", "-k", "-t", "t", cmd})) {
        std::fprintf(stderr, "%s: could not be started\n", ed.name.c_str());
        return f;
    }
    if (!waitFor(control, known, startTimeout)) {
        std::fprintf(stderr, "%s: the first screen of %s did not appear:\n%s\n", ed.name.c_str(),
                     file.filename().c_str(), t.Screen().c_str());
        return f;
    }
    f.startMs = ms(clock_type::now() - start);
    std::string pidText = t.Display("#{pane_pid}");
    int pid = std::atoi(pidText.c_str());
    std::string comm = pid > 0 ? processName(pid) : "";
    if (comm.empty() || comm == "sh") {
        std::fprintf(stderr, "%s: the pane's process %s is %s\n", ed.name.c_str(), pidText.c_str(),
                     comm.empty() ? "gone" : comm.c_str());
        return f;
    }

    // Typing starts once the program has settled after its first screen (and after the keys
    // that go where it types), in insert mode.
    if (!act.first.empty()) {
        t.SendKeys(act.first);
        settle(pid);
    }
    if (act.insertFirst && !ed.toInsert.empty()) {
        t.SendText(ed.toInsert);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::optional<double> cpuBefore = cpuMs(pid);
    start = clock_type::now();
    if (!act.literal.empty()) {
        t.SendText(act.literal);
    } else {
        t.SendKeys(act.keyNames);
    }
    if (waitFor(control, act.until, typeTimeout)) {
        f.typeMs = ms(clock_type::now() - start);
        if (std::optional<double> cpuAfter = cpuMs(pid); cpuBefore && cpuAfter) {
            f.typeCpuMs = *cpuAfter - *cpuBefore;
        }
    } else {
        std::fprintf(stderr, "%s: %s did not appear:\n%s\n", ed.name.c_str(), act.until.c_str(),
                     t.Screen().c_str());
    }

    f.peakMB = peakMB(pid);
    // Killed outright, so no editor writes recovery files while its directory is removed.
    ::kill(pid, SIGKILL);
    Tmux::Eventually([&] { return processName(pid) != comm; }, std::chrono::seconds(10));
    return f;
}

// Ten lines of 49 characters with nine line breaks between them, and one more letter: 500
// keys, the last of which completes the line that is waited for.
Action typingAction() {
    std::vector<std::string> lines = typedText();
    Action a;
    for (const std::string& l : lines) {
        a.literal += l + "\r";
    }
    a.literal.back() = 'z';
    a.until = lines.back() + "z";
    a.insertFirst = true;
    return a;
}

// Words typed at the start of a long line, ending in a mark that is waited for.
Action longLineAction() {
    Action a;
    for (int w = 0; static_cast<int>(a.literal.size()) < longLineKeys - 6; ++w) {
        a.literal += fmt::format("w{} ", w % 10);
    }
    a.literal.resize(longLineKeys - 6);
    a.literal += "zz9end";
    a.until = a.literal.substr(a.literal.size() - 20);
    a.insertFirst = true;
    return a;
}

// One line of minified JavaScript of `size` bytes, with no line break at its end.
bool writeLongLineFile(const fs::path& file, size_t size) {
    std::ofstream out(file, std::ios::binary);
    size_t n = 0;
    for (int i = 0; n < size; ++i) {
        std::string s = fmt::format(
            "function f{0}(a,b){{var x=\"s{0}\",y=/re/g;return a+b*{0}}}var "
            "o{0}={{k:\"v\",n:[1,2,3],"
            "t:`t${{x}}`}};",
            i);
        out << s;
        n += s.size();
    }
    return static_cast<bool>(out);
}

std::optional<double> median(std::vector<std::optional<double>> xs) {
    std::vector<double> got;
    for (auto& x : xs) {
        if (x) {
            got.push_back(*x);
        }
    }
    if (got.size() != xs.size() || got.empty()) {
        return std::nullopt;
    }
    std::sort(got.begin(), got.end());
    return got[got.size() / 2];
}

std::string cell(std::optional<double> v, int decimals) {
    return v ? fmt::format("{:.{}f}", *v, decimals) : std::string("failed");
}

}  // namespace

int main(int argc, char** argv) {
    if (!Tmux::Available()) {
        std::fprintf(stderr, "bench_vs_vim: tmux is not installed\n");
        return 1;
    }
    std::vector<int> sizesMB;
    for (int i = 1; i < argc; ++i) {
        if (int n = std::atoi(argv[i]); n > 0) {
            sizesMB.push_back(n);
        }
    }
    if (sizesMB.empty()) {
        sizesMB = {1, 10, 100};
    }
    // The far jump uses the largest Go file of the run.
    int farJumpMB = *std::max_element(sizesMB.begin(), sizesMB.end());
    fs::path farFile;
    int runs = 3;
    if (const char* r = std::getenv("TAVRIN_BENCH_RUNS"); r && std::atoi(r) > 0) {
        runs = std::atoi(r);
    }
    std::string binary = TAVRIN_EDITOR_BINARY;
    if (const char* b = std::getenv("TAVRIN_EDITOR"); b && *b) {
        binary = b;
    }
    std::vector<Editor> editors = {
        {"tavrin-go", ShellQuote(binary) + " -no-lsp", "", "C-End", "End"},
        {"vim", "vim -u NONE", "a", "G", "$"},
    };

    if (const char* only = std::getenv("TAVRIN_BENCH_ONLY"); only && *only) {
        std::erase_if(editors, [&](const Editor& e) { return e.name != only; });
    }

    testkit::TempDir files;
    std::printf("%-8s %-10s %12s %12s %16s %16s\n", "file", "editor", "start ms", "peak MB",
                "500 keys ms", "500 keys cpu ms");
    for (int mb : sizesMB) {
        fs::path file = fs::path(files.Path()) / fmt::format("big{}.go", mb);
        if (!benchgo::WriteGoFile(file, static_cast<size_t>(mb) << 20)) {
            std::fprintf(stderr, "cannot write %s\n", file.c_str());
            return 1;
        }
        std::string known = knownLine(file);
        for (const Editor& ed : editors) {
            std::vector<std::optional<double>> start, peak, typing, typingCpu;
            for (int r = 0; r < runs; ++r) {
                Figures f = runOnce(ed, file, known, typingAction());
                start.push_back(f.startMs);
                peak.push_back(f.peakMB);
                typing.push_back(f.typeMs);
                typingCpu.push_back(f.typeCpuMs);
            }
            std::printf("%-8s %-10s %12s %12s %16s %16s\n", fmt::format("{} MB", mb).c_str(),
                        ed.name.c_str(), cell(median(start), 0).c_str(),
                        cell(median(peak), 1).c_str(), cell(median(typing), 0).c_str(),
                        cell(median(typingCpu), 1).c_str());
            std::fflush(stdout);
        }
        if (mb == farJumpMB) {
            farFile = file;
        } else {
            std::error_code ec;
            fs::remove(file, ec);
        }
    }

    // The cases of one file's shape: each row gives the time and processor time from the keys
    // until their result is shown.
    std::printf("\n%-22s %-10s %12s %12s %16s %16s\n", "case", "editor", "start ms", "peak MB",
                "keys ms", "keys cpu ms");
    auto row = [&](const std::string& name, const fs::path& file, const std::string& known,
                   auto action) {
        for (const Editor& ed : editors) {
            std::vector<std::optional<double>> start, peak, keys, keysCpu;
            for (int r = 0; r < runs; ++r) {
                Figures f = runOnce(ed, file, known, action(ed));
                start.push_back(f.startMs);
                peak.push_back(f.peakMB);
                keys.push_back(f.typeMs);
                keysCpu.push_back(f.typeCpuMs);
            }
            std::printf("%-22s %-10s %12s %12s %16s %16s\n", name.c_str(), ed.name.c_str(),
                        cell(median(start), 0).c_str(), cell(median(peak), 1).c_str(),
                        cell(median(keys), 0).c_str(), cell(median(keysCpu), 1).c_str());
            std::fflush(stdout);
        }
    };
    {
        fs::path longFile = fs::path(files.Path()) / "long-line.js";
        if (!writeLongLineFile(longFile, longLineBytes)) {
            std::fprintf(stderr, "cannot write %s\n", longFile.c_str());
            return 1;
        }
        row(fmt::format("{} MB line, {} keys", longLineBytes >> 20, longLineKeys), longFile,
            "function f0(a,b)", [](const Editor&) { return longLineAction(); });
        row(fmt::format("{} MB line, keys at end", longLineBytes >> 20), longFile,
            "function f0(a,b)", [](const Editor& ed) {
                Action a = longLineAction();
                a.first = {ed.toLineEnd};
                return a;
            });
        std::error_code ec;
        fs::remove(longFile, ec);
    }
    if (!farFile.empty()) {
        std::string lastLine = "// the last line of the file";
        {
            std::ofstream out(farFile, std::ios::binary | std::ios::app);
            out << lastLine << "\n";
        }
        row(fmt::format("{} MB Go, to the end", farJumpMB), farFile, knownLine(farFile),
            [&](const Editor& ed) {
                Action a;
                a.keyNames = {ed.toEnd};
                a.until = lastLine;
                return a;
            });
        std::error_code ec;
        fs::remove(farFile, ec);
    }
    return 0;
}
