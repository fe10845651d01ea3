// A terminal window of the built editor beside neovim's :terminal, in one run: each runs as the
// only program of a private tmux pane of 120×40, opens a terminal running bash, and `cat`s the
// same escape-heavy file (colours of every kind on short words, cursor moves, erases, a scroll
// region now and then). Measured for each:
//   - MB/s: the file's size over the time from pressing Enter until the mark echoed after it is
//     on the pane, so every byte has gone through the program's terminal and onto its screen;
//   - for the editor, how fast it answers a key while the output pours in: F10 is pressed
//     again and again during the run, and the time until its menu is on the pane is recorded
//     (median and worst). Each press waits for the menu to be closed again with Escape.
// Arguments: the size in MB (default 100). TAVRIN_BENCH_RUNS sets the runs per program (default
// 3; the median is shown), TAVRIN_EDITOR the editor binary, TAVRIN_BENCH_ONLY the one program to
// run (tavrin-go or nvim), TAVRIN_BENCH_NO_KEYS leaves the keys out.

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "common/tmux_control.hpp"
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
constexpr auto pollPause = std::chrono::microseconds(200);
// Written after the file by the shell; split in the typed command so the echo does not match.
constexpr std::string_view doneMark = "CAT-FINISHED";

double ms(clock_type::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Lines of short words, nearly each in a colour or attribute of its own (16, 256 and 24-bit
// colours, bold, underline, reverse), with cursor moves and erases between them and a scroll
// region set and reset now and then: what a colourful build log or a test runner sends.
bool writeEscapeHeavy(const fs::path& path, size_t size) {
    std::ofstream out(path, std::ios::binary);
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> kind(0, 11), n256(0, 255), word(1, 8), ch('a', 'z');
    std::string s;
    size_t written = 0;
    int col = 0, line = 0;
    while (written < size) {
        switch (kind(rng)) {
            case 0: s += fmt::format("\033[{}m", 30 + n256(rng) % 8); break;
            case 1: s += fmt::format("\033[1;{}m", 90 + n256(rng) % 8); break;
            case 2: s += fmt::format("\033[38;5;{}m", n256(rng)); break;
            case 3:
                s += fmt::format("\033[38;2;{};{};{};48;5;{}m", n256(rng), n256(rng), n256(rng),
                                 n256(rng));
                break;
            case 4: s += "\033[4;7m"; break;
            case 5: s += "\033[0m"; break;
            case 6: s += "\033[3D\033[K"; break;
            case 7: s += "\033[s\033[1;1H\033[2K\033[u"; break;
            default: break;
        }
        int n = word(rng);
        for (int i = 0; i < n; ++i) {
            s.push_back(static_cast<char>(ch(rng)));
        }
        s.push_back(' ');
        col += n + 1;
        if (col > 100) {
            s += "\033[m\r\n";
            col = 0;
            if (++line % 500 == 0) {
                s += "\033[5;30r\033[30;1H\n\n\033[r";
            }
        }
        if (s.size() >= 1 << 16) {
            out.write(s.data(), static_cast<std::streamsize>(s.size()));
            written += s.size();
            s.clear();
        }
    }
    out << "\033[m\r\n";
    return static_cast<bool>(out);
}

bool waitFor(ControlClient& c, const std::function<bool(const std::string&)>& done,
             std::chrono::milliseconds timeout) {
    auto end = clock_type::now() + timeout;
    while (clock_type::now() < end) {
        auto shown = c.Command("capture-pane -p -t t");
        if (!shown) {
            return false;
        }
        if (done(*shown)) {
            return true;
        }
        std::this_thread::sleep_for(pollPause);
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
    std::vector<double> keyMs;
};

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
            if (waitFor(control, finished, std::chrono::milliseconds(200))) {
                done = true;
                break;
            }
            auto sent = clock_type::now();
            t.SendKeys({"F10"});
            bool menu = false;
            waitFor(
                control,
                [&](const std::string& s) {
                    menu = s.find("Save as") != std::string::npos;
                    done = done || finished(s);
                    return menu;
                },
                keyTimeout);
            if (!menu) {
                std::fprintf(stderr, "%s: F10 went unanswered\n", p.name.c_str());
                break;
            }
            f.keyMs.push_back(ms(clock_type::now() - sent));
            t.SendKeys({"Escape"});
            waitFor(
                control,
                [&](const std::string& s) {
                    done = done || finished(s);
                    return s.find("Save as") == std::string::npos;
                },
                keyTimeout);
        }
    }
    if (!done) {
        done = waitFor(control, finished, catTimeout);
    }
    if (done) {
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

    std::printf("%-10s %8s %10s %14s %14s %8s\n", "program", "MB", "MB/s", "key median ms",
                "key worst ms", "keys");
    for (const Program& p : programs) {
        std::vector<double> rates, keys;
        for (int r = 0; r < runs; ++r) {
            Figures f = runOnce(p, file, bytes, shell);
            if (f.mbPerSec) {
                rates.push_back(*f.mbPerSec);
            }
            keys.insert(keys.end(), f.keyMs.begin(), f.keyMs.end());
        }
        std::optional<double> worst;
        if (!keys.empty()) {
            worst = *std::max_element(keys.begin(), keys.end());
        }
        std::printf(
            "%-10s %8d %10s %14s %14s %8zu\n", p.name.c_str(), mb,
            cell(rates.size() == static_cast<size_t>(runs) ? median(rates) : std::nullopt, 1)
                .c_str(),
            cell(median(keys), 1).c_str(), cell(worst, 1).c_str(), keys.size());
        std::fflush(stdout);
    }
    return 0;
}
