// The cost of drawing a full 200 x 60 screen of overlapping windows, a menu with its dropdown
// and submenu, the status line and a dialog, and the bytes the terminal is then sent.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/cell_buffer.hpp"
#include "platform/output_writer.hpp"
#include "platform/screen.hpp"
#include "theme/theme.hpp"
#include "ui/controls.hpp"
#include "ui/desktop.hpp"
#include "ui/dialog.hpp"
#include "ui/menu_bar.hpp"
#include "ui/status_bar.hpp"

namespace {

using namespace tavrin;

// The back buffer of a terminal screen, and nothing else.
class BackBuffer final : public platform::Screen {
public:
    // Every drawing call lands in cells, and the cursor is kept in cursor, so OutputWriter::Render
    // can later be handed both. Show, Sync and the event and mode hooks do nothing, so a frame
    // costs only the drawing.
    BackBuffer(int w, int h) : cells(w, h) {}
    Status Init() override { return {}; }
    void Fini() override {}
    int Width() const override { return cells.Width(); }
    int Height() const override { return cells.Height(); }
    void SetCell(int x, int y, char32_t r, platform::Style s) override { cells.Set(x, y, r, s); }
    void PutCell(int x, int y, const platform::Cell& c) override { cells.Put(x, y, c); }
    void AddMark(int x, int y, char32_t m) override { cells.AddMark(x, y, m); }
    platform::Cell GetCell(int x, int y) const override { return cells.Get(x, y); }
    // Clear fills every cell with a space in style s, leaving no earlier frame's text behind.
    void Clear(platform::Style s) override { cells.Fill({U' ', s}); }
    void ShowCursor(int x, int y) override { cursor = {true, x, y}; }
    // Hiding keeps the last position, so a later ShowCursor is the only thing that makes it
    // visible again.
    void HideCursor() override { cursor.Visible = false; }
    void SetCursorStyle(platform::CursorShape, platform::Color) override {}
    void Show() override {}
    void Sync() override {}
    std::optional<platform::Event> PollEvent() override { return std::nullopt; }
    void PostInterrupt() override {}
    void EnableMouse() override {}
    void DisableMouse() override {}
    void EnablePaste() override {}
    void DisablePaste() override {}
    void SetClipboard(std::string_view) override {}

    platform::CellBuffer cells;
    platform::CursorState cursor;
};

struct Scene {
    BackBuffer screen{200, 60};
    theme::ThemePtr theme = theme::Default("");
    std::unique_ptr<ui::Desktop> desk = ui::NewDesktop();
    std::vector<std::unique_ptr<ui::Window>> windows;
    std::unique_ptr<ui::MenuBar> bar;
    std::unique_ptr<ui::StatusBar> status;
    std::unique_ptr<ui::Dialog> dialog;

    explicit Scene(bool withDialog) {
        // Rows 1 to 58 (1 + 58 = 59) leave row 0 for the menu bar and row 59 for the status bar on
        // the 60-row screen.
        desk->SetBounds({0, 1, 200, 58});
        for (int w = 0; w < 8; ++w) {
            std::vector<std::string> lines;
            // Three hundred lines per list are far more than the 58 desktop rows, so every
            // window's list is full whatever its size.
            for (int i = 0; i < 300; ++i) {
                lines.push_back("func handler" + std::to_string(i) +
                                "(w http.ResponseWriter, r *http.Request) { // window " +
                                std::to_string(w) + " line " + std::to_string(i));
            }
            windows.push_back(
                ui::NewWindow("file" + std::to_string(w) + ".go", ui::NewListBox(lines)));
            // The windows vector keeps ownership; the desktop gets only the raw pointer.
            desk->Add(windows.back().get());
        }
        desk->Cascade();

        std::vector<ui::MenuItem> recent;
        for (int i = 0; i < 8; ++i) {
            recent.push_back(
                {"~" + std::to_string(i) + "~ project/file" + std::to_string(i) + ".go", "",
                 [] {}});
        }
        bar = ui::NewMenuBar({
            {"~F~ile",
             {{"~N~ew", "Ctrl-N", [] {}},
              {"~O~pen...", "F3", [] {}},
              {.Label = "~R~ecent files", .Items = recent},
              {.Separator = true},
              {"~S~ave", "F2", [] {}},
              {"Save ~a~s...", "", [] {}},
              {"~C~lose", "Alt-F3", [] {}, [] { return false; }},
              {.Separator = true},
              {"E~x~it", "Alt-X", [] {}}}},
            {"~E~dit", {{"~U~ndo", "Ctrl-Z", [] {}}}},
            {"~S~earch", {{"~F~ind...", "Ctrl-F", [] {}}}},
            {"~W~indow", {{"~T~ile", "", [] {}}}},
        });
        bar->SetBounds({0, 0, 200, 1});
        // From the File menu's first item, two Downs step over Open to Recent files, and Right
        // opens its submenu. The frame then holds both a dropdown and a submenu.
        bar->OpenMenu(0);
        bar->HandleKey({platform::Key::Down, 0, 0});
        bar->HandleKey({platform::Key::Down, 0, 0});
        bar->HandleKey({platform::Key::Right, 0, 0});

        status = ui::NewStatusBar(
            {{"F1", "Help"}, {"F2", "Save"}, {"F3", "Open"}, {"Alt-F3", "Close"}, {"F10", "Menu"}});
        status->SetBounds({0, 59, 200, 1});
        status->SetExtra("Ln 120, Col 14  UTF-8  LF");

        if (withDialog) {
            dialog = ui::NewDialog("Find");
            dialog->SetBounds({0, 0, 50, 10});
            dialog->Add(ui::NewLabel("~T~ext to find:"))->SetBounds(dialog->Layout(2, 2, 15, 1));
            dialog->Add(ui::NewInputLine("handler"))->SetBounds(dialog->Layout(18, 2, 28, 1));
            dialog->Add(ui::NewCheckBox("~C~ase sensitive", false))
                ->SetBounds(dialog->Layout(2, 4, 20, 1));
            dialog->Add(ui::NewButton("~O~K", [] {}))->SetBounds(dialog->Layout(12, 7, 6, 1));
            dialog->Add(ui::NewButton("Ca~n~cel", [] {}))->SetBounds(dialog->Layout(24, 7, 10, 1));
            // Centred in the same rectangle the desktop was given, so the dialog sits over the
            // windows rather than over the menu or status bar.
            dialog->CenterIn({0, 1, 200, 58});
        }
    }

    // Order matters: later draws overwrite earlier cells. The menu's dropdown thus covers the
    // windows, and the dialog covers everything.
    void Draw() {
        ui::Painter p = ui::NewPainter(screen);
        // Hidden at the start of each frame, so the cursor Render sees comes only from this
        // frame's controls.
        screen.HideCursor();
        desk->Draw(p, *theme);
        status->Draw(p, *theme);
        bar->Draw(p, *theme);
        if (dialog) {
            dialog->Draw(p, *theme);
        }
    }
};

void BM_DrawScreen(benchmark::State& state) {
    // Arg(0) builds the scene without the dialog and Arg(1) with it. Building happens once,
    // outside the timed loop.
    Scene scene(state.range(0) != 0);
    for (auto _ : state) {
        scene.Draw();
        // Reading a drawn cell through DoNotOptimize keeps the compiler from discarding the
        // drawing.
        benchmark::DoNotOptimize(scene.screen.cells.At(100, 30));
    }
    // 200 × 60 = 12000 cells per frame, a fixed figure reported beside the timing.
    state.counters["cells"] = 200 * 60;
    // kIsRate divides the iteration count by elapsed seconds, giving frames per second.
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DrawScreen)->Arg(0)->Arg(1)->ArgName("dialog")->Unit(benchmark::kMicrosecond);

// Draws and renders frame after frame as the user steps through the dropdown: the bytes a
// frame costs once the first, full frame has been sent.
void BM_FrameBytes(benchmark::State& state) {
    Scene scene(false);
    platform::OutputWriter writer(platform::ColorMode::TrueColor);
    std::string out;
    scene.Draw();
    // The first Render sends the whole screen. The second, after redrawing an identical scene,
    // measures what the same writer sends when no cell changed.
    writer.Render(scene.screen.cells, scene.screen.cursor, out);
    size_t first = out.size();
    out.clear();
    scene.Draw();
    writer.Render(scene.screen.cells, scene.screen.cursor, out);
    size_t unchanged = out.size();

    size_t bytes = 0;
    int frames = 0;
    for (auto _ : state) {
        // Each iteration moves the submenu selection one step, so each frame differs from the last
        // by a few cells.
        scene.bar->HandleKey({platform::Key::Down, 0, 0});
        scene.Draw();
        out.clear();
        writer.Render(scene.screen.cells, scene.screen.cursor, out);
        bytes += out.size();
        ++frames;
    }
    state.counters["first_frame_bytes"] = static_cast<double>(first);
    state.counters["unchanged_frame_bytes"] = static_cast<double>(unchanged);
    // max(frames, 1) keeps the average from dividing by zero if the loop ran no iterations.
    state.counters["menu_step_bytes"] = static_cast<double>(bytes) / std::max(frames, 1);
}
BENCHMARK(BM_FrameBytes)->Unit(benchmark::kMicrosecond);

// Moving a window by one cell: the whole desktop redraws and every moved cell is sent.
void BM_DragWindowBytes(benchmark::State& state) {
    Scene scene(false);
    // The menu is closed so that its dropdown no longer covers the desktop.
    scene.bar->Close();
    platform::OutputWriter writer(platform::ColorMode::TrueColor);
    std::string out;
    scene.Draw();
    // One full frame is rendered outside the loop, so the loop's bytes are only what each move
    // changes.
    writer.Render(scene.screen.cells, scene.screen.cursor, out);
    ui::Window* top = scene.desk->Active();
    size_t bytes = 0;
    int frames = 0;
    int dx = 1;
    for (auto _ : state) {
        ui::Rect b = top->Bounds();
        // The direction flips when X passes 30 or drops below 1. Starting at X = 5 with dx = 1, X
        // climbs to 31, flips, falls to 0, flips again; once inside, it bounces between 0 and 31.
        if (b.X > 30 || b.X < 1) {
            dx = -dx;
        }
        // Only the active window moves, one column per frame, and the whole scene is then redrawn.
        top->SetBounds(b.Move(dx, 0));
        scene.Draw();
        out.clear();
        writer.Render(scene.screen.cells, scene.screen.cursor, out);
        bytes += out.size();
        ++frames;
    }
    // Average bytes Render sent per one-cell move, over every iteration.
    state.counters["bytes_per_frame"] = static_cast<double>(bytes) / std::max(frames, 1);
}
BENCHMARK(BM_DragWindowBytes)->Unit(benchmark::kMicrosecond);

}  // namespace

// Supplies main, which runs every benchmark registered above.
BENCHMARK_MAIN();
