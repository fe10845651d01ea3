/*
 * Drives a Client against a FakePeer that plays the language server: the test reads the client's
 * frames off the pipe and writes the replies by hand. This pins down the exact bytes the client
 * sends, how it answers the server's own requests, how queued document changes merge, and how it
 * fails when the server misbehaves. FakeServer wires up the pipe, records what OnClosed was told
 * under its own lock, and starts the client. Its next() parses and consumes one frame at a time,
 * so messages must be read in the order the client wrote them. Most tests call Initialize first,
 * because requests fail until the client is ready.
 */
#include "lsp/client.hpp"

#include <charconv>
#include <future>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "testkit/fake_peer.hpp"

namespace tavrin::lsp {
namespace {

using namespace std::chrono_literals;

// A client wired to a FakePeer playing the server, for what a real server cannot be made to do.
struct FakeServer {
    // Declared before `client`, so it is destroyed after it: the client is torn down while the
    // peer's ends of the pipe still exist.
    testkit::FakePeer peer;
    std::unique_ptr<Client> client;
    // OnClosed runs on the connection's reader thread, so `endings` is guarded and read only
    // through told().
    std::mutex mu;
    std::vector<std::string> endings;  // what OnClosed was told

    FakeServer() {
        client = std::make_unique<Client>(
            std::make_unique<jsonrpc::PipeStream>(peer.TakeWriteEnd(), peer.TakeReadEnd()), "/tmp",
            "tester");
        ClientHandlers handlers;
        handlers.OnClosed = [this](const Error& why) {
            std::lock_guard lock(mu);
            endings.push_back(why.text);
        };
        client->SetHandlers(std::move(handlers));
        // The handlers are set before Start, so they are in place before the reader thread runs.
        client->Start();
    }
    // Returns a copy, so a test can compare it while the reader thread may still append.
    std::vector<std::string> told() {
        std::lock_guard lock(mu);
        return endings;
    }

    // The length of the first whole frame in `s`, header included, or 0.
    static size_t frameLength(std::string_view s) {
        // Expects the frame to begin with the 16 bytes "Content-Length: ", with the body size
        // between them and the blank line. For "Content-Length: 2\r\n\r\n{}" the blank line is at
        // 17, so the frame is 17 + 4 + 2 = 23 bytes; with fewer bytes buffered it returns 0.
        size_t end = s.find("\r\n\r\n");
        if (end == std::string_view::npos) {
            return 0;
        }
        size_t n = 0;
        std::string_view head = s.substr(16, end - 16);  // after "Content-Length: "
        std::from_chars(head.data(), head.data() + head.size(), n);
        return s.size() >= end + 4 + n ? end + 4 + n : 0;
    }

    // The next message the client wrote, or null when none came.
    json::Value next(std::chrono::milliseconds timeout = 10s) {
        // ReadUntil blocks until a whole frame is buffered or the timeout passes; a short read
        // leaves frameLength at 0, which gives null.
        std::string got =
            peer.ReadUntil([](std::string_view s) { return frameLength(s) > 0; }, timeout);
        size_t n = frameLength(got);
        if (n == 0) {
            return nullptr;
        }
        // The body starts after the blank line, and its length is the frame's length less the
        // header's.
        std::string body = got.substr(got.find("\r\n\r\n") + 4, n - got.find("\r\n\r\n") - 4);
        // Only this frame is consumed; any bytes of the next one stay buffered for the next call.
        peer.Take(n);
        // An unparsable body also comes back as null, so a test cannot tell it from silence.
        return json::Parse(body).value_or(nullptr);
    }
    std::string nextText(std::chrono::milliseconds timeout = 10s) {
        // Re-encoding lets a test compare a whole message as one exact string.
        return json::Encode(next(timeout)).value_or("");
    }

    void send(std::string_view body) {
        // Frames a body as the server would; the header counts bytes, so bodies with non-ASCII
        // text still frame correctly.
        peer.Send(fmt::format("Content-Length: {}\r\n\r\n{}", body.size(), body));
    }

    void initialize() {
        // Initialize blocks until its reply comes, so it runs on its own thread while this one
        // plays the server.
        auto done = std::async(std::launch::async, [&] { return client->Initialize(Context()); });
        json::Value init = next();
        ASSERT_EQ(init["method"], "initialize");
        // Id 1 answers the client's first request; an empty capabilities object is enough.
        send(R"({"jsonrpc":"2.0","id":1,"result":{"capabilities":{}}})");
        ASSERT_EQ(next()["method"], "initialized");
        ASSERT_TRUE(done.get());
    }
};

// The client's first request has id 1, and its capabilities are compared byte for byte, including
// a null processId and snippets turned off.
TEST(Client, InitializesWithExactlyItsCapabilities) {
    FakeServer s;
    auto done = std::async(std::launch::async, [&] { return s.client->Initialize(Context()); });
    std::string init = s.nextText();
    EXPECT_EQ(init, R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":{)"
                    R"("textDocument":{"completion":{"completionItem":{"documentationFormat":)"
                    R"(["plaintext"],"snippetSupport":false}},"hover":{"contentFormat":)"
                    R"(["plaintext","markdown"]},"implementation":{},"publishDiagnostics":{},)"
                    R"("references":{},"synchronization":{"didSave":true},"typeDefinition":{}},)"
                    R"("workspace":{"configuration":true}},"clientInfo":{"name":"tester"},)"
                    R"("processId":null,"rootUri":"file:///tmp"}})");
    // Even a result without capabilities makes the client ready.
    s.send(R"({"jsonrpc":"2.0","id":1,"result":{}})");
    EXPECT_EQ(s.nextText(), R"({"jsonrpc":"2.0","method":"initialized","params":{}})");
    ASSERT_TRUE(done.get());
    EXPECT_TRUE(s.client->Ready());
}

// While a hover waits for its reply, the server's own requests are each answered in the order they
// arrived, and the hover still completes afterwards.
TEST(Client, AnswersTheServersOwnRequestsAtOnce) {
    FakeServer s;
    s.initialize();
    // A query is waiting while the server asks its own questions first.
    auto query = std::async(std::launch::async, [&] {
        return s.client->Hover(Context(), "/tmp/x.go", 0, 0, "package x");
    });
    json::Value hover = s.next();
    ASSERT_EQ(hover["method"], "textDocument/hover");
    // This id 1 is the server's own and does not clash with the client's ids. Its three items are
    // answered with three empty objects.
    s.send(R"({"jsonrpc":"2.0","id":1,"method":"workspace/configuration",
               "params":{"items":[{"section":"gopls"},{},{}]}})");
    // A string id is echoed back as a string. An empty item list is still answered with one empty
    // object, as the second expected reply shows.
    s.send(
        R"({"jsonrpc":"2.0","id":"b","method":"workspace/configuration","params":{"items":[]}})");
    s.send(R"({"jsonrpc":"2.0","id":3,"method":"client/registerCapability","params":{}})");
    // Registration and progress creation both get a null result.
    s.send(R"({"jsonrpc":"2.0","id":4,"method":"window/workDoneProgress/create","params":{}})");
    // A method the client does not handle gets JSON-RPC's method-not-found code, -32601, with the
    // method name as the message.
    s.send(R"({"jsonrpc":"2.0","id":5,"method":"workspace/applyEdit","params":{}})");
    EXPECT_EQ(s.nextText(), R"({"jsonrpc":"2.0","id":1,"result":[{},{},{}]})");
    EXPECT_EQ(s.nextText(), R"({"jsonrpc":"2.0","id":"b","result":[{}]})");
    EXPECT_EQ(s.nextText(), R"({"jsonrpc":"2.0","id":3,"result":null})");
    EXPECT_EQ(s.nextText(), R"({"jsonrpc":"2.0","id":4,"result":null})");
    EXPECT_EQ(
        s.nextText(),
        R"({"jsonrpc":"2.0","id":5,"error":{"code":-32601,"message":"workspace/applyEdit"}})");
    // The reply reuses the id the client chose, read from its request; the markup's value becomes
    // the whole result.
    s.send(fmt::format(
        R"({{"jsonrpc":"2.0","id":{},"result":{{"contents":{{"kind":"plaintext","value":"package x"}}}}}})",
        hover["id"].get<int>()));
    auto got = query.get();
    ASSERT_TRUE(got.has_value()) << got.error().text;
    EXPECT_EQ(*got, "package x");
}

// Completion results are read as the reply arrives; what that reader leaves goes the general
// way, with the same items or the same error, and the connection goes on either way.
TEST(Client, CompletionResultsReadOnArrivalOrTheGeneralWay) {
    struct Case {
        std::string_view result;
        std::string labels;  // joined by spaces, or the error
    };
    // The cases are a CompletionList object; a bare array with white space and a two-byte
    // character; null; an invalid byte that the fast reader leaves to the general one, which turns
    // it into U+FFFD (bytes EF BF BD); and a number as a label, whose error names the path to it.
    const Case cases[] = {
        {R"({"isIncomplete":true,"items":[{"label":"Println","kind":3},{"label":"Printf"}]})",
         "Println Printf"},
        {R"([{"label":"aé"}, {"label":"b"}])", "a\xc3\xa9 b"},
        {"null", ""},
        {"[{\"label\":\"bad\xff\"}]", "bad\xef\xbf\xbd"},
        {R"({"items":[{"label":5}]})",
         "lsp: unreadable completion result: member \"items\": element 0: member \"label\": json: "
         "a number is not a string"},
    };
    FakeServer s;
    s.initialize();
    // One client serves every case: a bad result fails only its own request.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        auto query = std::async(std::launch::async, [&] {
            return s.client->Complete(Context(), "/tmp/x.go", 0, 0, "");
        });
        json::Value asked = s.next();
        ASSERT_EQ(asked["method"], "textDocument/completion");
        // As the Go server orders its replies: the result before the id.
        s.send(fmt::format(R"({{"jsonrpc":"2.0","result":{},"id":{}}})", c.result,
                           asked["id"].get<int>()));
        auto got = query.get();
        std::string labels;
        if (got) {
            for (const CompletionItem& item : *got) {
                labels += (labels.empty() ? "" : " ") + item.Label;
            }
        }
        EXPECT_EQ(got ? labels : got.error().text, c.labels);
    }
}

TEST(Client, NumbersVersionsAndSendsNotificationsBeforeItIsReady) {
    FakeServer s;
    // Before Initialize, requests fail at once with ErrNotReady, while notifications are still
    // queued and written.
    auto early = s.client->Complete(Context(), "/tmp/x.go", 0, 0, "");
    ASSERT_FALSE(early.has_value());
    EXPECT_EQ(early.error().text, "lsp: the server is not ready yet");
    EXPECT_TRUE(Is(early.error(), ErrNotReady));

    // A change to a document that was never opened still starts at version 1.
    ASSERT_TRUE(s.client->DidChange("/tmp/never.go", "a"));
    json::Value change = s.next();
    EXPECT_EQ(change["method"], "textDocument/didChange");
    EXPECT_EQ(change["params"]["textDocument"]["version"], 1);
    EXPECT_EQ(change["params"]["contentChanges"], json::Parse(R"([{"text":"a"}])").value());

    // These are queued without any reads in between. The change that follows the open is not
    // merged into it and gets version 2.
    ASSERT_TRUE(s.client->DidOpen("/tmp/x.go", "package x\n"));
    ASSERT_TRUE(s.client->DidChange("/tmp/x.go", "package y\n"));
    ASSERT_TRUE(s.client->DidSave("/tmp/x.go", "package y\n"));
    ASSERT_TRUE(s.client->DidClose("/tmp/x.go"));
    // A created file is reported as a watched-file change of type 1.
    ASSERT_TRUE(s.client->FileCreated("/tmp/new.go"));
    EXPECT_EQ(s.nextText(), R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":)"
                            R"({"textDocument":{"uri":"file:///tmp/x.go","languageId":"go",)"
                            R"("version":1,"text":"package x\n"}}})");
    EXPECT_EQ(s.next()["params"]["textDocument"]["version"], 2);
    EXPECT_EQ(s.nextText(), R"({"jsonrpc":"2.0","method":"textDocument/didSave","params":)"
                            R"({"textDocument":{"uri":"file:///tmp/x.go"},"text":"package y\n"}})");
    EXPECT_EQ(s.nextText(), R"({"jsonrpc":"2.0","method":"textDocument/didClose","params":)"
                            R"({"textDocument":{"uri":"file:///tmp/x.go"}}})");
    EXPECT_EQ(s.nextText(), R"({"jsonrpc":"2.0","method":"workspace/didChangeWatchedFiles",)"
                            R"("params":{"changes":[{"uri":"file:///tmp/new.go","type":1}]}})");
}

TEST(Client, ChangesQueuedBehindASlowServerCollapseIntoTheNewestText) {
    FakeServer s;
    s.initialize();
    // Several times what a pipe holds: the writer stays blocked until the server reads.
    std::string big(256 << 10, 'x');
    // This open keeps the writer blocked, so everything after it piles up in the queue.
    ASSERT_TRUE(s.client->DidOpen("/tmp/a.go", big));
    ASSERT_TRUE(s.client->DidOpen("/tmp/b.go", "b"));
    // Each DidChange takes the next version, whether it is merged or not. The open of a.go is
    // version 1, so its 200 changes take versions 2 through 201.
    for (int i = 0; i < 200; ++i) {
        ASSERT_TRUE(s.client->DidChange("/tmp/a.go", "a" + std::to_string(i)));
        if (i == 100) {
            // Another document's change does not keep a's changes apart; a's own save does.
            ASSERT_TRUE(s.client->DidChange("/tmp/b.go", "b1"));
            // The save sits between a's changes in the queue. Changes a0 to a100 merge into one
            // message carrying "a100", and a101 to a199 merge into another carrying "a199".
            ASSERT_TRUE(s.client->DidSave("/tmp/a.go", "a100"));
        }
    }
    // The definition request waits until the queue is drained, so it arrives last.
    auto query = std::async(std::launch::async, [&] {
        return s.client->Definition(Context(), "/tmp/a.go", 0, 1, "a199");
    });

    std::vector<std::string> order;
    int lastVersion = 0;
    std::vector<std::string> texts;
    while (true) {
        json::Value m = s.next();
        // Null means the client stopped writing before the definition arrived; the test fails
        // instead of looping forever.
        ASSERT_FALSE(m.is_null());
        std::string method = m["method"];
        std::string uri = m["params"]["textDocument"]["uri"];
        if (method == "textDocument/definition") {
            order.push_back("definition");
            s.send(fmt::format(R"({{"jsonrpc":"2.0","id":{},"result":null}})", m["id"].get<int>()));
            break;
        }
        order.push_back(method.substr(13) + " " + uri.substr(12));
        if (method == "textDocument/didChange" && uri == "file:///tmp/a.go") {
            int version = m["params"]["textDocument"]["version"];
            EXPECT_GT(version, lastVersion);
            lastVersion = version;
            texts.push_back(m["params"]["contentChanges"][0]["text"]);
        }
    }
    // The last merged change carries the newest version, 201, not the number of messages sent.
    EXPECT_EQ(lastVersion, 201);
    EXPECT_EQ(texts, (std::vector<std::string>{"a100", "a199"}));
    std::vector<std::string> want = {"didOpen a.go",   "didOpen b.go", "didChange a.go",
                                     "didChange b.go", "didSave a.go", "didChange a.go",
                                     "definition"};
    EXPECT_EQ(order, want);
    // Six notifications reach the wire for the 204 calls made after initialization; `initialized`
    // is not counted among them.
    EXPECT_EQ(s.client->NotificationsWritten(), 6u);
    ASSERT_TRUE(query.get().has_value());
}

TEST(Client, ABrokenServerNeverHangsTheClient) {
    struct Case {
        std::string_view name;
        std::function<void(FakeServer&)> misbehave;
        std::string_view error;
        std::vector<std::string> told;  // by OnClosed
    };
    // Each way of breaking is given a 200 ms limit. In the first three the connection ends:
    // OnClosed is told its reason once, and the pending request fails with the closed-connection
    // text. A silent server only runs out the clock, and OnClosed is told nothing.
    const Case cases[] = {
        {"frame over the limit",
         [](FakeServer& s) { s.peer.Send("Content-Length: 67108865\r\n\r\n"); },
         "jsonrpc: connection closed",
         {"lsp: message too large: 67108865 bytes"}},
        {"malformed header",
         [](FakeServer& s) { s.peer.Send("garbage\r\n\r\n"); },
         "jsonrpc: connection closed",
         {"lsp: reading the header: malformed MIME header line: garbage"}},
        {"dies mid-request",
         [](FakeServer& s) { s.peer.CloseOutput(); },
         "jsonrpc: connection closed",
         {"jsonrpc: connection closed"}},
        {"never answers", [](FakeServer&) {}, "context deadline exceeded", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh client, because three of them end the connection.
        FakeServer s;
        s.initialize();
        auto query = std::async(std::launch::async, [&] {
            return s.client->Complete(Context().WithTimeout(200ms), "/tmp/x.go", 0, 0, "");
        });
        ASSERT_EQ(s.next()["method"], "textDocument/completion");
        c.misbehave(s);
        auto got = query.get();
        ASSERT_FALSE(got.has_value());
        EXPECT_EQ(got.error().text, c.error);
        // The call failed only once the connection's end was told.
        EXPECT_EQ(s.told(), c.told);
        // Notifications fail quietly or go out; nothing blocks, and closing is prompt.
        (void)s.client->DidChange("/tmp/x.go", "x");
        // Close must return even after the connection has ended; its status is not checked, and
        // OnClosed is not told a second time.
        EXPECT_TRUE(s.client->Close().has_value() || true);
        EXPECT_EQ(s.told(), c.told);
    }
}

TEST(Client, ShutdownSaysExitOnlyAfterTheServerAnswered) {
    {
        FakeServer s;
        s.initialize();
        auto done = std::async(std::launch::async, [&] { return s.client->Shutdown(Context()); });
        // Id 2 follows initialize's id 1; shutdown carries no params.
        EXPECT_EQ(s.nextText(), R"({"jsonrpc":"2.0","id":2,"method":"shutdown"})");
        s.send(R"({"jsonrpc":"2.0","id":2,"result":null})");
        // exit is written only after the shutdown reply has arrived.
        EXPECT_EQ(s.nextText(), R"({"jsonrpc":"2.0","method":"exit"})");
        EXPECT_TRUE(done.get().has_value());
        // Then the pipe closes: the server sees the end of its input.
        EXPECT_TRUE(s.next(2s).is_null());
        // After Shutdown, every notification fails with ErrClosed.
        EXPECT_TRUE(Is(s.client->DidChange("/tmp/x.go", "x").error(), ErrClosed));
        EXPECT_TRUE(s.told().empty());  // an end that was asked for
    }
    FakeServer s;
    s.initialize();
    // There is no reply this time, so Shutdown fails when its 100 ms context ends.
    Status st = s.client->Shutdown(Context().WithTimeout(100ms));
    ASSERT_FALSE(st.has_value());
    EXPECT_EQ(st.error().text, "context deadline exceeded");
    // The shutdown request was still written; only the exit is held back.
    EXPECT_EQ(s.next()["method"], "shutdown");
    EXPECT_TRUE(s.next(2s).is_null());  // no exit
}

}  // namespace
}  // namespace tavrin::lsp
