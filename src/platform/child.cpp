/*
 * Starts long-running child processes with posix_spawn, with standard descriptors the caller
 * chose, and keeps track of them until they are reaped. Start builds argv and envp from the
 * Command, sets up file actions and spawn attributes, and returns a Child that holds only the pid.
 * reap is the one place that calls waitpid, and it fills status_, which Running, WaitFor, Wait,
 * Kill, the move assignment and the destructor all consult. Once status_ is set the pid is neither
 * waited on nor signalled again.
 */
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

extern char** environ;

namespace tavrin::platform {

namespace {

// Copies this process's environment, then lays each addition over it: the addition replaces every
// entry with the same name (the text before the first '='), or is appended when none has it. For
// example, "LANG=C" over "LANG=en" keeps LANG's old position with the new value.
std::vector<std::string> environmentWith(const std::vector<std::string>& additions) {
    std::vector<std::string> env;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        env.emplace_back(*e);
    }
    auto nameOf = [](std::string_view entry) { return entry.substr(0, entry.find('=')); };
    for (const std::string& add : additions) {
        bool replaced = false;
        for (std::string& cur : env) {
            if (nameOf(cur) == nameOf(add)) {
                cur = add;
                replaced = true;
            }
        }
        if (!replaced) {
            env.push_back(add);
        }
    }
    return env;
}

// The nullptr-terminated char* array posix_spawn expects. The pointers point into `strings`, so
// that vector must stay alive and unresized while they are used.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> p;
    p.reserve(strings.size() + 1);
    for (std::string& s : strings) {
        p.push_back(s.data());
    }
    p.push_back(nullptr);
    return p;
}

// A death by signal gives exit code -1 and the signal number; a normal exit gives its code and
// signal 0.
ExitStatus statusOf(int raw) {
    if (WIFSIGNALED(raw)) {
        return ExitStatus{-1, WTERMSIG(raw)};
    }
    return ExitStatus{WEXITSTATUS(raw), 0};
}

}  // namespace

// Closes its own descriptor before taking the other's. The source is left at -1, so its destructor
// closes nothing.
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
    // O_CLOEXEC keeps both ends from passing into a spawned child except where a dup2 file action
    // puts them on its standard descriptors.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return Fail(ErrnoError("pipe", errno));
    }
    return Pipe{Fd(fds[0]), Fd(fds[1])};
}

// A child this object still runs is killed and reaped before the other's pid replaces it, so no
// process is left unwaited.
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
    std::vector<std::string> env = environmentWith(cmd.Env);
    std::vector<char*> argv = pointers(args);
    std::vector<char*> envp = pointers(env);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    // Index i is the child's descriptor 0, 1 or 2. A negative target opens the null device,
    // read-only for input and write-only for the two outputs; otherwise the caller's descriptor is
    // duplicated onto i.
    int targets[3] = {stdio.In, stdio.Out, stdio.Err};
    for (int i = 0; i < 3; ++i) {
        if (targets[i] < 0) {
            posix_spawn_file_actions_addopen(&actions, i, "/dev/null", i == 0 ? O_RDONLY : O_WRONLY,
                                             0);
        } else {
            posix_spawn_file_actions_adddup2(&actions, targets[i], i);
        }
    }
    if (!cmd.Dir.empty()) {
        posix_spawn_file_actions_addchdir_np(&actions, cmd.Dir.c_str());
    }
    // Default signal handling and an empty mask: what this process ignores or blocks (SIGPIPE
    // above all) is not the child's business.
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    // Group 0 makes a new process group whose id is the child's pid, which is what Kill's -pid_
    // addresses.
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(
        &attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    pid_t pid = -1;
    // posix_spawn returns an error number instead of setting errno, hence ErrnoText(rc). The
    // attributes are destroyed on both paths before rc is looked at.
    int rc = ::posix_spawn(&pid, cmd.Path.c_str(), &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        return Fail(MakeError(ErrnoText(rc)));
    }
    Child c;
    c.pid_ = pid;
    return c;
}

// True once the status is known, or when there is no pid at all; false only in the non-blocking
// case while the child still runs. An interrupted wait is retried.
bool Child::reap(bool block) {
    if (pid_ <= 0 || status_) {
        return true;
    }
    int raw = 0;
    while (true) {
        pid_t got = ::waitpid(pid_, &raw, block ? 0 : WNOHANG);
        if (got == pid_) {
            status_ = statusOf(raw);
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

// Polls with sleeps that double from 1 ms up to 20 ms: 1, 2, 4, 8, 16, 20, 20 and so on. A quick
// exit is seen almost at once, and a long wait wakes at most about fifty times a second. The wait
// can overshoot the deadline by one sleep. A Child without a pid gives nullopt.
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

// Blocks; a Child without a pid yields {-1, 0}.
ExitStatus Child::Wait() {
    reap(true);
    return status_.value_or(ExitStatus{-1, 0});
}

// The group kill reaches whatever the child started; the second kill reaches the child itself even
// if it has left that group. Neither reaps: Wait or WaitFor collects the status.
void Child::Kill() {
    if (Running()) {
        ::kill(-pid_, SIGKILL);
        ::kill(pid_, SIGKILL);
    }
}

}  // namespace tavrin::platform
