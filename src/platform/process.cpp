/*
 * Starts child processes with posix_spawn from an argument vector, and finds programs on $PATH.
 * RunCaptured builds argv and envp, puts standard input on /dev/null and both outputs on
 * close-on-exec pipes, and spawns the child. It then closes its own copies of the write ends,
 * empties both read ends with drain, reaps the child with waitpid and turns the wait status into
 * an ExitStatus. LookPath tests each candidate with isExecutableFile, which accepts a regular file
 * with any execute bit set.
 */
#include "platform/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

#include "platform/spawn.hpp"

namespace tavrin::platform {

namespace {

// fd is set to -1 after closing, so a second call on the same variable, as RunCaptured makes after
// drain, closes nothing twice.
void closeFd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

// Reads both pipes to their ends, whichever the child fills first, so that a child blocked on a
// full standard-error pipe cannot deadlock a reader waiting on standard output. Returns 0 or an
// errno value.
int drain(int& outFd, int& errFd, std::string& out, std::string& err) {
    // Each pipe that poll reports ready gets at most one read per round, so a busy stream cannot
    // starve the other.
    char buf[65536];
    while (outFd >= 0 || errFd >= 0) {
        // A finished pipe stays in the set as -1. poll ignores negative descriptors, so only the
        // open one is waited on.
        pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        for (int i = 0; i < 2; ++i) {
            int& fd = i == 0 ? outFd : errFd;
            if (fd < 0 || fds[i].revents == 0) {
                continue;
            }
            ssize_t n = ::read(fd, buf, sizeof buf);
            if (n < 0) {
                if (errno == EINTR || errno == EAGAIN) {
                    continue;
                }
                return errno;
            }
            // A read of 0 is end of file: the pipe is closed and marked -1, which ends the loop
            // once both are.
            if (n == 0) {
                closeFd(fd);
                continue;
            }
            (i == 0 ? out : err).append(buf, static_cast<size_t>(n));
        }
    }
    return 0;
}

bool isExecutableFile(const std::string& path) {
    struct stat st {};
    // 0111 covers the owner, group and other execute bits. Any one suffices, whether or not this
    // process itself may run the file.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) != 0;
}

}  // namespace

std::string ExitStatus::String() const {
    // A signal takes precedence over Code.
    if (Signal != 0) {
        // sigdescr_np may return null for a number it has no description for. Then only the number
        // is printed.
        const char* name = ::sigdescr_np(Signal);
        return name ? fmt::format("signal {} ({})", Signal, name)
                    : fmt::format("signal {}", Signal);
    }
    return fmt::format("exit status {}", Code);
}

Expected<Captured> RunCaptured(const Command& cmd) {
    // Prefix of every start failure, e.g. "starting /nonexistent/program: no such file or
    // directory".
    const std::string what = fmt::format("starting {}", cmd.Path);
    std::vector<std::string> args;
    args.push_back(cmd.Path);
    args.insert(args.end(), cmd.Args.begin(), cmd.Args.end());
    std::vector<std::string> env = EnvironmentWith(cmd.Env);
    std::vector<char*> argv = CStrings(args);
    std::vector<char*> envp = CStrings(env);

    int outPipe[2] = {-1, -1};
    int errPipe[2] = {-1, -1};
    // The pipe ends are close-on-exec. The dup2 actions onto 1 and 2 create copies without the
    // flag, so in the child only those copies survive exec.
    if (::pipe2(outPipe, O_CLOEXEC) != 0) {
        return Fail(ErrnoError(what, errno));
    }
    if (::pipe2(errPipe, O_CLOEXEC) != 0) {
        // errno is saved first, because the closes below may overwrite it.
        int e = errno;
        closeFd(outPipe[0]);
        closeFd(outPipe[1]);
        return Fail(ErrnoError(what, e));
    }

    SpawnSetup setup;
    posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&setup.actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&setup.actions, errPipe[1], 2);
    if (!cmd.Dir.empty()) {
        posix_spawn_file_actions_addchdir_np(&setup.actions, cmd.Dir.c_str());
    }

    pid_t pid = -1;
    // posix_spawn returns its error number instead of setting errno, hence rc is what goes to
    // ErrnoError.
    int rc = ::posix_spawn(&pid, cmd.Path.c_str(), &setup.actions, &setup.attr, argv.data(),
                           envp.data());
    // The write ends are closed here on every path. While this process holds them, the read ends
    // never reach end of file and drain would wait forever.
    closeFd(outPipe[1]);
    closeFd(errPipe[1]);
    if (rc != 0) {
        closeFd(outPipe[0]);
        closeFd(errPipe[0]);
        return Fail(ErrnoError(what, rc));
    }

    Captured result;
    // The pipes are emptied before waiting: a child that fills a pipe blocks until it is read, so
    // waiting first could hang.
    int readErr = drain(outPipe[0], errPipe[0], result.Stdout, result.Stderr);
    closeFd(outPipe[0]);
    closeFd(errPipe[0]);

    int status = 0;
    // Retried on EINTR. The child is reaped even when reading failed, so no zombie is left behind.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return Fail(ErrnoError(fmt::format("waiting for {}", cmd.Path), errno));
        }
    }
    if (readErr != 0) {
        return Fail(ErrnoError(fmt::format("reading the output of {}", cmd.Path), readErr));
    }
    result.Status = ExitStatusOf(status);
    return result;
}

Expected<std::string> LookPath(std::string_view name) {
    std::string n(name);
    // An empty name fails at once, without searching.
    if (n.empty()) {
        return Fail(
            MakeError(fmt::format("exec: {}: executable file not found in $PATH", Quote(name))));
    }
    // Any slash makes the name a path, relative or absolute, that is checked directly and never
    // searched. "./tool" is looked up from the current directory.
    if (n.find('/') != std::string::npos) {
        if (isExecutableFile(n)) {
            return n;
        }
        return Fail(MakeError(fmt::format("exec: {}: not an executable file", Quote(name))));
    }
    const char* path = std::getenv("PATH");
    // An unset PATH acts like an empty one: a single empty entry, which is skipped, so the name is
    // not found.
    std::string_view dirs = path ? path : "";
    while (true) {
        // For example, PATH "::.:/opt/bin" yields "", "", "." and "/opt/bin", and only "/opt/bin"
        // is tried. substr with npos takes the rest as the last entry.
        size_t colon = dirs.find(':');
        std::string_view dir = dirs.substr(0, colon);
        if (!dir.empty() && dir.front() == '/') {
            std::string candidate(dir);
            // Avoids a double slash: "/usr/bin/" plus "ls" gives "/usr/bin/ls".
            if (candidate.back() != '/') {
                candidate.push_back('/');
            }
            candidate += n;
            if (isExecutableFile(candidate)) {
                return candidate;
            }
        }
        if (colon == std::string_view::npos) {
            break;
        }
        dirs.remove_prefix(colon + 1);
    }
    // Only this return passes ErrNotFoundInPath, so callers can test for it with Is.
    return Fail(Error{fmt::format("exec: {}: executable file not found in $PATH", Quote(name)),
                      &ErrNotFoundInPath});
}

}  // namespace tavrin::platform
