/*
 * Moves bytes between the editor and a peer process over two non-blocking pipes, and splits
 * incoming bytes into lines and fixed-size bodies. BufferedReader pulls from any Stream into a
 * growable buffer. PipeStream's Read and Write retry on EAGAIN and sleep in poll, which also
 * watches an eventfd that Close makes readable from any thread. Each direction holds its own mutex
 * for a whole call. Close takes each mutex only after waking the eventfd, so a blocked call has
 * let its mutex go.
 */
#include "jsonrpc/stream.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>

#include <fmt/format.h>

namespace tavrin::jsonrpc {

namespace {

// A failed F_GETFL leaves the descriptor as it was. Once the flag is set, read and write return
// EAGAIN instead of blocking, so waitFor can watch the wake descriptor as well.
void setNonBlocking(int fd) {
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) {
        ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    }
}

// Blocks SIGPIPE on this thread while a write runs, and swallows the one a failed write
// raised, so that a peer that died cannot end the editor whatever its signal disposition.
class SigpipeGuard {
public:
    SigpipeGuard() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        sigset_t pending;
        sigemptyset(&pending);
        sigpending(&pending);
        // Remembered so the destructor does not consume a SIGPIPE that was already pending before
        // this write.
        pendingBefore_ = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
    }
    // The raised signal is taken off the pending set with a zero timeout before the old mask comes
    // back; restoring the mask first would deliver it.
    ~SigpipeGuard() {
        if (raised_ && !pendingBefore_) {
            timespec zero{};
            while (sigtimedwait(&pipe_, nullptr, &zero) < 0 && errno == EINTR) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    SigpipeGuard(const SigpipeGuard&) = delete;
    SigpipeGuard& operator=(const SigpipeGuard&) = delete;
    void Raised() { raised_ = true; }

private:
    sigset_t pipe_;
    sigset_t old_;
    bool pendingBefore_ = false;
    bool raised_ = false;
};

// Waits until `fd` is ready for `events` or `wake` is readable; false when woken.
bool waitFor(int fd, short events, int wake) {
    while (true) {
        pollfd fds[2] = {{fd, events, 0}, {wake, POLLIN, 0}};
        int n = ::poll(fds, 2, -1);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return true;  // let the read or write report the problem
        }
        // The wake descriptor is checked first, so Close wins when both are ready. The eventfd is
        // never read back, so every later wait also returns false at once.
        if (fds[1].revents != 0) {
            return false;
        }
        if (fds[0].revents != 0) {
            return true;
        }
    }
}

}  // namespace

BufferedReader::BufferedReader(Stream& stream, size_t size) : stream_(stream), buf_(size) {}

// Moves unread bytes to the front, and doubles the buffer only when unread bytes fill it
// completely. For example, start_ 1000 and end_ 4096 in 4096 bytes leave 3096 bytes at the front,
// with room for 1000 more.
Expected<bool> BufferedReader::fill() {
    if (start_ > 0) {
        std::copy(buf_.begin() + static_cast<ptrdiff_t>(start_),
                  buf_.begin() + static_cast<ptrdiff_t>(end_), buf_.begin());
        end_ -= start_;
        start_ = 0;
    }
    if (end_ == buf_.size()) {
        buf_.resize(buf_.size() * 2);
    }
    auto n = stream_.Read(buf_.data() + end_, buf_.size() - end_);
    if (!n) {
        return Fail(n.error());
    }
    end_ += *n;
    return *n > 0;
}

Expected<std::string> BufferedReader::ReadLine(size_t limit) {
    std::string line;
    while (true) {
        std::string_view have(buf_.data() + start_, end_ - start_);
        size_t nl = have.find('\n');
        size_t take = nl == std::string_view::npos ? have.size() : nl;
        // The limit counts the bytes before the LF, a trailing CR included. With limit 4, "abcd\n"
        // passes, while "abcde" fails as soon as it is buffered, without waiting for its end.
        if (line.size() + take > limit) {
            return Fail(MakeError(fmt::format("a line longer than {} bytes", limit)));
        }
        line.append(have.substr(0, take));
        if (nl != std::string_view::npos) {
            start_ += nl + 1;
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            return line;
        }
        start_ = end_ = 0;
        auto more = fill();
        if (!more) {
            return Fail(more.error());
        }
        if (!*more) {
            return Fail(MakeError(line.empty() ? ErrEOF : ErrUnexpectedEOF));
        }
    }
}

// Example: n 100000 with 3000 bytes buffered copies those, then reads at most 65536 and then at
// most the remainder per call straight into out. On failure, out keeps the bytes already appended.
Status BufferedReader::ReadFull(size_t n, std::string& out) {
    size_t want = n;
    size_t buffered = std::min(want, end_ - start_);
    out.append(buf_.data() + start_, buffered);
    start_ += buffered;
    want -= buffered;
    while (want > 0) {
        // Large bodies go straight into `out`, a pipe's worth at a time.
        // Grown without first filling the new room with zeros, which the read overwrites.
        size_t old = out.size();
        size_t chunk = std::min<size_t>(want, 1 << 16);
        Expected<size_t> got = 0;
        out.resize_and_overwrite(old + chunk, [&](char* p, size_t) {
            got = stream_.Read(p + old, chunk);
            // Read may return fewer than chunk bytes, so the string is cut back to what arrived;
            // on error it returns to its old size.
            return old + (got ? *got : 0);
        });
        if (!got) {
            return Fail(got.error());
        }
        if (*got == 0) {
            // Counted against n, so bytes already taken from the buffer make a later end
            // unexpected.
            return Fail(MakeError(want == n ? ErrEOF : ErrUnexpectedEOF));
        }
        want -= *got;
    }
    return {};
}

PipeStream::PipeStream(platform::Fd writeTo, platform::Fd readFrom)
    : writeTo_(std::move(writeTo)), readFrom_(std::move(readFrom)) {
    int ev = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Without an eventfd nothing could wake a blocked poll: there is no sound way on.
    assert(ev >= 0);
    wake_ = platform::Fd(ev);
    setNonBlocking(writeTo_.Get());
    setNonBlocking(readFrom_.Get());
}

PipeStream::~PipeStream() { (void)Close(); }

Expected<size_t> PipeStream::Read(char* buf, size_t n) {
    std::lock_guard lock(readMu_);
    while (true) {
        if (closed_ || !readFrom_.Valid()) {
            return Fail(MakeError(ErrStreamClosed));
        }
        ssize_t got = ::read(readFrom_.Get(), buf, n);
        if (got >= 0) {
            return static_cast<size_t>(got);
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EAGAIN) {
            return Fail(ErrnoError("read", errno));
        }
        // Returns once Close signals the eventfd, which releases readMu_ so Close can take it.
        if (!waitFor(readFrom_.Get(), POLLIN, wake_.Get())) {
            return Fail(MakeError(ErrStreamClosed));
        }
    }
}

Status PipeStream::Write(std::string_view data) {
    std::lock_guard lock(writeMu_);
    SigpipeGuard guard;
    while (!data.empty()) {
        if (closed_ || !writeTo_.Valid()) {
            return Fail(MakeError(ErrStreamClosed));
        }
        ssize_t n = ::write(writeTo_.Get(), data.data(), data.size());
        if (n >= 0) {
            data.remove_prefix(static_cast<size_t>(n));
            continue;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno == EPIPE) {
            guard.Raised();
            return Fail(MakeError(ErrPeerGone));
        }
        if (errno != EAGAIN) {
            return Fail(ErrnoError("write", errno));
        }
        if (!waitFor(writeTo_.Get(), POLLOUT, wake_.Get())) {
            return Fail(MakeError(ErrStreamClosed));
        }
    }
    return {};
}

Status PipeStream::Close() {
    if (closed_.exchange(true)) {
        return {};
    }
    // Signals before taking any lock, because a Read or Write blocked in poll holds its mutex and
    // lets it go only once woken.
    std::uint64_t one = 1;
    (void)!::write(wake_.Get(), &one, sizeof one);
    Status result;
    {
        std::lock_guard lock(writeMu_);
        // Released under writeMu_ so no Write is using the descriptor while it closes.
        int fd = writeTo_.Release();
        if (fd >= 0 && ::close(fd) != 0) {
            result = Fail(ErrnoError("close", errno));
        }
    }
    {
        std::lock_guard lock(readMu_);
        int fd = readFrom_.Release();
        // A read-side close error is kept only when the write side closed cleanly, so the first
        // error is the one returned.
        if (fd >= 0 && ::close(fd) != 0 && result) {
            result = Fail(ErrnoError("close", errno));
        }
    }
    return result;
}

}  // namespace tavrin::jsonrpc
