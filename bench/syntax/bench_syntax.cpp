// Colouring speed: the Go tokenizer against go/scanner on the same large file, a whole-file
// highlight, and what one keystroke costs the highlight cache in files of 100 lines, 10 MB and
// 100 MB (the view then redraws a screenful of lines).

#include <benchmark/benchmark.h>

#include "common/go_text.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "golang/highlight.hpp"
#include "golang/scanner.hpp"
#include "syntax/cache.hpp"
#include "syntax/editable_lines.hpp"

namespace {

namespace fs = std::filesystem;
using namespace tavrin;

constexpr size_t MB = 1 << 20;
constexpr int screenLines = 60;

// Go's standard library sources, concatenated (and repeated) up to `size` bytes, cut at a line end.
const std::string& goText(size_t size) {
    static std::map<size_t, std::string> made;
    auto it = made.find(size);
    if (it != made.end()) {
        return it->second;
    }
    std::string text = benchgo::GoText(size);
    return made[size] = std::move(text);
}

void BM_GoTokenizer(benchmark::State& state) {
    const std::string& text = goText(10 * MB);
    size_t tokens = 0;
    for (auto _ : state) {
        golang::Scanner s(text);
        for (golang::Token t = s.Scan(); t.Kind != golang::Tok::Eof; t = s.Scan()) {
            ++tokens;
        }
    }
    benchmark::DoNotOptimize(tokens);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_GoTokenizer)->Unit(benchmark::kMillisecond);

#ifdef GOSCAN_PATH
// go/scanner on the same text. The Go program times its own scanning, so neither its start-up
// nor reading the file is counted.
void BM_GoScannerReference(benchmark::State& state) {
    const std::string& text = goText(10 * MB);
    fs::path file = fs::temp_directory_path() / "tavrin-bench-syntax.go";
    std::ofstream(file, std::ios::binary) << text;
    constexpr int rounds = 5;
    for (auto _ : state) {
        std::string cmd =
            std::string(GOSCAN_PATH) + " '" + file.string() + "' " + std::to_string(rounds);
        double seconds = 0;
        if (FILE* p = popen(cmd.c_str(), "r")) {
            if (fscanf(p, "%lf", &seconds) != 1) {
                seconds = 0;
            }
            pclose(p);
        }
        if (seconds <= 0) {
            state.SkipWithError("go/scanner reference did not run");
            break;
        }
        state.SetIterationTime(seconds / rounds);
    }
    fs::remove(file);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_GoScannerReference)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
#endif

void BM_HighlightWholeFile(benchmark::State& state) {
    const std::string& text = goText(static_cast<size_t>(state.range(0)) * MB);
    for (auto _ : state) {
        auto spans = golang::highlight(text);
        benchmark::DoNotOptimize(spans.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_HighlightWholeFile)->Arg(10)->Unit(benchmark::kMillisecond);

// A view over the middle of a file, as an editor shows it, with everything settled.
struct View {
    syntax::testhelp::EditableLines lines;
    syntax::Cache cache{syntax::Language("go")};
    int top;

    explicit View(const std::string& text) : lines(text), top(lines.LineCount() / 2) {
        golang::Register();
        draw();
    }
    void draw() {
        cache.Update(lines);
        for (int i = top; i < std::min(top + screenLines, lines.LineCount()); ++i) {
            benchmark::DoNotOptimize(cache.Line(i));
        }
    }
};

// The text of a file of `lines` lines from the sources, or of `mb` megabytes.
std::string sized(int64_t arg) {
    if (arg > 0) {
        return goText(static_cast<size_t>(arg) * MB);
    }
    const std::string& src = goText(MB);
    size_t end = 0;
    for (int i = 0; i < -arg; ++i) {
        end = src.find('\n', end) + 1;
    }
    return src.substr(0, end);
}

void setLabel(benchmark::State& state) {
    state.SetLabel(state.range(0) > 0 ? std::to_string(state.range(0)) + " MB"
                                      : std::to_string(-state.range(0)) + " lines");
}

// One typed character in the middle of the screen, then the redraw; typed and deleted in turn
// so that the text stays the same size. Editing the line store itself is not timed.
void BM_RecolourAfterKeystroke(benchmark::State& state) {
    View v(sized(state.range(0)));
    int line = v.top + screenLines / 2;
    size_t col = std::min<size_t>(4, v.lines.Line(line).size());
    bool typed = false;
    for (auto _ : state) {
        state.PauseTiming();
        if (typed) {
            v.lines.Replace(line, col, line, col + 1, "");
        } else {
            v.lines.Insert(line, col, "x");
        }
        typed = !typed;
        state.ResumeTiming();
        v.draw();
    }
    setLabel(state);
}
BENCHMARK(BM_RecolourAfterKeystroke)->Arg(-100)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

// Enter in the middle of the screen, and joining the lines again: the line count changes.
void BM_RecolourAfterNewline(benchmark::State& state) {
    View v(sized(state.range(0)));
    int line = v.top + screenLines / 2;
    bool split = false;
    for (auto _ : state) {
        state.PauseTiming();
        if (split) {
            v.lines.Replace(line, v.lines.Line(line).size(), line + 1, 0, "");
        } else {
            v.lines.Insert(line, 0, "\n");
        }
        split = !split;
        state.ResumeTiming();
        v.draw();
    }
    setLabel(state);
}
// The line store's own insertion is slow on 100 MB (and not timed); a fixed count keeps the run
// short.
BENCHMARK(BM_RecolourAfterNewline)
    ->Arg(-100)
    ->Arg(10)
    ->Arg(100)
    ->Iterations(400)
    ->Unit(benchmark::kMicrosecond);

// Opening a block comment changes the colour of everything below it, but only the screen is
// settled; closing it again restores the old states at once.
void BM_RecolourAfterOpeningComment(benchmark::State& state) {
    View v(sized(state.range(0)));
    int line = v.top + screenLines / 2;
    bool open = false;
    for (auto _ : state) {
        state.PauseTiming();
        if (open) {
            v.lines.Replace(line, 0, line, 2, "");
        } else {
            v.lines.Insert(line, 0, "/*");
        }
        open = !open;
        state.ResumeTiming();
        v.draw();
    }
    setLabel(state);
}
BENCHMARK(BM_RecolourAfterOpeningComment)
    ->Arg(-100)
    ->Arg(10)
    ->Arg(100)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
