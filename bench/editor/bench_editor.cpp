// What a keystroke costs the editor view in a large Go file: the edit, bringing the highlight up
// to date and drawing a 120×40 view with the cursor in the middle of the file. Files of 1 MB and
// 10 MB should cost the same: nothing per frame may grow with the file.

#include <benchmark/benchmark.h>

#include "common/go_text.hpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "buffer/buffer.hpp"
#include "editor/view.hpp"
#include "golang/highlight.hpp"
#include "testkit/sim_screen.hpp"
#include "theme/theme.hpp"
#include "ui/painter.hpp"

namespace {

namespace fs = std::filesystem;
using namespace tavrin;

constexpr size_t MB = 1 << 20;
constexpr int viewWidth = 120;
constexpr int viewHeight = 40;

// A view of a Go file of `size` bytes on a simulated screen, drawn once so that the highlight
// of the lines above the cursor is settled before timing starts.
struct Setup {
    fs::path dir;
    std::unique_ptr<buffer::Buffer> buf;
    editor::Clipboard clipboard;
    std::unique_ptr<editor::View> view;
    testkit::SimScreen screen{viewWidth, viewHeight};
    theme::ThemePtr theme = theme::Default("");

    explicit Setup(size_t size) {
        golang::Register();
        dir = fs::temp_directory_path() / ("tavrin-bench-editor-" + std::to_string(getpid()));
        fs::create_directories(dir);
        fs::path file = dir / "big.go";
        std::ofstream(file, std::ios::binary) << benchgo::GoText(size);
        auto opened = buffer::Open(file.string());
        if (!opened) {
            std::fprintf(stderr, "%s\n", opened.error().text.c_str());
            std::abort();
        }
        buf = std::move(*opened);
        view = editor::NewView(*buf, clipboard);
        view->SetBounds(ui::Rect{0, 0, viewWidth, viewHeight});
        // The middle of the file, at the end of a line that has some text.
        int line = buf->LineCount() / 2;
        while (buf->LineLen(line) < 10 && line + 1 < buf->LineCount()) {
            ++line;
        }
        buf->SetCursor({line, buf->LineLen(line)});
        draw();
    }
    ~Setup() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    void draw() { view->Draw(ui::NewPainter(screen), *theme); }
};

void BM_TypeAndDraw(benchmark::State& state) {
    Setup s(static_cast<size_t>(state.range(0)) * MB);
    // Typing and taking it back by turns keeps the line and the undo history from growing.
    bool typed = false;
    for (auto _ : state) {
        if (typed) {
            s.view->HandleKey(platform::KeyEvent{platform::Key::Backspace, 0, 0});
        } else {
            s.view->HandleKey(platform::KeyEvent{platform::Key::Rune, U'x', 0});
        }
        typed = !typed;
        s.draw();
    }
    state.counters["lines"] = s.buf->LineCount();
}
BENCHMARK(BM_TypeAndDraw)->Arg(1)->Arg(10)->Unit(benchmark::kMicrosecond);

// A line break changes the line count: every line below moves.
void BM_EnterAndDraw(benchmark::State& state) {
    Setup s(static_cast<size_t>(state.range(0)) * MB);
    bool typed = false;
    for (auto _ : state) {
        if (typed) {
            s.view->HandleKey(platform::KeyEvent{platform::Key::Backspace, 0, 0});
        } else {
            s.view->HandleKey(platform::KeyEvent{platform::Key::Enter, 0, 0});
        }
        typed = !typed;
        s.draw();
    }
}
BENCHMARK(BM_EnterAndDraw)->Arg(10)->Unit(benchmark::kMicrosecond);

// One line of `size` bytes in `lang`: minified JavaScript, or Go statements joined by ";".
std::string longLine(std::string_view lang, size_t size) {
    std::string out;
    out.reserve(size + 200);
    for (int i = 0; out.size() < size; ++i) {
        if (lang == "go") {
            out += "var v" + std::to_string(i) + " = f(a, \"s\", 1.5) + x[i] /* c */; ";
        } else {
            out += "function f" + std::to_string(i) +
                   "(a,b){var x=\"s\",y=/re/g;return a+b*2}var o={k:\"v\",n:[1,2,3],t:`t${x}`};";
        }
    }
    return out;
}

// Typing into a file of one 10 MB line and a short one below it (as minified sources end), at the
// long line's start, middle or end (0, 1, 2; 3 keeps typing at the end), in JavaScript or Go
// (0, 1): the cost per key must not grow with the line beyond what is drawn, though the short
// line below begins in the state the long one leaves.
void BM_TypeInLongLine(benchmark::State& state) {
    std::string_view lang = state.range(1) == 0 ? "javascript" : "go";
    if (lang == "go") {
        golang::Register();
    }
    fs::path dir = fs::temp_directory_path() / ("tavrin-bench-long-" + std::to_string(getpid()));
    fs::create_directories(dir);
    fs::path file = dir / (lang == "go" ? "long.go" : "long.js");
    std::ofstream(file, std::ios::binary) << longLine(lang, 10 * MB) << "\n// end\n";
    auto opened = buffer::Open(file.string());
    if (!opened) {
        std::fprintf(stderr, "%s\n", opened.error().text.c_str());
        std::abort();
    }
    std::unique_ptr<buffer::Buffer> buf = std::move(*opened);
    editor::Clipboard clipboard;
    auto view = editor::NewView(*buf, clipboard);
    view->SetBounds(ui::Rect{0, 0, viewWidth, viewHeight});
    testkit::SimScreen screen{viewWidth, viewHeight};
    theme::ThemePtr theme = theme::Default("");
    int len = buf->LineLen(0);
    int col = state.range(0) == 0 ? 0 : state.range(0) == 1 ? len / 2 : len;
    buf->SetCursor({0, col});
    auto draw = [&] { view->Draw(ui::NewPainter(screen), *theme); };
    draw();
    bool typed = false;
    for (auto _ : state) {
        if (typed && state.range(0) != 3) {
            view->HandleKey(platform::KeyEvent{platform::Key::Backspace, 0, 0});
        } else {
            view->HandleKey(platform::KeyEvent{platform::Key::Rune, U'x', 0});
        }
        typed = !typed;
        draw();
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
}
BENCHMARK(BM_TypeInLongLine)
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1}})
    ->ArgNames({"where", "go"})
    ->Unit(benchmark::kMicrosecond);

// A frame with nothing changed.
void BM_DrawUnchanged(benchmark::State& state) {
    Setup s(static_cast<size_t>(state.range(0)) * MB);
    for (auto _ : state) {
        s.draw();
    }
}
BENCHMARK(BM_DrawUnchanged)->Arg(10)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
