/*
 * Checks Framing against a FakePeer's pipe in three ways: frames fed one byte at a time, malformed
 * or cut input refused with exact error texts, and output written as one header line plus the
 * body, including to a peer that has gone. Reading bundles the peer, the pipe stream, the buffered
 * reader and the framing, so each case starts from fresh, unread state.
 */
#include "lsp/framing.hpp"

#include <thread>

#include <gtest/gtest.h>

#include "lsp/protocol.hpp"
#include "testkit/fake_peer.hpp"

namespace tavrin::lsp {
namespace {

// Frames read from what a FakePeer sends.
struct Reading {
    testkit::FakePeer peer;
    // Members are built in declaration order, so the peer exists before the stream takes its ends,
    // and the stream exists before the reader wraps it.
    jsonrpc::PipeStream stream{peer.TakeWriteEnd(), peer.TakeReadEnd()};
    jsonrpc::BufferedReader reader{stream};
    Framing framing;

    Expected<std::string> next() { return framing.ReadMessage(reader); }
};

TEST(Framing, ReadsBodiesWhateverTheHeaderLooksLikeAndHoweverTheBytesArrive) {
    Reading r;
    // The second frame shows that a header name matches in any letter case, that a bare \n ends a
    // line, and that a tab and a trailing space around the value are accepted. In the third frame
    // the first Content-Length (0) wins, so its body is empty and the 9 is never waited for.
    std::string stream =
        "Content-Length: 2\r\n\r\n{}"
        "content-type: application/vscode-jsonrpc\ncontent-LENGTH:\t5 \n\n[1,2]"
        "Content-Length: 0\r\nContent-Length: 9\r\n\r\n";
    // One byte at a time: every header line and body is split across reads.
    std::thread writer([&] {
        for (char c : stream) {
            r.peer.Send(std::string_view(&c, 1));
        }
        r.peer.CloseOutput();
    });
    EXPECT_EQ(r.next().value_or("error"), "{}");
    EXPECT_EQ(r.next().value_or("error"), "[1,2]");
    EXPECT_EQ(r.next().value_or("error"), "");  // the first Content-Length counts
    // Nothing follows the third frame, so this read reaches the end of input at a frame boundary.
    auto end = r.next();
    ASSERT_FALSE(end.has_value());
    EXPECT_TRUE(Is(end.error(), jsonrpc::ErrEOF));  // a clean end between frames
    writer.join();
}

TEST(Framing, RefusesBadHeadersAndCutFrames) {
    struct Case {
        std::string_view name, bytes, error;
        bool tooLarge = false;
    };
    // The first two cases sit either side of MaxMessageBytes. One byte over is refused from the
    // header alone and carries ErrMessageTooLarge. Exactly the limit is accepted and fails only
    // because its body is cut short.
    const Case cases[] = {
        {"over the limit", "Content-Length: 67108865\r\n\r\n",
         "lsp: message too large: 67108865 bytes", true},
        {"the limit itself is read", "Content-Length: 67108864\r\n\r\n{}",
         "lsp: reading a 67108864-byte body: unexpected EOF"},
        {"negative", "Content-Length: -1\r\n\r\n",
         "lsp: Content-Length is \"-1\", which is not a size"},
        {"not a number", "Content-Length: 12abc\r\n\r\n",
         "lsp: Content-Length is \"12abc\", which is not a size"},
        {"no length", "Content-Type: text/plain\r\n\r\n",
         "lsp: the frame has no Content-Length header"},
        {"empty length", "Content-Length:\r\n\r\n", "lsp: the frame has no Content-Length header"},
        {"no colon", "Content-Length 5\r\n\r\nhello",
         "lsp: reading the header: malformed MIME header line: Content-Length 5"},
        {"cut header", "Content-Length: 5\r\n", "lsp: reading the header: unexpected EOF"},
        {"cut body", "Content-Length: 5\r\n\r\n{}", "lsp: reading a 5-byte body: unexpected EOF"},
        {"no body at all", "Content-Length: 5\r\n\r\n",
         "lsp: reading a 5-byte body: unexpected EOF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reading r;
        r.peer.Send(c.bytes);
        r.peer.CloseOutput();
        auto got = r.next();
        ASSERT_FALSE(got.has_value());
        EXPECT_EQ(got.error().text, c.error);
        EXPECT_EQ(Is(got.error(), ErrMessageTooLarge), c.tooLarge);
        // Input that stops inside a frame gets its own message, distinct from the ErrEOF of a
        // clean end between frames.
        EXPECT_FALSE(Is(got.error(), jsonrpc::ErrEOF));
    }
}

TEST(Framing, WritesOneHeaderLineThenTheBody) {
    testkit::FakePeer peer;
    jsonrpc::PipeStream stream(peer.TakeWriteEnd(), peer.TakeReadEnd());
    Framing framing;
    // The length counts bytes, not characters.
    ASSERT_TRUE(framing.WriteMessage(stream, R"({"a":"é"})"));
    // The body is nine characters, but é takes two bytes in UTF-8, so the header says 10.
    std::string want = "Content-Length: 10\r\n\r\n{\"a\":\"é\"}";
    EXPECT_EQ(peer.ReadUntil([&](std::string_view s) { return s.size() >= want.size(); }), want);

    // A peer that went away: an error, not a SIGPIPE.
    peer.CloseInput();
    auto st = framing.WriteMessage(stream, "{}");
    ASSERT_FALSE(st.has_value());
    EXPECT_EQ(st.error().text, "lsp: writing the header: write: broken pipe");
}

}  // namespace
}  // namespace tavrin::lsp
