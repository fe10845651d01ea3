#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "platform/child.hpp"

namespace tavrin::jsonrpc {

// The peer ended the stream cleanly, between messages.
inline constexpr Sentinel ErrEOF{"EOF"};
// The stream ended inside a message.
inline constexpr Sentinel ErrUnexpectedEOF{"unexpected EOF"};
// The stream was closed on this side.
inline constexpr Sentinel ErrStreamClosed{"file already closed"};

// A byte stream to a peer. Read and Write may run at the same time on two threads; Close may
// run on any thread and makes a Read or Write blocked in another thread return at once.
class Stream {
public:
    virtual ~Stream() = default;
    // Blocks until some bytes are there and reads at most `n` of them: the count, 0 at the end
    // of the stream, or an error.
    [[nodiscard]] virtual Expected<size_t> Read(char* buf, size_t n) = 0;
    // Writes all of `data` or fails.
    [[nodiscard]] virtual Status Write(std::string_view data) = 0;
    // Ends both directions; safe to call more than once.
    [[nodiscard]] virtual Status Close() = 0;
};

// A buffered reader over a Stream. Only one thread reads.
class BufferedReader {
public:
    static constexpr size_t DefaultSize = 4096;

    explicit BufferedReader(Stream& stream, size_t size = DefaultSize);

    // The next line without its LF and a CR before it. ErrEOF when the stream ends before the
    // line's first byte, ErrUnexpectedEOF when it ends inside the line; a line longer than
    // `limit` bytes is an error, so a peer that never ends a line cannot exhaust memory.
    [[nodiscard]] Expected<std::string> ReadLine(size_t limit);

    // Appends exactly `n` bytes to `out`: ErrEOF when the stream ends before any, else
    // ErrUnexpectedEOF when it ends before all of them.
    [[nodiscard]] Status ReadFull(size_t n, std::string& out);

private:
    // Reads more into the buffer: false at the end of the stream.
    Expected<bool> fill();

    Stream& stream_;  // outlives the reader (both belong to one connection)
    std::vector<char> buf_;
    size_t start_ = 0;  // first unread byte
    size_t end_ = 0;    // one past the last buffered byte
};

// A stream over two pipe descriptors, the usual way to talk to a child: writes go to
// `writeTo` (the child's standard input), reads come from `readFrom` (its standard output).
// Writing to a peer that has gone fails with "broken pipe" instead of raising SIGPIPE.
class PipeStream final : public Stream {
public:
    PipeStream(platform::Fd writeTo, platform::Fd readFrom);
    ~PipeStream() override;

    [[nodiscard]] Expected<size_t> Read(char* buf, size_t n) override;
    [[nodiscard]] Status Write(std::string_view data) override;
    // Closes the writing side first, so the peer sees the end of its input, then the reading
    // side; returns the first error.
    [[nodiscard]] Status Close() override;

private:
    // Lock order: neither lock is taken while the other is held.
    std::mutex readMu_;   // held by a Read for its whole length, so Close never closes under it
    std::mutex writeMu_;  // likewise for Write
    platform::Fd writeTo_;
    platform::Fd readFrom_;
    platform::Fd wake_;  // an eventfd, readable once Close began: wakes blocked polls
    std::atomic<bool> closed_ = false;
};

}  // namespace tavrin::jsonrpc
