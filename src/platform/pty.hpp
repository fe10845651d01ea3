#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

// A child program on a pseudo-terminal of its own: what a terminal window runs.
namespace tavrin::platform {

// Read reports this once the child and everything it started have closed the terminal, or
// once the session was closed.
inline constexpr Sentinel ErrPtyClosed{"terminal: the terminal is closed"};

// The most input a session keeps for a child that is not reading it (a paste into a program
// that is busy); writes beyond it are refused rather than held without bound.
inline constexpr size_t MaxPendingInput = 4 << 20;

// What to start on the pseudo-terminal.
struct PtyOptions {
    std::string Shell;              // program to run; empty: $SHELL, else /bin/sh
    std::vector<std::string> Args;  // its arguments
    std::string Dir;                // working directory; empty: the editor's
    int Width = 80;                 // initial size in cells, each raised to at least 1
    int Height = 24;
    // "NAME=value" entries; absent: the editor's environment. TERM is always replaced by
    // TERM=xterm-256color.
    std::optional<std::vector<std::string>> Env;
};

// One child on one pseudo-terminal. The child leads a session of its own with the slave side as
// controlling terminal and standard streams.
//
// Threads: Read runs on one reader thread; Write, Resize and Close on any other. Write never
// blocks: input the child does not take at once is kept and sent by Read's loop as the child
// reads. Close may run while Read waits, and wakes it.
class PtySession {
public:
    PtySession(const PtySession&) = delete;
    PtySession& operator=(const PtySession&) = delete;
    // Closes the session when it is still open.
    ~PtySession();

    // Starts the child. Nothing is left open after a failure.
    [[nodiscard]] static Expected<std::unique_ptr<PtySession>> Start(const PtyOptions& options);

    // Waits for output and reads up to `buf.size()` bytes of it. Fails with ErrPtyClosed at the
    // end of the child's output or once the session is closed.
    [[nodiscard]] Expected<size_t> Read(std::span<char> buf);
    // Sends `bytes` to the child, now or as soon as it reads; fails only when the session is
    // closed or too much input is already waiting.
    [[nodiscard]] Status Write(std::string_view bytes);
    // Sets the window size (each at least 1); the child's foreground process group learns of it.
    [[nodiscard]] Status Resize(int width, int height);
    // Hangs up the terminal, kills every process of the child's session and reaps the child, so
    // no zombie remains. A second call kills nothing and reports an error.
    [[nodiscard]] Status Close();

    // The base name of the program's path ("bash"), for a window title.
    const std::string& Command() const { return command_; }
    // The child's process id, which is also its session and process group id.
    pid_t Pid() const { return pid_; }

private:
    PtySession(int master, int wake, pid_t pid, std::string command);
    // Sends what it can of pending_ without blocking; false on a write error. Needs writeMu_.
    bool flushLocked();
    void wakeReader();

    // fdMu_ guards the descriptors against Close while Read, Write or Resize use them: those
    // hold it shared, Close exclusively (after waking Read, which holds it while it waits).
    // Lock order: fdMu_, then writeMu_.
    std::shared_mutex fdMu_;
    int master_;
    int wake_;  // an eventfd that interrupts Read's wait: closing, or input to send
    bool closed_ = false;
    std::atomic<bool> closing_ = false;  // set before Close waits for fdMu_

    std::mutex writeMu_;
    std::string pending_;  // input not yet taken by the child, from pendingAt_ on
    size_t pendingAt_ = 0;

    pid_t pid_;
    bool reaped_ = false;
    std::string command_;
};

}  // namespace tavrin::platform
