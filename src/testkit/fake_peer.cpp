/*
 * Two pipes connect the fake peer to the other side: bytes written into the toPeer pipe are read
 * here, and Send writes into the fromPeer pipe. Send loops until every byte is written. ReadUntil
 * appends whatever arrives to received_ until the caller's predicate accepts it, the deadline
 * passes, or the pipe ends or fails.
 */
#include "testkit/fake_peer.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace tavrin::testkit {

FakePeer::FakePeer() {
    auto a = platform::OpenPipe();
    auto b = platform::OpenPipe();
    // If either pipe fails, construction aborts instead of leaving a half-built fake.
    if (!a || !b) {
        std::perror("FakePeer: pipe");
        std::abort();
    }
    toPeerRead_ = std::move(a->Read);
    toPeerWrite_ = std::move(a->Write);
    fromPeerRead_ = std::move(b->Read);
    fromPeerWrite_ = std::move(b->Write);
}

// A write may take only part of the buffer, so it loops; any error but EINTR returns false with
// the rest unsent.
bool FakePeer::Send(std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fromPeerWrite_.Get(), bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

std::string FakePeer::ReadUntil(const std::function<bool(std::string_view)>& done,
                                std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    char buf[65536];
    // received_ is never cleared, so done sees every byte since construction, and a predicate
    // already true returns at once without reading.
    while (!done(received_) && toPeerRead_.Valid()) {
        // The wait is recomputed from the fixed deadline, so EINTR retries never lengthen the
        // total wait.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            break;
        }
        pollfd p{toPeerRead_.Get(), POLLIN, 0};
        int r = ::poll(&p, 1, static_cast<int>(left.count()));
        if (r < 0 && errno == EINTR) {
            continue;
        }
        if (r <= 0) {
            break;
        }
        ssize_t n = ::read(toPeerRead_.Get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Zero means end of file; an error also ends the read, and the caller gets what arrived so
        // far.
        if (n <= 0) {
            break;
        }
        received_.append(buf, static_cast<size_t>(n));
    }
    return received_;
}

}  // namespace tavrin::testkit
