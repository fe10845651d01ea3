// Throughput of the terminal model (parser and screen) beside libvterm on the same streams:
// plain text with line feeds, text heavy with colour changes, full-screen redraws with cursor
// addressing, text with wide characters and combining marks, and the escape-heavy output the
// terminal window benchmark `cat`s. Both are fed in 8192-byte
// writes, as the terminal view's reader hands them over, on an 80x24 screen. libvterm runs
// twice: discarding rows that scroll off (its default), and copying them into a 2000-row
// scroll-back as the model does. A table of MB/s side by side closes the run.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

extern "C" {
#include <vterm.h>
}

#include <cstring>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "escape_heavy.hpp"
#include "terminal/parser.hpp"

namespace {

constexpr int cols = 80, rows = 24;
constexpr size_t chunk = 8192;

// Lines of printable text of varied length, each ended by CR LF.
std::string PlainText(size_t size) {
    std::mt19937 rng(1);
    std::uniform_int_distribution<int> len(0, 100), ch(0x20, 0x7E);
    std::string s;
    while (s.size() < size) {
        int n = len(rng);
        for (int i = 0; i < n; ++i) {
            s.push_back(static_cast<char>(ch(rng)));
        }
        s += "\r\n";
    }
    return s;
}

// Short words, nearly each in a colour or attribute of its own: 16, 256 and 24-bit colours.
std::string ColouredText(size_t size) {
    std::mt19937 rng(2);
    std::uniform_int_distribution<int> kind(0, 5), n256(0, 255), word(1, 8), ch('a', 'z');
    std::string s;
    int col = 0;
    while (s.size() < size) {
        switch (int k = kind(rng)) {
            case 0:
            case 1:
            case 2:
            case 3: AppendColour(s, k, rng, n256); break;
            case 4: s += "\033[0m"; break;
            default: break;
        }
        int n = word(rng);
        for (int i = 0; i < n; ++i) {
            s.push_back(static_cast<char>(ch(rng)));
        }
        s.push_back(' ');
        col += n + 1;
        if (col > 70) {
            s += "\033[m\r\n";
            col = 0;
        }
    }
    return s;
}

// Whole frames as a full-screen program draws them: each row addressed, cleared and rewritten
// with a highlighted line number and a status line in reverse video.
std::string Redraws(size_t size) {
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> ch(0x20, 0x7E), len(10, 75);
    std::string s = "\033[?1049h";
    int frame = 0;
    while (s.size() < size) {
        s += "\033[?25l";
        for (int r = 1; r < rows; ++r) {
            s += fmt::format("\033[{};1H\033[38;5;130m{:4} \033[m", r, frame + r);
            int n = len(rng);
            for (int i = 0; i < n; ++i) {
                s.push_back(static_cast<char>(ch(rng)));
            }
            s += "\033[K";
        }
        s += fmt::format("\033[{};1H\033[7m{:<80}\033[27m\033[{};{}H\033[?25h", rows,
                         fmt::format(" frame {}", frame), 1 + frame % (rows - 1), 6);
        ++frame;
    }
    return s;
}

// Lines mixing ASCII, CJK (two cells each), accented letters written decomposed and emoji.
std::string WideText(size_t size) {
    std::mt19937 rng(4);
    const char* pieces[] = {"word ",
                            "\u4e2d\u6587 ",
                            "e\u0301t\u00e9 ",
                            "\U0001F600 ",
                            "\u65e5\u672c\u8a9e\u306e\u30c6\u30ad\u30b9\u30c8 ",
                            "plain ascii "};
    std::uniform_int_distribution<size_t> pick(0, std::size(pieces) - 1);
    std::string s;
    int col = 0;
    while (s.size() < size) {
        s += pieces[pick(rng)];
        col += 8;
        if (col > 70) {
            s += "\r\n";
            col = 0;
        }
    }
    return s;
}

constexpr int streamCount = 5;
const char* const streamNames[streamCount] = {"plain", "colours", "redraws", "wide", "escapes"};

const std::string& Stream(int which) {
    static const std::string plain = PlainText(1 << 20);
    static const std::string coloured = ColouredText(1 << 20);
    static const std::string redraws = Redraws(1 << 20);
    static const std::string wide = WideText(1 << 20);
    static const std::string escapes = EscapeHeavy(1 << 20);
    switch (which) {
        case 0: return plain;
        case 1: return coloured;
        case 2: return redraws;
        case 3: return wide;
        default: return escapes;
    }
}

// The plain stream is fed 100 times per iteration (100 MB), the others once.
int Repeats(int which) { return which == 0 ? 100 : 1; }

void Count(benchmark::State& state, size_t bytes) {
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    state.counters["MB/s"] =
        benchmark::Counter(static_cast<double>(bytes) / 1e6, benchmark::Counter::kIsRate);
}

void BM_Tavrin(benchmark::State& state) {
    int which = static_cast<int>(state.range(0));
    const std::string& s = Stream(which);
    tavrin::terminal::Screen screen(cols, rows);
    tavrin::terminal::Parser parser(screen);
    size_t total = 0;
    for (auto _ : state) {
        for (int rep = 0; rep < Repeats(which); ++rep) {
            for (size_t at = 0; at < s.size(); at += chunk) {
                parser.Write(std::string_view(s).substr(at, chunk));
            }
            total += s.size();
        }
        benchmark::DoNotOptimize(screen.Line(0).data());
    }
    Count(state, total);
}

// A scroll-back for libvterm, as its embedder must keep one: rows copied into a ring.
struct Scrollback {
    std::vector<std::vector<VTermScreenCell>> lines;
    size_t next = 0;
};

int pushLine(int n, const VTermScreenCell* cells, void* user) {
    auto* sb = static_cast<Scrollback*>(user);
    if (sb->lines.size() < static_cast<size_t>(tavrin::terminal::DefaultScrollback)) {
        sb->lines.emplace_back(cells, cells + n);
    } else {
        sb->lines[sb->next].assign(cells, cells + n);
        sb->next = (sb->next + 1) % sb->lines.size();
    }
    return 1;
}

void BM_Libvterm(benchmark::State& state) {
    int which = static_cast<int>(state.range(0));
    bool keepScrollback = state.range(1) != 0;
    const std::string& s = Stream(which);
    VTerm* vt = vterm_new(rows, cols);
    vterm_set_utf8(vt, 1);
    VTermScreen* screen = vterm_obtain_screen(vt);
    vterm_screen_enable_altscreen(screen, 1);
    VTermScreenCallbacks callbacks{};
    callbacks.sb_pushline = pushLine;
    Scrollback sb;
    if (keepScrollback) {
        vterm_screen_set_callbacks(screen, &callbacks, &sb);
    }
    vterm_screen_reset(screen, 1);
    size_t total = 0;
    for (auto _ : state) {
        for (int rep = 0; rep < Repeats(which); ++rep) {
            for (size_t at = 0; at < s.size(); at += chunk) {
                size_t n = std::min(chunk, s.size() - at);
                vterm_input_write(vt, s.data() + at, n);
            }
            total += s.size();
        }
        VTermScreenCell cell;
        vterm_screen_get_cell(screen, VTermPos{0, 0}, &cell);
        benchmark::DoNotOptimize(cell);
    }
    vterm_free(vt);
    Count(state, total);
}

void Streams(benchmark::internal::Benchmark* b) {
    b->ArgNames({"stream"});
    for (int which = 0; which < streamCount; ++which) {
        b->Arg(which);
    }
    b->Unit(benchmark::kMillisecond);
}

void VtermStreams(benchmark::internal::Benchmark* b) {
    b->ArgNames({"stream", "scrollback"});
    for (int which = 0; which < streamCount; ++which) {
        for (int keep : {0, 1}) {
            b->Args({which, keep});
        }
    }
    b->Unit(benchmark::kMillisecond);
}

// Prints the runs as they finish, as usual, and keeps each one's MB/s for the closing table.
class TableReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            auto it = r.counters.find("MB/s");
            if (it != r.counters.end() && r.run_type == Run::RT_Iteration) {
                rates[r.benchmark_name()] = it->second.value;
            }
        }
    }
    std::map<std::string, double> rates;
};

}  // namespace

// stream 0: plain text with line feeds (100 MB per iteration); 1: text heavy with colour changes;
// 2: full-screen redraws with cursor addressing; 3: wide characters and combining marks;
// 4: the terminal window benchmark's escape-heavy output (colours, cursor moves, erases).
BENCHMARK(BM_Tavrin)->Apply(Streams);
BENCHMARK(BM_Libvterm)->Apply(VtermStreams);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto rate = [&](const std::string& name) {
        auto it = reporter.rates.find(name);
        return it == reporter.rates.end() ? std::string("-") : fmt::format("{:.0f}", it->second);
    };
    fmt::print("\n{:<10} {:>12} {:>14} {:>22}\n", "stream", "tavrin MB/s", "libvterm MB/s",
               "libvterm+scroll MB/s");
    for (int which = 0; which < streamCount; ++which) {
        fmt::print("{:<10} {:>12} {:>14} {:>22}\n", streamNames[which],
                   rate(fmt::format("BM_Tavrin/stream:{}", which)),
                   rate(fmt::format("BM_Libvterm/stream:{}/scrollback:0", which)),
                   rate(fmt::format("BM_Libvterm/stream:{}/scrollback:1", which)));
    }
    benchmark::Shutdown();
    return 0;
}
