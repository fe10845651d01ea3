#include "platform/child.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include "platform/spawn.hpp"

namespace tavrin::platform {

Fd& Fd::operator=(Fd&& o) noexcept {
    if (this != &o) {
        Close();
        fd_ = std::exchange(o.fd_, -1);
    }
    return *this;
}

void Fd::Close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

Expected<Pipe> OpenPipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return Fail(ErrnoError("pipe", errno));
    }
    return Pipe{Fd(fds[0]), Fd(fds[1])};
}

Child& Child::operator=(Child&& o) noexcept {
    if (this != &o) {
        if (Running()) {
            Kill();
            Wait();
        }
        pid_ = std::exchange(o.pid_, -1);
        status_ = o.status_;
    }
    return *this;
}

Child::~Child() {
    if (Running()) {
        Kill();
        Wait();
    }
}

Expected<Child> Child::Start(const Command& cmd, ChildStdio stdio) {
    std::vector<std::string> args;
    args.push_back(cmd.Path);
    args.insert(args.end(), cmd.Args.begin(), cmd.Args.end());
    std::vector<std::string> env = EnvironmentWith(cmd.Env);
    std::vector<char*> argv = CStrings(args);
    std::vector<char*> envp = CStrings(env);

    SpawnSetup setup(POSIX_SPAWN_SETPGROUP);
    int targets[3] = {stdio.In, stdio.Out, stdio.Err};
    for (int i = 0; i < 3; ++i) {
        if (targets[i] < 0) {
            posix_spawn_file_actions_addopen(&setup.actions, i, "/dev/null",
                                             i == 0 ? O_RDONLY : O_WRONLY, 0);
        } else {
            posix_spawn_file_actions_adddup2(&setup.actions, targets[i], i);
        }
    }
    if (!cmd.Dir.empty()) {
        posix_spawn_file_actions_addchdir_np(&setup.actions, cmd.Dir.c_str());
    }
    pid_t pid = -1;
    int rc = ::posix_spawn(&pid, cmd.Path.c_str(), &setup.actions, &setup.attr, argv.data(),
                           envp.data());
    if (rc != 0) {
        return Fail(MakeError(ErrnoText(rc)));
    }
    Child c;
    c.pid_ = pid;
    return c;
}

bool Child::reap(bool block) {
    if (pid_ <= 0 || status_) {
        return true;
    }
    int raw = 0;
    while (true) {
        pid_t got = ::waitpid(pid_, &raw, block ? 0 : WNOHANG);
        if (got == pid_) {
            status_ = ExitStatusOf(raw);
            return true;
        }
        if (got == 0) {
            return false;
        }
        if (errno == EINTR) {
            continue;
        }
        // Reaped elsewhere (ECHILD): nothing more to learn about it.
        status_ = ExitStatus{-1, 0};
        return true;
    }
}

std::optional<ExitStatus> Child::WaitFor(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    auto pause = std::chrono::milliseconds(1);
    while (!reap(false)) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(20));
    }
    return status_;
}

ExitStatus Child::Wait() {
    reap(true);
    return status_.value_or(ExitStatus{-1, 0});
}

void Child::Kill() {
    if (Running()) {
        ::kill(-pid_, SIGKILL);
        ::kill(pid_, SIGKILL);
    }
}

}  // namespace tavrin::platform
