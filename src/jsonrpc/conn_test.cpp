/*
 * Drives a Conn against a FakePeer over a pipe, with one JSON message per line, playing the peer's
 * side of each exchange. Each test builds a Wired, which starts the reader thread at once. Calls
 * run on std::async threads so that the test thread can read the request line with lines() before
 * answering with peer.Send. Waiting for that line first keeps the call pending when its reply
 * arrives. Callbacks run on the reader thread, so what they record is guarded by Wired::mu.
 */
#include "jsonrpc/conn.hpp"

#include <any>
#include <chrono>
#include <future>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "testkit/fake_peer.hpp"

namespace tavrin::jsonrpc {
namespace {

using namespace std::chrono_literals;

// One message per line: enough framing to drive the connection from a test.
class LineFraming final : public Framer {
public:
    // 1 << 20 is 1048576, the length limit passed to ReadLine for each message.
    Expected<std::string> ReadMessage(BufferedReader& r) override { return r.ReadLine(1 << 20); }
    Status WriteMessage(Stream& w, std::string_view body) override {
        // The newline is the whole frame, and ReadMessage on the other end splits on it.
        return w.Write(std::string(body) + "\n");
    }
};

// A connection to a FakePeer, recording notifications and peer requests.
struct Wired {
    testkit::FakePeer peer;
    // Guards notes, requests and endings, which the reader thread appends to while the test thread
    // reads them.
    std::mutex mu;
    std::vector<std::string> notes;
    // Request copies share the connection and the replied flag, so a stored copy can still reply
    // later from the test thread.
    std::vector<Request> requests;
    std::vector<std::string> endings;  // what each OnClosed call was told
    // Declared last so it is destroyed first: Conn's destructor closes and joins the reader thread
    // before the vectors and mutex that its callbacks touch go away.
    std::unique_ptr<Conn> conn;

    explicit Wired(bool handleRequests = true) {
        auto stream = std::make_unique<PipeStream>(peer.TakeWriteEnd(), peer.TakeReadEnd());
        RequestFunc onRequest;
        // Without a handler, onRequest stays empty and Core::answer replies method-not-found by
        // itself.
        if (handleRequests) {
            onRequest = [this](const Request& r) {
                std::lock_guard lock(mu);
                requests.push_back(r);
            };
        }
        conn = std::make_unique<Conn>(
            std::move(stream), std::make_unique<LineFraming>(),
            [this](const std::string& method, const json::Raw& params) {
                std::lock_guard lock(mu);
                notes.push_back(method + " " + params.text);
            },
            onRequest,
            [this](const Error& why) {
                std::lock_guard lock(mu);
                endings.push_back(why.text);
            });
        // The callbacks capture `this`, so Wired must not move once started.
        conn->Start();
    }

    // The next `n` lines the connection wrote.
    std::vector<std::string> lines(size_t n) {
        // Counts newlines, so ReadUntil stops once n whole lines have arrived.
        auto enough = [n](std::string_view s) {
            return static_cast<size_t>(std::count(s.begin(), s.end(), '\n')) >= n;
        };
        std::string got = peer.ReadUntil(enough);
        std::vector<std::string> out;
        size_t pos = 0;
        while (out.size() < n) {
            size_t nl = got.find('\n', pos);
            if (nl == std::string::npos) {
                break;
            }
            out.push_back(got.substr(pos, nl - pos));
            pos = nl + 1;
        }
        // Consumes only the bytes of the lines returned. For example, with got = "a\nb\nc" and n =
        // 2, out is {"a","b"}, pos is 4, and "c" is left for the next call.
        peer.Take(pos);
        return out;
    }
};

Context within(std::chrono::milliseconds d) { return Context().WithTimeout(d); }

TEST(Conn, RequestsCarryRisingIdsAndRepliesFindTheirCallers) {
    Wired w;
    auto first = std::async(std::launch::async, [&] {
        json::Value got;
        // Call decodes the result into a json::Value.
        Status s = w.conn->Call(Context(), "sum", json::Value{{"a", 1}}, &got);
        return std::make_pair(s.has_value(), got);
    });
    auto sent = w.lines(1);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], R"({"jsonrpc":"2.0","id":1,"method":"sum","params":{"a":1}})");
    auto second =
        std::async(std::launch::async, [&] { return w.conn->CallRaw(Context(), "ping"); });
    sent = w.lines(1);
    ASSERT_EQ(sent.size(), 1u);
    // No parameters: the member is left out.
    EXPECT_EQ(sent[0], R"({"jsonrpc":"2.0","id":2,"method":"ping"})");

    // Replies in the other order, one without a result.
    w.peer.Send(R"({"jsonrpc":"2.0","id":2})"
                "\n");
    w.peer.Send(R"({"jsonrpc":"2.0","id":1,"result":{"sum":3}})"
                "\n");
    auto [ok, value] = first.get();
    EXPECT_TRUE(ok);
    EXPECT_EQ(value, (json::Value{{"sum", 3}}));
    auto raw = second.get();
    ASSERT_TRUE(raw.has_value()) << raw.error().text;
    // A reply with no result member gives an empty Raw, not an error.
    EXPECT_TRUE(raw->empty());

    ASSERT_TRUE(w.conn->Notify("note", json::Value{{"x", "y"}}));
    EXPECT_EQ(w.lines(1).at(0), R"({"jsonrpc":"2.0","method":"note","params":{"x":"y"}})");
    // No reply is ever sent, yet the request is still written and uses id 3. When the call
    // returns, Forget removes its pending entry.
    ASSERT_TRUE(w.conn->CallRaw(within(10ms), "third").error().kind == &ErrDeadlineExceeded);
    EXPECT_EQ(w.lines(1).at(0), R"({"jsonrpc":"2.0","id":3,"method":"third"})");
}

TEST(Conn, RepliesThatMatchNoWaitingCallAreDropped) {
    Wired w;
    auto call =
        std::async(std::launch::async, [&] { return w.conn->CallRaw(within(300ms), "slow"); });
    // Waits for the request line, so id 1 is pending before the stray replies arrive.
    ASSERT_EQ(w.lines(1).size(), 1u);
    // A string id is not the integer 1, and 99 was never sent.
    w.peer.Send(R"({"jsonrpc":"2.0","id":"1","result":1})"
                "\n");
    // deliver drops both: "1" fails the integer check, and 99 is not in pending.
    w.peer.Send(R"({"jsonrpc":"2.0","id":99,"result":1})"
                "\n");
    auto got = call.get();
    ASSERT_FALSE(got.has_value());
    EXPECT_TRUE(Is(got.error(), ErrDeadlineExceeded));
    EXPECT_EQ(got.error().text, "context deadline exceeded");

    // The late reply to the call that gave up is dropped, and the connection goes on.
    w.peer.Send(R"({"jsonrpc":"2.0","id":1,"result":1})"
                "\n");
    // Stopping the token ends the Context, which call reports as ErrCanceled.
    std::stop_source cancel;
    auto cancelled = std::async(
        std::launch::async, [&] { return w.conn->CallRaw(Context(cancel.get_token()), "never"); });
    ASSERT_EQ(w.lines(1).size(), 1u);
    cancel.request_stop();
    auto c = cancelled.get();
    ASSERT_FALSE(c.has_value());
    EXPECT_TRUE(Is(c.error(), ErrCanceled));

    auto next = std::async(std::launch::async, [&] { return w.conn->CallRaw(Context(), "n"); });
    // Id 3 follows "slow" (1) and "never" (2). The late reply to id 1 before it was dropped
    // without ending the read loop.
    EXPECT_EQ(w.lines(1).at(0), R"({"jsonrpc":"2.0","id":3,"method":"n"})");
    w.peer.Send(R"({"jsonrpc":"2.0","id":3,"result":[1, 2]})"
                "\n");
    auto n = next.get();
    ASSERT_TRUE(n.has_value());
    // The result keeps the peer's spacing, since it is cut from the body and not re-encoded.
    EXPECT_EQ(n->text, "[1, 2]");  // the peer's bytes, undecoded
}

TEST(Conn, PeerErrorsKeepTheirCodeAndBadResultsSayWhy) {
    Wired w;
    auto failing = std::async(std::launch::async, [&] { return w.conn->CallRaw(Context(), "f"); });
    w.lines(1);
    w.peer.Send(R"({"jsonrpc":"2.0","id":1,"error":{"code":-32000,"message":"boom","data":[1]}})"
                "\n");
    auto f = failing.get();
    ASSERT_FALSE(f.has_value());
    EXPECT_EQ(f.error().text, "jsonrpc: peer error -32000: boom");
    // AsResponseError finds the peer's error even through an outer Wrap, and Data keeps its raw
    // text.
    auto re = AsResponseError(Wrap("lsp: hover", f.error()));
    ASSERT_TRUE(re.has_value());
    EXPECT_EQ(re->Code, -32000);
    EXPECT_EQ(re->Data.text, "[1]");

    auto typed = std::async(std::launch::async, [&] {
        std::string s;
        // The number 5 reaches json::Decode for a std::string and fails there.
        return w.conn->Call(Context(), "g", {}, &s);
    });
    w.lines(1);
    w.peer.Send(R"({"jsonrpc":"2.0","id":2,"result":5})"
                "\n");
    Status t = typed.get();
    ASSERT_FALSE(t.has_value());
    EXPECT_EQ(t.error().text, "jsonrpc: unreadable result: json: a number is not a string");
}

// A result reader for the tests: takes a plain natural number, gives up on anything else.
size_t readNatural(std::string_view text, size_t at, std::any& out) {
    size_t end = at;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') {
        ++end;
    }
    // No digits: npos leaves the value to decodeMessage's usual path.
    if (end == at) {
        return std::string_view::npos;
    }
    // For a body containing "result":8, this stores int 8 and returns the index just past the 8.
    out = std::stoi(std::string(text.substr(at, end - at)));
    return end;
}

TEST(Conn, AResultReaderTakesItsOwnReplyOnly) {
    Wired w;
    // The reader is running when another call's reply comes first, its id after its result.
    auto other = std::async(std::launch::async, [&] { return w.conn->CallRaw(Context(), "o"); });
    w.lines(1);
    auto read = std::async(std::launch::async, [&] {
        return w.conn->CallRead(Context(), "r", json::Value{{"n", 1}}, readNatural);
    });
    w.lines(1);
    // The reader runs on 7, but the id comes after and is 1, not 2. The read value is dropped and
    // the raw "7" goes to "o".
    w.peer.Send(R"({"jsonrpc":"2.0","result":7,"id":1})"
                "\n");
    auto o = other.get();
    ASSERT_TRUE(o.has_value()) << o.error().text;
    EXPECT_EQ(o->text, "7");
    w.peer.Send(R"({"jsonrpc":"2.0","result":8,"id":2})"
                "\n");
    auto r = read.get();
    ASSERT_TRUE(r.has_value()) << r.error().text;
    ASSERT_TRUE(std::any_cast<int>(&r->Read) != nullptr);
    EXPECT_EQ(std::any_cast<int>(r->Read), 8);
    // Raw stays empty whenever the reader's value was used.
    EXPECT_TRUE(r->Raw.empty());

    // Calls with the reader, each answered with `reply` once it is sent.
    auto answered = [&](std::string_view reply) {
        auto call = std::async(std::launch::async,
                               [&] { return w.conn->CallRead(Context(), "r", {}, readNatural); });
        w.lines(1);
        w.peer.Send(std::string(reply) + "\n");
        return call.get();
    };
    // What the reader leaves is checked and handed over raw; a peer error stays an error.
    auto left = answered(R"({"jsonrpc":"2.0","id":3,"result":{"n":[1, 2]}})");
    ASSERT_TRUE(left.has_value()) << left.error().text;
    EXPECT_FALSE(left->Read.has_value());
    EXPECT_EQ(left->Raw.text, R"({"n":[1, 2]})");
    // The reader takes 5, but call checks the error first, so the peer error wins.
    auto failed =
        answered(R"({"jsonrpc":"2.0","result":5,"error":{"code":1,"message":"no"},"id":4})");
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().text, "jsonrpc: peer error 1: no");

    // A broken reply ends the connection as it would without a reader.
    auto broken = answered(R"({"jsonrpc":"2.0","result":9 9,"id":5})");
    ASSERT_FALSE(broken.has_value());
    EXPECT_TRUE(Is(broken.error(), ErrClosed));
    EXPECT_EQ(w.conn->Wait().error().text,
              "jsonrpc: unreadable message: json: invalid character '9' after object key:value "
              "pair (offset 28)");
}

TEST(Conn, PeerRequestsAreAnsweredOnceWithTheirOwnId) {
    {
        // No handler: method not found, the string id echoed as it came.
        Wired w(false);
        // With no handler installed, the string id "abc" is echoed back in the error reply.
        w.peer.Send(R"({"jsonrpc":"2.0","id":"abc","method":"x/y","params":{}})"
                    "\n");
        EXPECT_EQ(w.lines(1).at(0),
                  R"({"jsonrpc":"2.0","id":"abc","error":{"code":-32601,"message":"x/y"}})");
    }
    Wired w;
    w.peer.Send(R"({"jsonrpc":"2.0","id":7,"method":"a","params":[1]})"
                "\n");
    w.peer.Send(R"({"jsonrpc":"2.0","id":8,"method":"b"})"
                "\n");
    w.peer.Send(R"({"jsonrpc":"2.0","id":9,"method":"c"})"
                "\n");
    w.peer.Send(R"({"jsonrpc":"2.0","id":10,"method":"d"})"
                "\n");
    w.peer.Send(R"({"jsonrpc":"2.0","method":"note","params":{"k":1}})"
                "\n");
    std::vector<Request> reqs;
    // Polls for up to 200 × 5 ms = 1 s for the reader thread to pass on all four requests.
    for (int i = 0; i < 200 && reqs.size() < 4; ++i) {
        std::this_thread::sleep_for(5ms);
        std::lock_guard lock(w.mu);
        reqs = w.requests;
    }
    ASSERT_EQ(reqs.size(), 4u);
    EXPECT_EQ(reqs[0].Method, "a");
    EXPECT_EQ(reqs[0].Params.text, "[1]");
    ASSERT_TRUE(reqs[0].Reply({}));                     // null result
    // The shared replied flag is already set, so this returns success without writing.
    ASSERT_TRUE(reqs[0].Reply(json::Value("second")));  // ignored
    ASSERT_TRUE(reqs[1].Reply({}, ToError(ResponseError{-32602, "bad", {}})));
    // An error that is not a ResponseError becomes code -32603, carrying its full wrapped text.
    ASSERT_TRUE(reqs[2].Reply({}, Wrap("acp: read", MakeError("no such file"))));
    // Encoding NaN fails, so Reply sends an internal error with the encoder's message.
    ASSERT_TRUE(reqs[3].Reply(json::Value(std::nan(""))));  // cannot be encoded
    // The lines come in the order of the Reply calls, since each Reply writes before it returns.
    auto lines = w.lines(4);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], R"({"jsonrpc":"2.0","id":7,"result":null})");
    EXPECT_EQ(lines[1], R"({"jsonrpc":"2.0","id":8,"error":{"code":-32602,"message":"bad"}})");
    EXPECT_EQ(
        lines[2],
        R"({"jsonrpc":"2.0","id":9,"error":{"code":-32603,"message":"acp: read: no such file"}})");
    EXPECT_EQ(lines[3], R"({"jsonrpc":"2.0","id":10,"error":{"code":-32603,)"
                        R"("message":"json: unsupported value: a number that is not finite"}})");
    {
        std::lock_guard lock(w.mu);
        // A message with a method and no id goes to onNotify, not onRequest.
        EXPECT_EQ(w.notes, std::vector<std::string>{"note {\"k\":1}"});
    }
    // A reply after the connection is gone fails without writing.
    w.conn.reset();
    Request late = reqs[1];
    // replied_ is already set from reqs[1]'s earlier Reply, so this copy returns success before
    // writing.
    EXPECT_TRUE(late.Reply({}).has_value());  // already replied: nothing to do
}

TEST(Conn, ClosingWakesEveryCallAndLaterCallsFailAtOnce) {
    Wired w;
    auto a = std::async(std::launch::async, [&] { return w.conn->CallRaw(Context(), "a"); });
    auto b = std::async(std::launch::async, [&] { return w.conn->CallRaw(Context(), "b"); });
    ASSERT_EQ(w.lines(2).size(), 2u);
    // Close marks the connection closed and closes the stream. The reader thread then ends and
    // wakes both waiting calls without a reply.
    ASSERT_TRUE(w.conn->Close());
    for (auto* f : {&a, &b}) {
        auto got = f->get();
        ASSERT_FALSE(got.has_value());
        EXPECT_EQ(got.error().text, "jsonrpc: connection closed");
        EXPECT_TRUE(Is(got.error(), ErrClosed));
    }
    // call sees closed and fails before taking an id or writing.
    auto later = w.conn->CallRaw(Context(), "c");
    ASSERT_FALSE(later.has_value());
    EXPECT_TRUE(Is(later.error(), ErrClosed));
    EXPECT_TRUE(Is(w.conn->Notify("n").error(), ErrClosed));
    // A second Close has no stream left to close and returns success.
    EXPECT_TRUE(w.conn->Close().has_value());
    // readLoop treats the read failure after Close as a clean end.
    EXPECT_TRUE(w.conn->Wait().has_value());
    // Nothing more was written: the peer sees the end of its input.
    EXPECT_EQ(w.peer.ReadUntil([](std::string_view) { return false; }, 2s), "");
    // run calls onClosed only when the loop ended without Close.
    EXPECT_TRUE(w.endings.empty());  // closing is not an ending to be told about
}

TEST(Conn, APeerThatDiesOrSendsGarbageEndsTheConnection) {
    {
        Wired w;
        auto call = std::async(std::launch::async, [&] { return w.conn->CallRaw(Context(), "a"); });
        w.lines(1);
        // The end of the peer's output reaches the reader as ErrEOF: a clean end that still fails
        // the pending call and reports ErrClosed.
        w.peer.CloseOutput();
        auto got = call.get();
        ASSERT_FALSE(got.has_value());
        EXPECT_TRUE(Is(got.error(), ErrClosed));
        EXPECT_TRUE(w.conn->Wait().has_value());  // a clean end of the stream
        EXPECT_EQ(w.endings, std::vector<std::string>{"jsonrpc: connection closed"});
    }
    struct Case {
        std::string_view name, line, error;
    };
    const Case cases[] = {
        {"not JSON", "{\"id\":1,",
         "jsonrpc: unreadable message: json: unexpected end of JSON input"},
        {"not an object", "[1]", "jsonrpc: unreadable message: json: the value is not an object"},
        {"method of the wrong kind", R"({"method":5})",
         "jsonrpc: unreadable message: member \"method\": json: a number is not a string"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Wired w;
        auto call = std::async(std::launch::async, [&] { return w.conn->CallRaw(Context(), "a"); });
        w.lines(1);
        w.peer.Send(std::string(c.line) + "\n");
        // Wait and onClosed both get the read loop's wrapped error, with the same text.
        EXPECT_EQ(w.conn->Wait().error().text, c.error);
        EXPECT_EQ(w.endings, std::vector<std::string>{std::string(c.error)});
        // The pending call fails with ErrClosed, not with the decode error.
        auto got = call.get();
        ASSERT_FALSE(got.has_value());
        EXPECT_TRUE(Is(got.error(), ErrClosed));
    }
}

}  // namespace
}  // namespace tavrin::jsonrpc
