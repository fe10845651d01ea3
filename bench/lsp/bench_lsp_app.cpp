// The language server as the editor's user meets it.
//
// Typing: 500 keys typed one at a time into a 1 MB Go file, each followed by its frame, with the
// real Go language server running and with none (as -no-lsp), in the same run. Wall time, the
// UI thread's CPU time and the whole editor process's CPU time (the UI thread plus the client's
// writer and reader threads; the server's own CPU is not the editor's), and their ratios.
//
// Completion: the editor's own time from the server's answer (a reply of 5,000 items, shaped as
// the Go server's) to the box drawn on the screen, on one thread and then through the client
// with its pipe and threads, and the time the box's filter takes per typed key on those items.
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <any>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "app/app.hpp"
#include "golang/profile.hpp"
#include "lsp/client.hpp"
#include "lsp/decode.hpp"
#include "testkit/fake_peer.hpp"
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

// What one run of typing cost, over the turns the loop ran: for each key, from the key to its
// frame, and after the last key, the turns that woke for what followed it (the text sent to the
// server, its diagnostics arriving), for `aftermath`. Idle time between turns, when the editor
// would wait for input, is not counted. The UI thread's time splits into its CPU time and its
// wait for a core while runnable (other processes, the server among them, had the cores); it
// waits voluntarily only when it blocks.
struct Typing {
    double wall = 0, ui = 0, uiWaitingForCore = 0, process = 0, serverTyping = 0, server = 0;
    int turns = 0, wakeUps = 0, uiWaits = 0;
    // The part of wall, ui and turns after the last key's frame.
    double afterWall = 0, afterUI = 0;
    int afterTurns = 0;
};

constexpr auto aftermath = 300ms;

// How many times the calling thread has given up its core to wait.
long voluntarySwitches() {
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return u.ru_nvcsw;
}

// The scheduler's account of the calling thread: time runnable but waiting for a core, in
// seconds.
double waitForCore() {
    std::FILE* f = std::fopen("/proc/thread-self/schedstat", "r");
    unsigned long long run = 0, wait = 0;
    if (f != nullptr) {
        if (std::fscanf(f, "%llu %llu", &run, &wait) != 2) {
            wait = 0;
        }
        std::fclose(f);
    }
    return static_cast<double>(wait) * 1e-9;
}

// The CPU time the editor's child processes (the language server) have used so far, in seconds.
double childrenCPU() {
    double total = 0;
    long tick = sysconf(_SC_CLK_TCK);
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream children(task.path() / "children");
        for (int pid = 0; children >> pid;) {
            std::ifstream stat(fmt::format("/proc/{}/stat", pid));
            std::string text((std::istreambuf_iterator<char>(stat)), {});
            // The fields after the command's closing parenthesis; utime and stime are the 12th
            // and 13th of them.
            std::istringstream rest(text.substr(text.rfind(')') + 2));
            std::string field;
            unsigned long long utime = 0, stime = 0;
            for (int i = 0; i < 11 && rest >> field; ++i) {
            }
            rest >> utime >> stime;
            total += static_cast<double>(utime + stime) / static_cast<double>(tick);
        }
    }
    return total;
}

// The measured turns, in functions of their own so that a profiler can count them apart, e.g.
// valgrind --tool=callgrind --toggle-collect='*typingTurns<true>*' for the typing turns with
// the server, '*aftermathTurns<true>*' for the turns after them.
template <bool WithServer>
[[gnu::noipa]] int typingTurns(const std::function<int()>& settle) {
    return settle();
}
template <bool WithServer>
[[gnu::noipa]] int aftermathTurns(const std::function<int()>& settle) {
    return settle();
}

// Types `typedKeys` characters into the middle of the file, each key its own turns until the
// loop has nothing left to do, as the editor's loop runs them (without its disk watch, which is
// a loop of its own).
Typing typeInto(bool withServer) {
    testkit::TempDir dir;
    testkit::ScopedEnv env;
    env.UseOfflineGo(dir.Path());
    dir.WriteFile("mod/go.mod", "module example.com/big\n\ngo 1.19\n");
    std::string path = dir.WriteFile("mod/big.go", bigGoFile(1 << 20));

    testkit::SimScreen screen(120, 40);
    app::App app(screen, "tavrin-classic", golang::Profile());
    app.Open(path);
    std::function<int()> settle = [&] {
        int turns = 0;
        while (app.Step()) {
            ++turns;
        }
        return turns + 1;
    };
    if (withServer) {
        app.StartLanguageServer(dir.Join("mod"));
        auto deadline = std::chrono::steady_clock::now() + 120s;
        while (app.LanguageService().DiagnosticsRevision() == 1 &&
               std::chrono::steady_clock::now() < deadline) {
            settle();
            std::this_thread::sleep_for(20ms);
        }
        if (!app.LanguageService().Knows(path)) {
            std::fprintf(stderr, "the server did not start: %s\n",
                         app.LanguageService().Status().c_str());
            return {};
        }
        // The first diagnostics are in: let the server finish its first look at the file.
        std::this_thread::sleep_for(2s);
        settle();
    }
    app.activeView()->GoToLine(10000);
    settle();

    Typing t;
    // One measured stretch of turns.
    auto measured = [&](bool after) {
        auto wall0 = std::chrono::steady_clock::now();
        double ui0 = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        double wait0 = waitForCore();
        long switches0 = voluntarySwitches();
        int turns = withServer
                        ? (after ? aftermathTurns<true>(settle) : typingTurns<true>(settle))
                        : (after ? aftermathTurns<false>(settle) : typingTurns<false>(settle));
        t.turns += turns;
        t.uiWaits += static_cast<int>(voluntarySwitches() - switches0);
        t.uiWaitingForCore += waitForCore() - wait0;
        double ui = cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - ui0;
        double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
        t.ui += ui;
        t.wall += wall;
        if (after) {
            t.afterUI += ui;
            t.afterWall += wall;
            t.afterTurns += turns;
        }
    };
    int interrupts0 = screen.interrupts;
    double proc0 = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    double server0 = childrenCPU();
    for (int i = 0; i < typedKeys; ++i) {
        screen.InjectRune(static_cast<char32_t>('a' + i % 26));
        measured(false);
    }
    t.serverTyping = childrenCPU() - server0;
    for (auto end = std::chrono::steady_clock::now() + aftermath;
         std::chrono::steady_clock::now() < end;) {
        std::this_thread::sleep_for(1ms);
        if (screen.HasPendingEvent()) {
            measured(true);
        }
    }
    t.process = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - proc0;
    t.server = childrenCPU() - server0;
    t.wakeUps = screen.interrupts - interrupts0;
    app.StopLanguageServer();
    return t;
}

template <class F>
double median(const std::vector<Typing>& runs, F field) {
    std::vector<double> v;
    for (const Typing& t : runs) {
        v.push_back(static_cast<double>(field(t)));
    }
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void typingTable(int rounds) {
    std::vector<Typing> off, on;
    for (int r = 0; r < rounds; ++r) {
        off.push_back(typeInto(false));
        on.push_back(typeInto(true));
    }
    std::printf(
        "\nTyping %d keys, one at a time, into a 1 MB Go file, and what follows for %lld ms: "
        "medians of %d rounds\n",
        typedKeys, static_cast<long long>(aftermath.count()), rounds);
    std::printf("%-32s %10s %10s %8s\n", "", "-no-lsp", "gopls", "ratio");
    auto row = [&](const char* name, auto field, bool millis) {
        double a = median(off, field);
        double b = median(on, field);
        double scale = millis ? 1000 : 1;
        std::printf("%-32s %10.1f %10.1f %8s\n", name, a * scale, b * scale,
                    a > 0 ? fmt::format("{:.2f}", b / a).c_str() : "n/a");
    };
    row(
        "wall ms, the turns summed", [](const Typing& t) { return t.wall; }, true);
    row(
        "  typing turns", [](const Typing& t) { return t.wall - t.afterWall; }, true);
    row(
        "  aftermath turns", [](const Typing& t) { return t.afterWall; }, true);
    row(
        "UI thread CPU ms", [](const Typing& t) { return t.ui; }, true);
    row(
        "  typing turns", [](const Typing& t) { return t.ui - t.afterUI; }, true);
    row(
        "  aftermath turns", [](const Typing& t) { return t.afterUI; }, true);
    row(
        "editor process CPU ms", [](const Typing& t) { return t.process; }, true);
    row(
        "server CPU ms while typing", [](const Typing& t) { return t.serverTyping; }, true);
    row(
        "server CPU ms, all", [](const Typing& t) { return t.server; }, true);
    row(
        "UI thread waiting for a core ms", [](const Typing& t) { return t.uiWaitingForCore; },
        true);
    row(
        "UI thread blocking waits", [](const Typing& t) { return t.uiWaits; }, false);
    row(
        "turns", [](const Typing& t) { return t.turns; }, false);
    row(
        "  aftermath turns", [](const Typing& t) { return t.afterTurns; }, false);
    row(
        "wake-ups", [](const Typing& t) { return t.wakeUps; }, false);
    std::printf("each round:");
    for (int r = 0; r < rounds; ++r) {
        std::printf("  UI %.1f/%.1f ms", off[r].ui * 1000, on[r].ui * 1000);
    }
    std::printf("\n");
}

// The raw result of a completion request with `n` items, shaped as the Go language server
// sends it after a package's name and a full stop: each item with its label, kind, detail, most
// with a few lines of documentation (quotes and line breaks escaped), sort and filter texts, and
// a text edit with its range; the first preselected. About 500 bytes an item, as the server's.
std::string completionAnswer(int n) {
    static constexpr const char* words[] = {"Allow",  "Canonical", "Header", "Key",     "Request",
                                            "Serve",  "Handler",   "Status", "Read",    "Timeout",
                                            "Client", "Cookie",    "Detect", "Content", "Type"};
    static constexpr int kinds[] = {21, 21, 3, 6, 21, 22, 8, 3, 7, 5};
    static constexpr const char* details[] = {
        "func(h http.Handler) http.Handler",
        "func(s string) string",
        "untyped int",
        "struct{...}",
        "func(w http.ResponseWriter, r *http.Request, url string, code int)",
        "interface{...}"};
    static constexpr std::string_view sentence =
        R"(returns the canonical format of the\nheader key s. For example, the key for )"
        R"(\"accept-encoding\" is \"Accept-Encoding\".\n)";
    std::string raw = R"({"isIncomplete":true,"items":[)";
    for (int i = 0; i < n; ++i) {
        std::string label = fmt::format("{}{}{}", words[i % 15], words[(i / 15) % 15], i);
        std::string doc;
        if (i % 30 != 7) {
            doc = R"(,"documentation":")" + label + " ";
            for (int k = 0; k < 1 + i % 3; ++k) {
                doc += sentence;
            }
            doc += '"';
        }
        raw += fmt::format(
            R"({}{{"label":"{}","kind":{},"detail":"{}"{}{},"sortText":"{:05}","filterText":"{}",)"
            R"("insertTextFormat":1,"textEdit":{{"range":{{"start":{{"line":18,"character":6}},)"
            R"("end":{{"line":18,"character":6}}}},"newText":"{}"}}}})",
            i ? "," : "", label, kinds[i % 10], details[i % 6], doc,
            i == 0 ? R"(,"preselect":true)" : "", i, label, label);
    }
    return raw + "]}";
}

// All the editor's own work on the answer, on one thread: the reply's one pass, in which the
// connection checks it and reads the items (as its reader thread does), then the box filled and
// drawn (as the UI thread does).
void BM_CompletionAnswerToScreen(benchmark::State& state) {
    std::string reply = fmt::format(R"({{"jsonrpc":"2.0","result":{},"id":7}})",
                                    completionAnswer(static_cast<int>(state.range(0))));
    testkit::SimScreen screen(120, 40);
    auto theme = theme::Default("");
    app::CompletionBox box;
    std::any read;
    json::MemberReader reader = [&](std::string_view key, std::string_view text, size_t at) {
        return key == "result" ? lsp::readCompletion(text, at, read) : std::string_view::npos;
    };
    if (!json::Members(reply, reader) ||
        std::any_cast<std::vector<lsp::CompletionItem>>(&read) == nullptr) {
        state.SkipWithError("the answer is not read in one pass");
        return;
    }
    state.counters["bytes"] = static_cast<double>(reply.size());
    for (auto _ : state) {
        auto members = json::Members(reply, reader);
        box.Show(std::any_cast<std::vector<lsp::CompletionItem>&&>(std::move(read)), "", 30, 10,
                 ui::Rect{0, 0, 120, 40});
        box.Draw(ui::NewPainter(screen), *theme);
        screen.Show();
        benchmark::DoNotOptimize(members);
    }
}
// 400 items is the most the Go server sent here with 5,000 candidates in scope: it cuts its
// list short (100 to 400 items, 33 to 133 KB, over repeated requests; 177 items, 91 KB, for the
// members of net/http). 5,000 is the large case, for the box's own limits.
BENCHMARK(BM_CompletionAnswerToScreen)->Arg(400)->Arg(5000)->Unit(benchmark::kMillisecond);

// The whole way from the server's answer to the screen, as the editor takes it: a client on a
// pipe asks for completion, a thread playing the server answers with the items, and the
// time runs from the moment the answer's last byte is in the pipe to the box's frame written to
// the screen. On the way: the connection's reader thread cuts the frame, checks it and reads the
// items in one pass, then the UI thread, which was waiting for the reply, fills the box and
// draws it.
void BM_CompletionAnswerThroughTheClient(benchmark::State& state) {
    std::string raw = completionAnswer(static_cast<int>(state.range(0)));
    testkit::FakePeer peer;
    lsp::Client client(
        std::make_unique<jsonrpc::PipeStream>(peer.TakeWriteEnd(), peer.TakeReadEnd()), "/tmp",
        "bench");
    client.Start();
    // The length of the first whole frame in what the client wrote, or 0.
    auto frame = [](std::string_view s) -> size_t {
        size_t end = s.find("\r\n\r\n");
        if (end == std::string_view::npos) {
            return 0;
        }
        size_t n = std::strtoul(std::string(s.substr(16, end - 16)).c_str(), nullptr, 10);
        return s.size() >= end + 4 + n ? end + 4 + n : 0;
    };
    // Answers the next request with `result`; returns when the last byte is in the pipe.
    auto answer = [&](std::string_view result) {
        std::string got = peer.ReadUntil([&](std::string_view s) { return frame(s) > 0; });
        size_t n = frame(got);
        std::string body = got.substr(got.find("\r\n\r\n") + 4, n - got.find("\r\n\r\n") - 4);
        peer.Take(n);
        size_t at = body.find("\"id\":");
        std::string id = body.substr(at + 5, body.find_first_of(",}", at) - at - 5);
        std::string reply = fmt::format(R"({{"jsonrpc":"2.0","result":{},"id":{}}})", result, id);
        peer.Send(fmt::format("Content-Length: {}\r\n\r\n{}", reply.size(), reply));
        return std::chrono::steady_clock::now();
    };
    std::thread init([&] {
        answer(R"({"capabilities":{}})");
        // The "initialized" notification.
        peer.Take(frame(peer.ReadUntil([&](std::string_view s) { return frame(s) > 0; })));
    });
    if (!client.Initialize(Context())) {
        init.join();
        state.SkipWithError("the client did not initialise");
        return;
    }
    init.join();
    testkit::SimScreen screen(120, 40);
    auto theme = theme::Default("");
    app::CompletionBox box;
    for (auto _ : state) {
        std::chrono::steady_clock::time_point lastByte;
        std::thread server([&] { lastByte = answer(raw); });
        auto items = client.Complete(Context(), "/tmp/x.go", 0, 0, "");
        if (!items) {
            server.join();
            state.SkipWithError(items.error().text.c_str());
            return;
        }
        box.Show(std::move(*items), "", 30, 10, ui::Rect{0, 0, 120, 40});
        box.Draw(ui::NewPainter(screen), *theme);
        screen.Show();
        auto drawn = std::chrono::steady_clock::now();
        server.join();
        state.SetIterationTime(std::chrono::duration<double>(drawn - lastByte).count());
    }
    (void)client.Close();
}
BENCHMARK(BM_CompletionAnswerThroughTheClient)
    ->Arg(400)
    ->Arg(5000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The same without reading the JSON: the UI thread's part. As in the editor, the box is hidden
// (and its items freed) before, and the items are the reader's to hand over; neither is timed.
void BM_CompletionShowAndDraw(benchmark::State& state) {
    auto decoded = lsp::decodeCompletion(completionAnswer(5000));
    testkit::SimScreen screen(120, 40);
    auto theme = theme::Default("");
    app::CompletionBox box;
    for (auto _ : state) {
        state.PauseTiming();
        box.Hide();
        std::vector<lsp::CompletionItem> items = *decoded;
        state.ResumeTiming();
        box.Show(std::move(items), "", 30, 10, ui::Rect{0, 0, 120, 40});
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
    const std::string words[] = {"a", "al", "all", "allow", "allowc", "allowca", "allowc", "allow"};
    size_t i = 0;
    for (auto _ : state) {
        box.SetPrefix(words[i++ % std::size(words)]);
        box.Draw(ui::NewPainter(screen), *theme);
    }
    state.counters["matches"] = static_cast<double>(box.Matches().size());
}
BENCHMARK(BM_CompletionFilterPerKey)->Unit(benchmark::kMicrosecond);

}  // namespace

// Besides the benchmark library's flags: --typing_rounds=N (3 by default; 0 leaves the typing
// table out).
int main(int argc, char** argv) {
    int rounds = 3;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg.starts_with("--typing_rounds=")) {
            rounds = std::atoi(argv[i] + arg.find('=') + 1);
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (rounds > 0) {
        typingTable(rounds);
    }
    return 0;
}
