// The language server as the editor's user meets it.
//
// Typing: 500 keys typed one at a time into a 1 MB Go file, each followed by its frame, with the
// real Go language server running and with none (as -no-lsp), in the same run. Wall time, the
// UI thread's CPU time and the whole editor process's CPU time (the UI thread plus the client's
// writer and reader threads; the server's own CPU is not the editor's), and their ratios.
//
// Completion: the editor's own time from the server's answer (the raw JSON result of 5,000
// items) to the box drawn on the screen, and the time the box's filter takes per typed key on
// those 5,000 items.
#include <time.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include <fmt/format.h>

#include "app/app.hpp"
#include "golang/profile.hpp"
#include "lsp/decode.hpp"
#include "testkit/scoped_env.hpp"
#include "testkit/sim_screen.hpp"
#include "testkit/temp_dir.hpp"
#include "ui/painter.hpp"

namespace {

using namespace tavrin;
using namespace std::chrono_literals;

constexpr int typedKeys = 500;

double cpuSeconds(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// A valid Go file of about `size` bytes: one package of many small functions.
std::string bigGoFile(size_t size) {
    std::string text = "package big\n\nimport \"fmt\"\n\n";
    for (int i = 0; text.size() < size; ++i) {
        text += fmt::format(
            "// F{0} adds its arguments and prints them.\nfunc F{0}(a, b int) int {{\n"
            "\ts := a + b\n\tfmt.Println(\"F{0}\", a, b, s)\n\treturn s\n}}\n\n",
            i);
    }
    return text;
}

struct Typing {
    double wall = 0, ui = 0, process = 0;
};

// Types `typedKeys` characters into the middle of the file, each key its own turn.
Typing typeInto(bool withServer) {
    testkit::TempDir dir;
    testkit::ScopedEnv env;
    env.UseOfflineGo(dir.Path());
    dir.WriteFile("mod/go.mod", "module example.com/big\n\ngo 1.19\n");
    std::string path = dir.WriteFile("mod/big.go", bigGoFile(1 << 20));

    testkit::SimScreen screen(120, 40);
    app::App app(screen, "tavrin-classic", golang::Profile());
    app.Open(path);
    if (withServer) {
        app.StartLanguageServer(dir.Join("mod"));
        auto deadline = std::chrono::steady_clock::now() + 120s;
        while (!app.LanguageService().Knows(path) && std::chrono::steady_clock::now() < deadline) {
            app.Run();
            std::this_thread::sleep_for(20ms);
        }
        if (!app.LanguageService().Knows(path)) {
            std::fprintf(stderr, "the server did not start: %s\n",
                         app.LanguageService().Status().c_str());
            return {};
        }
        // Let the server finish its first look at the file before the keys come.
        std::this_thread::sleep_for(3s);
        app.Run();
    }
    app.activeView()->GoToLine(10000);
    app.Run();

    Typing t;
    auto start = std::chrono::steady_clock::now();
    double ui0 = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    double proc0 = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    for (int i = 0; i < typedKeys; ++i) {
        screen.InjectRune(static_cast<char32_t>('a' + i % 26));
        app.Run();
    }
    t.ui = cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - ui0;
    t.process = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - proc0;
    t.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    app.StopLanguageServer();
    return t;
}

void typingTable() {
    Typing off = typeInto(false);
    Typing on = typeInto(true);
    auto ms = [](double s) { return fmt::format("{:10.1f}", s * 1000); };
    auto ratio = [](double a, double b) {
        return b > 0 ? fmt::format("{:8.2f}", a / b) : "     n/a";
    };
    std::printf("\nTyping %d keys, one turn each, into a 1 MB Go file\n", typedKeys);
    std::printf("%-28s %10s %10s %8s\n", "", "-no-lsp ms", "gopls ms", "ratio");
    std::printf("%-28s %s %s %s\n", "wall", ms(off.wall).c_str(), ms(on.wall).c_str(),
                ratio(on.wall, off.wall).c_str());
    std::printf("%-28s %s %s %s\n", "UI thread CPU", ms(off.ui).c_str(), ms(on.ui).c_str(),
                ratio(on.ui, off.ui).c_str());
    std::printf("%-28s %s %s %s\n", "editor process CPU", ms(off.process).c_str(),
                ms(on.process).c_str(), ratio(on.process, off.process).c_str());
}

// The raw result of a completion request with `n` items, as the server sends it.
std::string completionAnswer(int n) {
    std::string raw = R"({"isIncomplete":false,"items":[)";
    for (int i = 0; i < n; ++i) {
        raw += fmt::format(
            R"x({}{{"label":"Item{}","kind":{},"detail":"func(a int) string","sortText":"{:05}",)x"
            R"x("filterText":"Item{}","insertText":"Item{}(${{1:a}})","insertTextFormat":2}})x",
            i ? "," : "", i, 2 + i % 5, i, i, i);
    }
    return raw + "]}";
}

void BM_CompletionAnswerToScreen(benchmark::State& state) {
    std::string raw = completionAnswer(5000);
    testkit::SimScreen screen(120, 40);
    auto theme = theme::Default("");
    app::CompletionBox box;
    for (auto _ : state) {
        auto items = lsp::decodeCompletion(raw);
        box.Show(std::move(*items), "", 30, 10, ui::Rect{0, 0, 120, 40});
        box.Draw(ui::NewPainter(screen), *theme);
        screen.Show();
    }
}
BENCHMARK(BM_CompletionAnswerToScreen)->Unit(benchmark::kMillisecond);

// The same without reading the JSON: the box's own part.
void BM_CompletionShowAndDraw(benchmark::State& state) {
    auto decoded = lsp::decodeCompletion(completionAnswer(5000));
    testkit::SimScreen screen(120, 40);
    auto theme = theme::Default("");
    app::CompletionBox box;
    for (auto _ : state) {
        box.Show(*decoded, "", 30, 10, ui::Rect{0, 0, 120, 40});
        box.Draw(ui::NewPainter(screen), *theme);
        screen.Show();
    }
}
BENCHMARK(BM_CompletionShowAndDraw)->Unit(benchmark::kMillisecond);

// One typed key while the box is open: the word grows by a letter and the 5,000 labels are
// filtered again, then the box is drawn.
void BM_CompletionFilterPerKey(benchmark::State& state) {
    auto items = lsp::decodeCompletion(completionAnswer(5000));
    testkit::SimScreen screen(120, 40);
    auto theme = theme::Default("");
    app::CompletionBox box;
    box.Show(std::move(*items), "", 30, 10, ui::Rect{0, 0, 120, 40});
    const std::string words[] = {"i", "it", "ite", "item", "item4", "item49", "item4", "item"};
    size_t i = 0;
    for (auto _ : state) {
        box.SetPrefix(words[i++ % std::size(words)]);
        box.Draw(ui::NewPainter(screen), *theme);
    }
    state.counters["matches"] = static_cast<double>(box.Matches().size());
}
BENCHMARK(BM_CompletionFilterPerKey)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    typingTable();
    return 0;
}
