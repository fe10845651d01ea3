// The project tree opening a directory of 100,000 entries: what the UI thread spends in each
// step (the key that opens it, taking the listing in, a frame, a key, a refresh), and what the
// reader thread spends reading it. The UI-thread steps must each fit in a frame or two.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include <fmt/format.h>

#include "filetree/view.hpp"
#include "testkit/sim_screen.hpp"
#include "testkit/temp_dir.hpp"
#include "theme/theme.hpp"
#include "ui/painter.hpp"

namespace {

using namespace tavrin;
using Clock = std::chrono::steady_clock;

constexpr int entries = 100'000;

// <tmp>/huge holds `entries` empty files with names of the length real sources have.
const testkit::TempDir& project() {
    static testkit::TempDir* dir = [] {
        auto* d = new testkit::TempDir;
        std::filesystem::create_directory(d->Join("huge"));
        for (int i = 0; i < entries; ++i) {
            std::string p = d->Join(fmt::format("huge/generated_{:06}_test.go", i));
            int fd = ::open(p.c_str(), O_CREAT | O_WRONLY, 0644);
            if (fd >= 0) {
                ::close(fd);
            }
        }
        return d;
    }();
    return *dir;
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The CPU time this thread has used, in milliseconds: what the UI thread itself spends,
// whatever else the machine is busy with.
double cpuMs() {
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// Wall and CPU time of the UI thread for one step.
struct Step {
    double wall = 0;
    double cpu = 0;
    template <class F>
    void time(F&& f) {
        auto w = Clock::now();
        double c = cpuMs();
        f();
        cpu += cpuMs() - c;
        wall += ms(Clock::now() - w);
    }
    void report(benchmark::State& state, const std::string& name) const {
        auto n = static_cast<double>(state.iterations());
        state.counters[name + "_ms"] = wall / n;
        state.counters[name + "_cpu_ms"] = cpu / n;
    }
};

// A focused 100 × 50 view with "huge" selected, closed.
struct Scene {
    testkit::SimScreen screen{100, 50};
    theme::ThemePtr theme = theme::Default("");
    std::unique_ptr<filetree::View> view;

    Scene() {
        auto t = filetree::New(project().Path());
        if (!t || !(*t)->Wait(std::chrono::seconds(30))) {
            std::abort();
        }
        view = filetree::NewView(std::move(*t));
        view->SetBounds(ui::Rect{0, 0, 100, 50});
        view->SetFocused(true);
        view->Poll();
    }
    void draw() { view->Draw(ui::NewPainter(screen), *theme); }
    // Opens "huge" and waits, off the clock, until its listing is read.
    void open() {
        view->HandleKey({platform::Key::Enter, 0, 0});
        if (!view->Root().Wait(std::chrono::seconds(30))) {
            std::abort();
        }
    }
};

// Each step the UI thread takes, one iteration per opening of the directory: the key that
// opens it (waiting at most the patience), taking the listing in, a frame, End and a frame,
// Refresh (waiting at most the patience) and taking the new listing in.
void BM_OpenHugeDirectory(benchmark::State& state) {
    Step enter, takeIn, frame, end, refresh, refreshTakeIn;
    for (auto _ : state) {
        state.PauseTiming();
        Scene s;
        s.draw();
        state.ResumeTiming();

        enter.time([&] { s.view->HandleKey({platform::Key::Enter, 0, 0}); });
        s.view->Root().Wait(std::chrono::seconds(30));
        takeIn.time([&] { s.view->Poll(); });
        frame.time([&] { s.draw(); });
        end.time([&] {
            s.view->HandleKey({platform::Key::End, 0, 0});
            s.draw();
        });
        refresh.time([&] { s.view->Refresh(); });
        s.view->Root().Wait(std::chrono::seconds(30));
        refreshTakeIn.time([&] { s.view->Poll(); });
        benchmark::DoNotOptimize(s.screen.CellAt(0, 0));

        state.PauseTiming();
        s.view.reset();
        state.ResumeTiming();
    }
    enter.report(state, "enter");
    takeIn.report(state, "take_in");
    frame.report(state, "frame");
    end.report(state, "end_key");
    refresh.report(state, "refresh");
    refreshTakeIn.report(state, "refresh_take_in");
}
BENCHMARK(BM_OpenHugeDirectory)->Unit(benchmark::kMillisecond)->Iterations(5);

// A frame and a key with the directory open: the cost the user feels on every key.
void BM_KeyAndFrameInHugeDirectory(benchmark::State& state) {
    Scene s;
    s.open();
    s.view->Poll();
    for (auto _ : state) {
        s.view->HandleKey({platform::Key::Down, 0, 0});
        s.draw();
    }
}
BENCHMARK(BM_KeyAndFrameInHugeDirectory)->Unit(benchmark::kMillisecond);

// The reader thread's share: listing and sorting the directory.
void BM_ReadHugeDirectory(benchmark::State& state) {
    std::string dir = project().Join("huge");
    for (auto _ : state) {
        auto children = filetree::ReadChildren(dir);
        benchmark::DoNotOptimize(children);
    }
}
BENCHMARK(BM_ReadHugeDirectory)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
