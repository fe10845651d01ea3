// What the terminal screen sends per frame, and how fast it decodes pasted input.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/input_decoder.hpp"
#include "platform/output_writer.hpp"

namespace {

using namespace tavrin::platform;

// The frame is 200 by 60, so 12,000 cells; BM_FullFrame reports that number as its "cells"
// counter.
constexpr int width = 200;
constexpr int height = 60;

// A frame of mixed text and styles, as a busy desktop of windows would give.
CellBuffer variedFrame() {
    CellBuffer f(width, height);
    // The style of a cell is styles[(x / 7 + y) % 5], so it changes every 7 cells and shifts by
    // one each row: on row 0, x 0 to 6 get style 0 and x 7 to 13 get style 1, while row 1 starts
    // with style 1.
    const Style styles[] = {
        Style{},
        Style{}.Foreground(Color::Palette(15)).Background(Color::Palette(4)),
        Style{}.Foreground(Color::RGB(200, 180, 40)).Background(Color::RGB(10, 20, 60)),
        Style{}.With(AttrBold).Foreground(Color::Palette(214)),
        Style{}.With(AttrReverse | AttrUnderline),
    };
    // The text mixes ASCII with multi-byte characters, so the output has to encode them. Indexing
    // by (x + y) moves the text one cell each row.
    const std::u32string text = U"func main() { fmt.Println(\"héllo\") } // ─── ░▓ ";
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            f.Set(x, y, text[static_cast<size_t>(x + y) % text.size()], styles[(x / 7 + y) % 5]);
        }
    }
    return f;
}

void BM_UnchangedFrame(benchmark::State& state) {
    CellBuffer f = variedFrame();
    OutputWriter w(ColorMode::TrueColor);
    std::string out;
    // This untimed first render writes the whole frame. The timed renders then repeat a frame the
    // writer has already sent.
    w.Render(f, CursorState{true, 10, 10}, out);
    for (auto _ : state) {
        out.clear();
        w.Render(f, CursorState{true, 10, 10}, out);
        benchmark::DoNotOptimize(out);
    }
    state.counters["bytes"] = static_cast<double>(out.size());
}
BENCHMARK(BM_UnchangedFrame);

void BM_OneChangedCell(benchmark::State& state) {
    CellBuffer f = variedFrame();
    OutputWriter w(ColorMode::TrueColor);
    std::string out;
    w.Render(f, CursorState{true, 10, 10}, out);
    char32_t r = U'a';
    for (auto _ : state) {
        // Flipping between 'a' and 'b' makes the cell differ from the last render on every pass.
        // The cell keeps its style, so only its character changes.
        r = r == U'a' ? U'b' : U'a';
        f.Set(120, 30, r, f.At(120, 30).style);
        out.clear();
        w.Render(f, CursorState{true, 10, 10}, out);
        benchmark::DoNotOptimize(out);
    }
    state.counters["bytes"] = static_cast<double>(out.size());
}
BENCHMARK(BM_OneChangedCell);

void BM_FullFrame(benchmark::State& state) {
    CellBuffer f = variedFrame();
    const ColorMode mode = static_cast<ColorMode>(state.range(0));
    OutputWriter w(mode);
    std::string out;
    for (auto _ : state) {
        // Invalidate comes before each render so that every pass writes the whole frame. The
        // "bytes" counter then compares the colour mode chosen by range(0).
        w.Invalidate();
        out.clear();
        w.Render(f, CursorState{true, 10, 10}, out);
        benchmark::DoNotOptimize(out);
    }
    state.counters["bytes"] = static_cast<double>(out.size());
    state.counters["cells"] = width * height;
}
BENCHMARK(BM_FullFrame)
    ->Arg(static_cast<int>(ColorMode::TrueColor))
    ->Arg(static_cast<int>(ColorMode::Palette256))
    ->Arg(static_cast<int>(ColorMode::Ansi16));

void BM_DecodePaste(benchmark::State& state) {
    // The text is wrapped in the bracketed-paste start and end sequences. It is filled to at least
    // 1 MiB with lines that end in \r, as a terminal sends Enter.
    std::string bytes = "\x1b[200~";
    const std::string line = "\tif err := run(ctx, \"héllo wörld\"); err != nil { return err }\r";
    while (bytes.size() < (1 << 20)) {
        bytes += line;
    }
    bytes += "\x1b[201~";
    const TimePoint t{};
    std::vector<Event> events;
    events.reserve(bytes.size());
    for (auto _ : state) {
        // A new decoder for each pass keeps any state left from the last paste out of this one.
        InputDecoder d;
        events.clear();
        // As the terminal screen reads it: 64 KiB at a time.
        for (size_t i = 0; i < bytes.size(); i += 65536) {
            // substr cuts the last chunk short at the end of the text, so a length that is not a
            // multiple of 65536 still feeds every byte once.
            d.Feed(std::string_view(bytes).substr(i, 65536), t, events);
        }
        benchmark::DoNotOptimize(events);
    }
    // This reports throughput over every pass, each pass fed the whole paste.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
    state.counters["events"] = static_cast<double>(events.size());
}
BENCHMARK(BM_DecodePaste)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
