// What one typed character costs the whole editor: the application takes the key, the buffer
// changes, the highlight catches up, the desktop, status line and menu bar are drawn into a
// 120×40 frame, and the output writer turns that frame into the bytes a terminal would get.
// A 10 MB file and a 100 KB file should cost the same: only the visible lines may be drawn.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>

#include "app/app.hpp"
#include "common/go_text.hpp"
#include "golang/highlight.hpp"
#include "golang/profile.hpp"
#include "platform/cell_buffer.hpp"
#include "platform/output_writer.hpp"
#include "platform/screen.hpp"

namespace {

namespace fs = std::filesystem;
using namespace tavrin;

constexpr int screenWidth = 120;
constexpr int screenHeight = 40;

// The terminal screen without the terminal: the same back buffer and output writer, with the
// bytes of each frame kept in memory and counted instead of written to a tty.
class WriterScreen final : public platform::Screen {
public:
    WriterScreen(int width, int height) : back_(width, height) {}

    Status Init() override { return {}; }
    void Fini() override {}
    int Width() const override { return back_.Width(); }
    int Height() const override { return back_.Height(); }
    void SetCell(int x, int y, char32_t rune, platform::Style style) override {
        back_.Set(x, y, rune, style);
    }
    void PutCell(int x, int y, const platform::Cell& cell) override { back_.Put(x, y, cell); }
    void AddMark(int x, int y, char32_t mark) override { back_.AddMark(x, y, mark); }
    platform::Cell GetCell(int x, int y) const override { return back_.Get(x, y); }
    void Clear(platform::Style style) override { back_.Fill(platform::Cell{U' ', style}); }
    void ShowCursor(int x, int y) override {
        cursor_.Visible = true;
        cursor_.X = x;
        cursor_.Y = y;
    }
    void HideCursor() override { cursor_.Visible = false; }
    void SetCursorStyle(platform::CursorShape shape, platform::Color color) override {
        cursor_.Shape = shape;
        cursor_.CursorColor = color;
    }
    void Show() override {
        frame_.clear();
        writer_.Render(back_, cursor_, frame_);
        bytes += frame_.size();
    }
    void Sync() override { writer_.Invalidate(); }
    std::optional<platform::Event> PollEvent() override {
        if (events_.empty()) {
            return std::nullopt;
        }
        platform::Event e = std::move(events_.front());
        events_.pop_front();
        return e;
    }
    void PostInterrupt() override { events_.push_back(platform::InterruptEvent{}); }
    void EnableMouse() override {}
    void DisableMouse() override {}
    void EnablePaste() override {}
    void DisablePaste() override {}
    void SetClipboard(std::string_view) override {}

    void Push(platform::Event e) { events_.push_back(std::move(e)); }
    // The bytes of the last frame.
    const std::string& Frame() const { return frame_; }

    size_t bytes = 0;  // every frame's bytes since the start

private:
    platform::CellBuffer back_;
    platform::OutputWriter writer_;
    platform::CursorState cursor_;
    std::string frame_;
    std::deque<platform::Event> events_;
};

// The editor with one window on a Go file of `size` bytes, the cursor at the end of a line in
// the middle of the file, and that screen already drawn, so timing starts from a settled frame.
struct Setup {
    fs::path dir;
    WriterScreen screen{screenWidth, screenHeight};
    std::unique_ptr<app::App> app;
    int lines = 0;

    explicit Setup(size_t size) {
        golang::Register();
        dir = fs::temp_directory_path() / ("tavrin-bench-app-" + std::to_string(getpid()));
        fs::create_directories(dir);
        fs::path file = dir / "big.go";
        if (!benchgo::WriteGoFile(file, size)) {
            std::fprintf(stderr, "cannot write %s\n", file.c_str());
            std::abort();
        }
        app = std::make_unique<app::App>(screen, "tavrin-classic", golang::Profile());
        app->Open(file.string());
        editor::View* view = app->activeView();
        if (view == nullptr) {
            std::fprintf(stderr, "the editor opened no window on %s\n", file.c_str());
            std::abort();
        }
        buffer::Buffer& buf = view->Buffer();
        lines = buf.LineCount();
        // The middle of the file, at the end of an ordinary line: some text, and short enough
        // that typing at its end does not scroll the window sideways.
        int line = lines / 2;
        while ((buf.LineLen(line) < 10 || buf.LineLen(line) > 60) && line + 1 < lines) {
            ++line;
        }
        view->GoToLine(line + 1);
        buf.SetCursor({line, buf.LineLen(line)});
        view->EnsureCursorVisible();
        // Two frames: the first paints the whole screen, the second shows that nothing is left.
        app->Step();
        app->Step();
    }
    ~Setup() {
        app.reset();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

// A turn of the event loop draws the frame, then takes the next key: in a run of turns each one
// draws what the previous key did. Typing a character and taking it back by turns keeps the
// line and the undo history from growing.
void BM_TypeCharacter(benchmark::State& state) {
    Setup s(static_cast<size_t>(state.range(0)) * 1024);
    bool typed = false;
    size_t before = s.screen.bytes;
    for (auto _ : state) {
        if (typed) {
            s.screen.Push(platform::KeyEvent{platform::Key::Backspace, 0, 0});
        } else {
            s.screen.Push(platform::KeyEvent{platform::Key::Rune, U'x', 0});
        }
        typed = !typed;
        s.app->Step();
    }
    state.counters["bytes/turn"] = benchmark::Counter(static_cast<double>(s.screen.bytes - before) /
                                                      static_cast<double>(state.iterations()));
    state.counters["lines"] = s.lines;
}
BENCHMARK(BM_TypeCharacter)->ArgName("KB")->Arg(100)->Arg(10 * 1024)->Unit(benchmark::kMicrosecond);

// A turn with no change at all: what every frame costs before any editing.
void BM_IdleTurn(benchmark::State& state) {
    Setup s(static_cast<size_t>(state.range(0)) * 1024);
    size_t before = s.screen.bytes;
    for (auto _ : state) {
        s.screen.Push(platform::InterruptEvent{});
        s.app->Step();
    }
    state.counters["bytes/turn"] = benchmark::Counter(static_cast<double>(s.screen.bytes - before) /
                                                      static_cast<double>(state.iterations()));
    state.counters["lines"] = s.lines;
}
BENCHMARK(BM_IdleTurn)->ArgName("KB")->Arg(100)->Arg(10 * 1024)->Unit(benchmark::kMicrosecond);

// 500 keys arriving together, as from a fast typist over a slow link or keys sent by a program,
// with a frame drawn after every `keys/frame` of them: 1 is what the event loop's turns do, the
// others show what drawing only once the waiting input has been handled would cost. Frames far
// apart are only cheap while the highlight can still follow the edits made between them.
void BM_KeyBurst(benchmark::State& state) {
    Setup s(10 * 1024 * 1024);
    const int perFrame = static_cast<int>(state.range(0));
    constexpr int keys = 500;
    size_t before = s.screen.bytes;
    for (auto _ : state) {
        for (int i = 0; i < keys; ++i) {
            platform::KeyEvent k = i % 2 == 0 ? platform::KeyEvent{platform::Key::Rune, U'x', 0}
                                              : platform::KeyEvent{platform::Key::Backspace, 0, 0};
            if (perFrame == 1) {
                s.screen.Push(k);
                s.app->Step();
                continue;
            }
            s.app->handle(k);
            if ((i + 1) % perFrame == 0 || i + 1 == keys) {
                s.app->Step();  // draws, and finds no event
            }
        }
    }
    state.counters["bytes/burst"] = benchmark::Counter(
        static_cast<double>(s.screen.bytes - before) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_KeyBurst)
    ->ArgName("keys/frame")
    ->Arg(1)
    ->Arg(16)
    ->Arg(500)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
