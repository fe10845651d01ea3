#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "platform/child.hpp"

namespace tavrin::testkit {

// The far end of two pipes, standing in for a peer process where a real one cannot be made to
// misbehave on cue (a malformed frame, a hang, a crash at a chosen moment). The code under
// test writes to WriteEnd() and reads from ReadEnd(); the test sends and receives raw bytes.
class FakePeer {
public:
    FakePeer();

    // The ends for the code under test; each may be taken once.
    platform::Fd TakeWriteEnd() { return std::move(toPeerWrite_); }
    platform::Fd TakeReadEnd() { return std::move(fromPeerRead_); }

    // Writes `bytes` for the code under test to read; false when it cannot.
    bool Send(std::string_view bytes);
    // Reads what the code under test wrote until `done(everything so far)` holds, the stream
    // ends or `timeout` passes; returns everything read so far (kept across calls until taken
    // by Take).
    std::string ReadUntil(const std::function<bool(std::string_view)>& done,
                          std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Drops `n` bytes from the front of what was read.
    void Take(size_t n) { received_.erase(0, n); }
    // Ends the stream the code under test reads: a clean end, or a peer that died.
    void CloseOutput() { fromPeerWrite_.Close(); }
    // Stops reading, so the code under test's writes fail.
    void CloseInput() { toPeerRead_.Close(); }

private:
    platform::Fd toPeerRead_;
    platform::Fd toPeerWrite_;
    platform::Fd fromPeerRead_;
    platform::Fd fromPeerWrite_;
    std::string received_;
};

}  // namespace tavrin::testkit
