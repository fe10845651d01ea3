// A terminal window of the built editor beside neovim's :terminal, in one run: each runs as the
// only program of a private tmux pane of 120×40, opens a terminal running bash, and `cat`s the
// same escape-heavy file (colours of every kind on short words, cursor moves, erases, a scroll
// region now and then). Measured for each:
//   - MB/s: the file's size over the time from pressing Enter until the mark echoed after it is
//     on the pane, so every byte has gone through the program's terminal and onto its screen;
//   - for the editor, how fast it answers a key while the output pours in: F10 is pressed
//     again and again during the run, and the time until its menu is on the pane is recorded
//     (median and worst). Each press waits for the menu to be closed again with Escape. The key
//     goes in through an attached tmux client, and its time ends when tmux's own copy of the
//     pane shows the menu: what a user at that terminal would see;
//   - the CPU time the program's own process used meanwhile (all its threads, not the shell's
//     or cat's), which unlike the rate does not depend on the machine's other load, and the
//     tmux server's, which parses every frame the program sends (and answers the looks).
// Arguments: the size in MB (default 100). TAVRIN_BENCH_RUNS sets the runs per program (default
// 3, taking turns between the programs; the median is shown, then each run's rate), TAVRIN_EDITOR
// the editor binary, TAVRIN_BENCH_ONLY the one program to run (tavrin-go or nvim),
// TAVRIN_BENCH_NO_KEYS leaves the keys out.

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "common/tmux_control.hpp"
#include "escape_heavy.hpp"
#include "testkit/temp_dir.hpp"
#include "testkit/tmux.hpp"

namespace {

namespace fs = std::filesystem;
using namespace tavrin;
using benchtmux::ControlClient;
using clock_type = std::chrono::steady_clock;
using testkit::ShellQuote;
using testkit::Tmux;

constexpr int paneWidth = 120;
constexpr int paneHeight = 40;
constexpr auto startTimeout = std::chrono::seconds(30);
constexpr auto catTimeout = std::chrono::seconds(600);
constexpr auto keyTimeout = std::chrono::seconds(10);
// A key's answer is looked for often, so its time is exact to a fraction of a millisecond; the
// end of the output less often, as every look costs tmux a capture of the whole pane, CPU time
// the programs measured would otherwise share with the measurement: looking every millisecond
// took tmux half a second of CPU per 100 MB, a quarter of what the whole run needs beside it.
// Ten milliseconds is under 1% of a run.
constexpr auto keyPollPause = std::chrono::microseconds(200);
constexpr auto endPollPause = std::chrono::milliseconds(10);
// Written after the file by the shell; split in the typed command so the echo does not match.
constexpr std::string_view doneMark = "CAT-FINISHED";

double ms(clock_type::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

bool writeEscapeHeavy(const fs::path& path, size_t size) {
    std::ofstream out(path, std::ios::binary);
    std::string s = EscapeHeavy(size);
    out.write(s.data(), static_cast<std::streamsize>(s.size()));
    return static_cast<bool>(out);
}

bool waitFor(ControlClient& c, const std::function<bool(const std::string&)>& done,
             std::chrono::milliseconds timeout,
             std::chrono::microseconds pause = std::chrono::milliseconds(1)) {
    auto end = clock_type::now() + timeout;
    while (clock_type::now() < end) {
        auto shown = c.Command("capture-pane -p -t t");
        if (!shown) {
            return false;
        }
        if (done(*shown)) {
            return true;
        }
        std::this_thread::sleep_for(pause);
    }
    return false;
}

bool shows(ControlClient& c, std::string_view text, std::chrono::seconds timeout) {
    return waitFor(
        c, [&](const std::string& s) { return s.find(text) != std::string::npos; }, timeout);
}

struct Program {
    std::string name;
    std::string command;
    bool isEditor;  // the built editor: open the terminal with F8, measure its keys
};

struct Figures {
    std::optional<double> mbPerSec;
    std::optional<double> cpuSeconds;      // the program's own, all its threads, during the output
    std::optional<double> tmuxCpuSeconds;  // the tmux server's meanwhile: it parses every frame
    std::vector<double> keyMs;
};

// The CPU time (user and system) the process has used so far, all its threads together.
std::optional<double> cpuSeconds(int pid) {
    std::ifstream in(fmt::format("/proc/{}/stat", pid));
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The fields after the command name, which is in parentheses and may hold spaces.
    size_t close = stat.rfind(')');
    if (close == std::string::npos) {
        return std::nullopt;
    }
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    // State is field 3 of the file; utime and stime are 14 and 15.
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) {
            utime = std::stoull(field);
        } else if (i == 15) {
            stime = std::stoull(field);
        }
    }
    return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// Presses a mouse button and lets it go at the cell (x, y): tmux passes on mouse input only from
// a real client, so the reports go in raw.
void click(Tmux& t, int x, int y) {
    for (char end : {'M', 'm'}) {
        std::string seq = fmt::format("\x1b[<0;{};{}{}", x + 1, y + 1, end);
        std::vector<std::string> args = {"send-keys", "-t", "t", "-H"};
        for (unsigned char c : seq) {
            args.push_back(fmt::format("{:02x}", c));
        }
        t.Run(args);
    }
}

Figures runOnce(const Program& p, const fs::path& file, size_t bytes, const fs::path& shell) {
    Figures f;
    testkit::TempDir dir;
    Tmux t(paneWidth, paneHeight, "exec sleep 900", dir.Path());
    if (!t.Started()) {
        std::fprintf(stderr, "tmux did not start\n");
        return f;
    }
    ControlClient control(t.Socket());
    std::string cmd = fmt::format("cd {} && SHELL={} HOME={} PS1='$ ' TERM=xterm-256color exec {}",
                                  ShellQuote(dir.Path()), ShellQuote(shell.string()),
                                  ShellQuote(dir.Path()), p.command);
    if (!t.Run({"respawn-pane", "-k", "-t", "t", cmd})) {
        std::fprintf(stderr, "%s: could not be started\n", p.name.c_str());
        return f;
    }
    // The prompt inside the editor's window frame, or alone on neovim's first row (a capture
    // drops trailing blanks).
    auto prompt = [](const std::string& s) {
        return s.find("$ ") != std::string::npos || s.starts_with("$\n");
    };
    if (p.isEditor) {
        if (!shows(control, "Alt-X Exit", startTimeout)) {
            std::fprintf(stderr, "%s: no first screen:\n%s\n", p.name.c_str(), t.Screen().c_str());
            return f;
        }
        t.SendKeys({"F8"});
        if (!waitFor(control, prompt, startTimeout)) {
            std::fprintf(stderr, "%s: no shell:\n%s\n", p.name.c_str(), t.Screen().c_str());
            return f;
        }
        // Maximised with its box, so its screen is as large as neovim's.
        std::vector<std::string> rows = t.Capture();
        for (int y = 0; y < static_cast<int>(rows.size()); ++y) {
            size_t at = rows[static_cast<size_t>(y)].find("bash");
            size_t box = rows[static_cast<size_t>(y)].rfind("[■]");
            if (at != std::string::npos && box != std::string::npos) {
                // Columns are cells: count the characters before the box, not its bytes.
                std::string before = rows[static_cast<size_t>(y)].substr(0, box);
                int x = 0;
                for (unsigned char c : before) {
                    x += (c & 0xC0) != 0x80;
                }
                click(t, x + 1, y);
                break;
            }
        }
    } else {
        if (!waitFor(control, prompt, startTimeout)) {
            std::fprintf(stderr, "%s: no shell:\n%s\n", p.name.c_str(), t.Screen().c_str());
            return f;
        }
        t.SendText("i");  // terminal mode: keys go to the shell
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // The pane's process is the program itself: the command line ends in exec.
    int pid =
        std::atoi(t.Run({"display-message", "-p", "-t", "t", "#{pane_pid}"}).value_or("0").c_str());
    std::optional<double> cpuBefore = pid > 0 ? cpuSeconds(pid) : std::nullopt;
    int server = std::atoi(t.Run({"display-message", "-p", "#{pid}"}).value_or("0").c_str());
    std::optional<double> serverBefore = server > 0 ? cpuSeconds(server) : std::nullopt;
    t.SendText(fmt::format("clear; cat {}; echo {}\"\"{}", ShellQuote(file.string()),
                           doneMark.substr(0, 4), doneMark.substr(4)));
    auto start = clock_type::now();
    t.SendKeys({"Enter"});
    auto finished = [&](const std::string& s) { return s.find(doneMark) != std::string::npos; };
    bool done = false;
    if (p.isEditor && std::getenv("TAVRIN_BENCH_NO_KEYS") == nullptr) {
        // Keys while the output pours in: F10 opens the first menu, whose first item is "New".
        while (!done && clock_type::now() - start < catTimeout) {
            // A pause between presses, during which the end is still noticed at once.
            if (waitFor(control, finished, std::chrono::milliseconds(200), endPollPause)) {
                done = true;
                break;
            }
            // Through the attached client, which hands the key to the pane at once: a tmux
            // process per key would add its own start-up to every figure.
            auto sent = clock_type::now();
            control.Command("send-keys -t t F10");
            bool menu = false;
            waitFor(
                control,
                [&](const std::string& s) {
                    menu = s.find("Save as") != std::string::npos;
                    done = done || finished(s);
                    return menu;
                },
                keyTimeout, keyPollPause);
            if (!menu) {
                std::fprintf(stderr, "%s: F10 went unanswered\n", p.name.c_str());
                break;
            }
            f.keyMs.push_back(ms(clock_type::now() - sent));
            control.Command("send-keys -t t Escape");
            waitFor(
                control,
                [&](const std::string& s) {
                    done = done || finished(s);
                    return s.find("Save as") == std::string::npos;
                },
                keyTimeout, keyPollPause);
        }
    }
    if (!done) {
        done = waitFor(control, finished, catTimeout, endPollPause);
    }
    if (done) {
        if (auto after = pid > 0 ? cpuSeconds(pid) : std::nullopt; after && cpuBefore) {
            f.cpuSeconds = *after - *cpuBefore;
        }
        if (auto after = server > 0 ? cpuSeconds(server) : std::nullopt; after && serverBefore) {
            f.tmuxCpuSeconds = *after - *serverBefore;
        }
        f.mbPerSec = static_cast<double>(bytes) / (1 << 20) /
                     std::chrono::duration<double>(clock_type::now() - start).count();
    } else {
        std::fprintf(stderr, "%s: the output did not end:\n%s\n", p.name.c_str(),
                     t.Screen().c_str());
    }
    if (p.isEditor) {
        t.SendKeys({"M-x"});
    }
    return f;
}

std::string cell(std::optional<double> v, int decimals) {
    return v ? fmt::format("{:.{}f}", *v, decimals) : std::string("-");
}

std::optional<double> median(std::vector<double> xs) {
    if (xs.empty()) {
        return std::nullopt;
    }
    std::sort(xs.begin(), xs.end());
    return xs[xs.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (!Tmux::Available()) {
        std::fprintf(stderr, "bench_terminal_window: tmux is not installed\n");
        return 1;
    }
    int mb = argc > 1 && std::atoi(argv[1]) > 0 ? std::atoi(argv[1]) : 100;
    int runs = 3;
    if (const char* r = std::getenv("TAVRIN_BENCH_RUNS"); r && std::atoi(r) > 0) {
        runs = std::atoi(r);
    }
    std::string binary = TAVRIN_EDITOR_BINARY;
    if (const char* b = std::getenv("TAVRIN_EDITOR"); b && *b) {
        binary = b;
    }
    std::vector<Program> programs = {
        {"tavrin-go", ShellQuote(binary) + " -no-lsp", true},
        {"nvim", "nvim --clean -c terminal", false},
    };
    if (const char* only = std::getenv("TAVRIN_BENCH_ONLY"); only && *only) {
        std::erase_if(programs, [&](const Program& p) { return p.name != only; });
    }

    testkit::TempDir files;
    // Both run bash without the system's rc files, with the same plain prompt.
    fs::path shell = fs::path(files.Path()) / "bash";
    {
        std::ofstream out(shell);
        out << "#!/bin/sh\nexec /bin/bash --norc --noprofile\n";
    }
    ::chmod(shell.c_str(), 0700);
    fs::path file = fs::path(files.Path()) / "escapes.txt";
    if (!writeEscapeHeavy(file, static_cast<size_t>(mb) << 20)) {
        std::fprintf(stderr, "cannot write %s\n", file.c_str());
        return 1;
    }
    size_t bytes = fs::file_size(file);

    // The runs of the programs take turns, so a change in the machine's load falls on both.
    std::vector<std::vector<Figures>> figures(programs.size());
    for (int r = 0; r < runs; ++r) {
        for (size_t i = 0; i < programs.size(); ++i) {
            figures[i].push_back(runOnce(programs[i], file, bytes, shell));
        }
    }
    std::printf("%-10s %8s %10s %12s %13s %14s %14s %8s\n", "program", "MB", "MB/s", "CPU s/100MB",
                "tmux s/100MB", "key median ms", "key worst ms", "keys");
    for (size_t i = 0; i < programs.size(); ++i) {
        std::vector<double> rates, cpu, tmuxCpu, keys;
        for (const Figures& f : figures[i]) {
            if (f.mbPerSec) {
                rates.push_back(*f.mbPerSec);
            }
            if (f.cpuSeconds) {
                cpu.push_back(*f.cpuSeconds * 100 / mb);
            }
            if (f.tmuxCpuSeconds) {
                tmuxCpu.push_back(*f.tmuxCpuSeconds * 100 / mb);
            }
            keys.insert(keys.end(), f.keyMs.begin(), f.keyMs.end());
        }
        std::optional<double> worst;
        if (!keys.empty()) {
            worst = *std::max_element(keys.begin(), keys.end());
        }
        std::string each;
        for (double v : rates) {
            each += fmt::format(" {:.1f}", v);
        }
        std::printf(
            "%-10s %8d %10s %12s %13s %14s %14s %8zu   runs:%s\n", programs[i].name.c_str(), mb,
            cell(rates.size() == static_cast<size_t>(runs) ? median(rates) : std::nullopt, 1)
                .c_str(),
            cell(median(cpu), 2).c_str(), cell(median(tmuxCpu), 2).c_str(),
            cell(median(keys), 1).c_str(), cell(worst, 1).c_str(), keys.size(), each.c_str());
    }
    std::fflush(stdout);
    return 0;
}
