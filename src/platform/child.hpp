#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <utility>

#include "base/error.hpp"
#include "platform/process.hpp"

// Long-running child processes wired to descriptors the caller chose (pipes to a language
// server or an agent), as opposed to RunCaptured's run to completion.
namespace tavrin::platform {

// An owned file descriptor, closed when it goes.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
    Fd& operator=(Fd&& o) noexcept;
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { Close(); }

    int Get() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }
    // Gives up ownership.
    int Release() { return std::exchange(fd_, -1); }
    void Close();

private:
    int fd_ = -1;
};

// Both ends of a pipe, close-on-exec.
struct Pipe {
    Fd Read;
    Fd Write;
};
[[nodiscard]] Expected<Pipe> OpenPipe();

// The descriptors a child gets as its standard input, output and error; -1 means the null
// device. The caller keeps ownership and closes its copies after Start.
struct ChildStdio {
    int In = -1;
    int Out = -1;
    int Err = -1;
};

// A running child in a process group of its own, so that it and whatever it starts can be
// stopped together and the terminal's signals never reach it. The destructor kills and reaps a
// child that is still running, so none is left behind.
class Child {
public:
    Child() = default;
    Child(Child&& o) noexcept : pid_(std::exchange(o.pid_, -1)), status_(o.status_) {}
    Child& operator=(Child&& o) noexcept;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child();

    // Starts cmd.Path (not searched for) with cmd.Args, cmd.Env laid over this environment, in
    // cmd.Dir, with default signal handling. The error is the system's ("no such file or
    // directory").
    [[nodiscard]] static Expected<Child> Start(const Command& cmd, ChildStdio stdio);

    pid_t Pid() const { return pid_; }
    bool Running() const { return pid_ > 0 && !status_; }

    // Waits for the child to end, at most `timeout`; its status, or nothing while it runs.
    std::optional<ExitStatus> WaitFor(std::chrono::milliseconds timeout);
    // Waits for the end without a limit.
    ExitStatus Wait();
    // SIGKILL to the child's process group.
    void Kill();

private:
    bool reap(bool block);

    pid_t pid_ = -1;
    std::optional<ExitStatus> status_;
};

}  // namespace tavrin::platform
