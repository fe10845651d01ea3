// The writer path of the language-server client: what a full-text change costs the editor's
// thread while the server reads slowly. The client queues changes for its writer thread, and a
// newer text replaces one still queued, so the caller never waits for the pipe.
#include <atomic>
#include <thread>

#include <benchmark/benchmark.h>

#include "lsp/client.hpp"
#include "testkit/fake_peer.hpp"

namespace {

using namespace tavrin;

// A server that reads its input slowly: `chunk` bytes every `pause`.
struct SlowServer {
    testkit::FakePeer peer;
    std::unique_ptr<lsp::Client> client;
    std::atomic<bool> done = false;
    std::atomic<size_t> read = 0;
    std::thread reader;

    SlowServer(size_t chunk, std::chrono::microseconds pause) {
        client = std::make_unique<lsp::Client>(
            std::make_unique<jsonrpc::PipeStream>(peer.TakeWriteEnd(), peer.TakeReadEnd()), "/tmp",
            "bench");
        client->Start();
        reader = std::thread([this, chunk, pause] {
            while (!done) {
                std::string got =
                    peer.ReadUntil([chunk](std::string_view s) { return s.size() >= chunk; },
                                   std::chrono::milliseconds(50));
                read += got.size();
                peer.Take(got.size());
                std::this_thread::sleep_for(pause);
            }
        });
    }
    ~SlowServer() {
        (void)client->Close();
        done = true;
        reader.join();
    }
};

std::string goText(size_t bytes) {
    std::string line = "\tfmt.Println(\"typing into a large Go file\", i, j, k)\n";
    std::string text = "package main\n\nimport \"fmt\"\n\nfunc main() {\n";
    while (text.size() < bytes) {
        text += line;
    }
    return text + "}\n";
}

// One typed key: the whole 1 MB text handed to the client as a change.
void BM_DidChangeWhileTheServerReadsSlowly(benchmark::State& state) {
    SlowServer server(64 * 1024, std::chrono::microseconds(200));
    std::string text = goText(1 << 20);
    (void)server.client->DidOpen("/tmp/big.go", text);
    size_t i = 0;
    for (auto _ : state) {
        text[text.size() - 3] = static_cast<char>('a' + (i++ % 26));
        benchmark::DoNotOptimize(server.client->DidChange("/tmp/big.go", text));
    }
    state.counters["written"] = static_cast<double>(server.client->NotificationsWritten());
    state.counters["changes"] = static_cast<double>(state.iterations());
}
BENCHMARK(BM_DidChangeWhileTheServerReadsSlowly)->Unit(benchmark::kMicrosecond)->Iterations(500);

// The same change written by the caller itself, as a client without a writer would: the
// caller waits for the slow server to take every byte.
void BM_SynchronousWriteWhileTheServerReadsSlowly(benchmark::State& state) {
    testkit::FakePeer peer;
    jsonrpc::PipeStream stream(peer.TakeWriteEnd(), peer.TakeReadEnd());
    std::atomic<bool> done = false;
    std::thread reader([&] {
        while (!done) {
            std::string got =
                peer.ReadUntil([](std::string_view s) { return s.size() >= 64 * 1024; },
                               std::chrono::milliseconds(50));
            peer.Take(got.size());
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    std::string text = goText(1 << 20);
    for (auto _ : state) {
        benchmark::DoNotOptimize(stream.Write(text));
    }
    done = true;
    (void)stream.Close();
    reader.join();
}
BENCHMARK(BM_SynchronousWriteWhileTheServerReadsSlowly)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(50);

}  // namespace

BENCHMARK_MAIN();
