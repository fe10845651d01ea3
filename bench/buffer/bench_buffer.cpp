// Speed and memory of the text buffer on a large file of Go-like text: open, whole text, save,
// search, and single edits with their undo and redo in a 2-million-line buffer next to the same
// edits in a 10-line one.
//
// The fixture (about 100 MB, mostly ASCII with a few non-ASCII comment lines) is generated once
// into a temporary directory ($TMPDIR or /tmp), which also receives the saved copies; saving
// includes flushing to stable storage, so its figure depends on that file system. The memory
// figures also open 100 MB of real Go sources (shorter lines, about 3.3 million of them).

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "buffer/buffer.hpp"
#include "common/go_text.hpp"

namespace {

using tavrin::buffer::Buffer;
using tavrin::buffer::Position;

constexpr size_t fixtureBytes = 100'000'000;

std::string goLikeText(size_t bytes) {
    static const char* const templates[] = {
        "func (s *Server) handleRequest%u(ctx context.Context, req *Request) (*Response, error) {",
        "\tif err := s.store.Put(ctx, fmt.Sprintf(\"key-%u\", req.ID), value); err != nil {",
        "\t\treturn nil, fmt.Errorf(\"storing %%q for request %%d: %%w\", key, req.ID, err)",
        "\t}",
        "\tvalues%u := make([]byte, 0, len(req.Items)*encodedItemSize+%u)",
        "\tfor index, item := range req.Items { // walk items in order",
        "\t\tvalues = append(values, item.Encode(s.codec, index)...) // item %u",
        "",
        "}",
        "\t// Größe der Warteschlange prüfen, ehe %u Einträge dazukommen",
    };
    std::string out;
    out.reserve(bytes + 200);
    uint32_t x = 12345;
    char line[200];
    while (out.size() < bytes) {
        x = x * 1103515245 + 12345;
        uint32_t pick = (x >> 16) % 100;
        // About 2% non-ASCII lines.
        size_t t = pick < 2 ? 9 : pick % 9;
        int n = std::snprintf(line, sizeof line, templates[t], x % 10007, x % 97);
        out.append(line, static_cast<size_t>(n));
        out.push_back('\n');
    }
    return out;
}

// A fresh directory for the fixture and the saved copies, removed with them at exit.
class TempDir {
public:
    TempDir() {
        path_ = (std::filesystem::temp_directory_path() / "bench-buffer.XXXXXX").string();
        if (::mkdtemp(path_.data()) == nullptr) {
            std::perror("mkdtemp");
            std::exit(1);
        }
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

const std::string& tempDir() {
    static TempDir dir;
    return dir.Path();
}

const std::string& fixturePath() {
    static std::string path = [] {
        std::string p = tempDir() + "/big.go";
        std::string text = goLikeText(fixtureBytes);
        std::ofstream(p, std::ios::binary)
            .write(text.data(), static_cast<std::streamsize>(text.size()));
        return p;
    }();
    return path;
}

size_t fixtureSize() { return std::filesystem::file_size(fixturePath()); }

const std::string& goSourcesPath() {
    static std::string path = [] {
        std::string p = tempDir() + "/sources.go";
        if (!tavrin::benchgo::WriteGoFile(p, fixtureBytes)) {
            std::fprintf(stderr, "cannot write %s\n", p.c_str());
            std::exit(1);
        }
        return p;
    }();
    return path;
}

Buffer& bigBuffer() {
    static std::unique_ptr<Buffer> b = [] {
        auto opened = tavrin::buffer::Open(fixturePath());
        if (!opened) {
            std::fprintf(stderr, "%s\n", opened.error().text.c_str());
            std::exit(1);
        }
        return std::move(*opened);
    }();
    return *b;
}

Buffer& smallBuffer() {
    static Buffer b = [] {
        Buffer s;
        std::string text = goLikeText(400);
        s.SetText(text.substr(0, text.find('\n', 350) + 1));
        return s;
    }();
    return b;
}

void BM_Open(benchmark::State& state) {
    const std::string& path = fixturePath();
    for (auto _ : state) {
        auto b = tavrin::buffer::Open(path);
        benchmark::DoNotOptimize(b);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fixtureSize()));
    state.counters["lines"] = bigBuffer().LineCount();
}
BENCHMARK(BM_Open)->Unit(benchmark::kMillisecond);

// The VmHWM (peak resident set) line of /proc/self/status, in bytes.
size_t peakResident() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::strtoull(line.c_str() + 6, nullptr, 10) * 1024;
        }
    }
    return 0;
}

// Bytes the allocator has handed out, mapped blocks included.
size_t heapInUse() {
    struct mallinfo2 m = ::mallinfo2();
    return m.uordblks + m.hblkhd;
}

// Child mode: a fresh process opens the file and reports its peak resident set before and after,
// so the figure holds nothing of the benchmark process's own fixtures; and the heap the open
// added beyond the file's own bytes, which is what the lines cost.
int openPeakChild(const char* path) {
    size_t before = peakResident();
    size_t heapBefore = heapInUse();
    auto b = tavrin::buffer::Open(path);
    if (!b) {
        return 1;
    }
    size_t heapAfter = heapInUse();
    size_t after = peakResident();
    std::printf("%zu %zu %d %zu\n", before, after, (*b)->LineCount(), heapAfter - heapBefore);
    return 0;
}

// Arg 0: the generated fixture; arg 1: real Go sources.
void BM_OpenPeakMemory(benchmark::State& state) {
    const std::string& path = state.range(0) == 0 ? fixturePath() : goSourcesPath();
    size_t before = 0, after = 0, heap = 0;
    int lines = 0;
    for (auto _ : state) {
        int fds[2];
        if (::pipe(fds) != 0) {
            state.SkipWithError("pipe");
            return;
        }
        pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(fds[1], 1);
            ::execl("/proc/self/exe", "bench_buffer", "--open-peak", path.c_str(), nullptr);
            ::_exit(127);
        }
        ::close(fds[1]);
        char out[128] = {};
        ssize_t n = ::read(fds[0], out, sizeof out - 1);
        ::close(fds[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (n <= 0 || std::sscanf(out, "%zu %zu %d %zu", &before, &after, &lines, &heap) != 4) {
            state.SkipWithError("child failed");
            return;
        }
    }
    double mb = 1e6;
    auto fileBytes = static_cast<double>(std::filesystem::file_size(path));
    state.counters["file_MB"] = fileBytes / mb;
    state.counters["lines"] = lines;
    state.counters["peak_RSS_MB"] = static_cast<double>(after) / mb;
    state.counters["before_open_MB"] = static_cast<double>(before) / mb;
    state.counters["peak_per_file_byte"] = static_cast<double>(after) / fileBytes;
    // The heap beyond the text itself, per line: what the line storage costs.
    state.counters["line_bytes_per_line"] =
        (static_cast<double>(heap) - fileBytes) / static_cast<double>(lines);
    state.SetLabel(state.range(0) == 0 ? "generated" : "Go sources");
}
BENCHMARK(BM_OpenPeakMemory)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_Text(benchmark::State& state) {
    Buffer& b = bigBuffer();
    for (auto _ : state) {
        std::string t = b.Text();
        benchmark::DoNotOptimize(t.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fixtureSize()));
}
BENCHMARK(BM_Text)->Unit(benchmark::kMillisecond);

// Arg 0: into the temporary directory, whose disk the flush to stable storage waits for.
// Arg 1: into /dev/shm (memory), which shows the writing itself.
void BM_Save(benchmark::State& state) {
    Buffer& b = bigBuffer();
    bool memory = state.range(0) == 1;
    if (memory && !std::filesystem::is_directory("/dev/shm")) {
        state.SkipWithError("no /dev/shm");
        return;
    }
    std::string path = memory ? "/dev/shm/bench-buffer-saved.go" : tempDir() + "/saved.go";
    for (auto _ : state) {
        if (auto st = b.SaveAs(path); !st) {
            state.SkipWithError(st.error().text.c_str());
            return;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fixtureSize()));
    state.SetLabel(memory ? "/dev/shm" : std::filesystem::temp_directory_path().string());
    if (memory) {
        std::filesystem::remove(path);
    }
}
BENCHMARK(BM_Save)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Search for a needle that is not there: the whole text is scanned once.
void BM_FindAbsent(benchmark::State& state) {
    Buffer& b = bigBuffer();
    bool matchCase = state.range(0) != 0;
    for (auto _ : state) {
        auto r = b.Find("Handler.Missing", {0, 0}, matchCase);
        if (r) {
            state.SkipWithError("found");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fixtureSize()));
    state.SetLabel(matchCase ? "match case" : "ignore case");
}
BENCHMARK(BM_FindAbsent)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

Buffer& bufferOf(const benchmark::State& state) {
    return state.range(0) == 10 ? smallBuffer() : bigBuffer();
}

// Each iteration: the edit, then undo, redo and undo again, leaving the text as it was. The
// cursor stands in the middle line, after its indentation.
template <class Edit>
void editCycle(benchmark::State& state, Edit edit) {
    Buffer& b = bufferOf(state);
    Position at{b.LineCount() / 2, 2};
    for (auto _ : state) {
        b.SetCursor(at);
        edit(b);
        b.Undo();
        b.Redo();
        b.Undo();
    }
    state.counters["lines"] = b.LineCount();
}

void BM_TypeRune(benchmark::State& state) {
    editCycle(state, [](Buffer& b) { b.InsertRune(U'x'); });
}
void BM_Backspace(benchmark::State& state) {
    editCycle(state, [](Buffer& b) { b.Backspace(); });
}
void BM_NewlineAndIndent(benchmark::State& state) {
    editCycle(state, [](Buffer& b) { b.InsertNewlineAndIndent(); });
}
void BM_JoinLines(benchmark::State& state) {
    editCycle(state, [](Buffer& b) {
        b.MoveLineStart();
        b.Backspace();
    });
}
BENCHMARK(BM_TypeRune)->Arg(10)->Arg(2'000'000);
BENCHMARK(BM_Backspace)->Arg(10)->Arg(2'000'000);
BENCHMARK(BM_NewlineAndIndent)->Arg(10)->Arg(2'000'000);
BENCHMARK(BM_JoinLines)->Arg(10)->Arg(2'000'000);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--open-peak") == 0) {
        return openPeakChild(argv[2]);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
