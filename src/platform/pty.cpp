#include "platform/pty.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include <fmt/format.h>

#include "base/path.hpp"
#include "platform/process.hpp"
#include "platform/spawn.hpp"

namespace tavrin::platform {

namespace {

constexpr std::string_view childTerm = "TERM=xterm-256color";

void closeFd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

// The master and slave sides of a new pseudo-terminal, both close-on-exec, so that no other
// child the editor starts meanwhile inherits them and keeps the terminal open.
struct Pair {
    int master = -1;
    int slave = -1;
    std::string slaveName;
};

Expected<Pair> openPTY() {
    Pair p;
    p.master = ::open("/dev/ptmx", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (p.master < 0) {
        return Fail(ErrnoError("terminal: opening /dev/ptmx", errno));
    }
    int unlock = 0;
    if (::ioctl(p.master, TIOCSPTLCK, &unlock) != 0) {
        int e = errno;
        closeFd(p.master);
        return Fail(ErrnoError("terminal: unlocking the pseudo-terminal", e));
    }
    int number = 0;
    if (::ioctl(p.master, TIOCGPTN, &number) != 0) {
        int e = errno;
        closeFd(p.master);
        return Fail(ErrnoError("terminal: naming the pseudo-terminal", e));
    }
    p.slaveName = fmt::format("/dev/pts/{}", number);
    p.slave = ::open(p.slaveName.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (p.slave < 0) {
        int e = errno;
        closeFd(p.master);
        return Fail(ErrnoError("terminal: opening the slave side", e));
    }
    return p;
}

std::string shellOrDefault(const std::string& shell) {
    if (!shell.empty()) {
        return shell;
    }
    const char* env = std::getenv("SHELL");
    if (env != nullptr && *env != '\0') {
        return env;
    }
    return "/bin/sh";
}

// The child's environment: the given one or the editor's, every TERM entry replaced by ours.
std::vector<std::string> environment(const std::optional<std::vector<std::string>>& given) {
    std::vector<std::string> env = given ? *given : EnvironmentWith({});
    std::erase_if(env, [](const std::string& e) { return e.starts_with("TERM="); });
    env.emplace_back(childTerm);
    return env;
}

int setWinsize(int fd, int width, int height) {
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(std::clamp(height, 1, 0xFFFF));
    ws.ws_col = static_cast<unsigned short>(std::clamp(width, 1, 0xFFFF));
    return ::ioctl(fd, TIOCSWINSZ, &ws) == 0 ? 0 : errno;
}

// The session id of process `pid` and whether it is still running (not a zombie), from
// /proc/<pid>/stat; nothing when the process is gone.
std::optional<std::pair<pid_t, bool>> sessionOf(std::string_view pid) {
    std::ifstream in(fmt::format("/proc/{}/stat", pid));
    std::string stat(std::istreambuf_iterator<char>(in), {});
    // "pid (comm) state ppid pgrp session ...": the command may hold anything, even ")".
    size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 4 >= stat.size()) {
        return std::nullopt;
    }
    char state = stat[close + 2];
    std::string_view rest = std::string_view(stat).substr(close + 4);
    for (int field = 0; field < 2; ++field) {  // ppid, pgrp
        size_t space = rest.find(' ');
        if (space == std::string_view::npos) {
            return std::nullopt;
        }
        rest.remove_prefix(space + 1);
    }
    pid_t sid = 0;
    auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), sid);
    if (ec != std::errc()) {
        return std::nullopt;
    }
    return std::pair{sid, state != 'Z' && state != 'X'};
}

// Kills the process `leader` and every process of the session it leads: its own process group,
// and the jobs an interactive shell puts in groups of their own. Processes that left the session
// on purpose (daemons) are not touched. Repeats while it finds any still running, since a dying
// job may start another process meanwhile.
void killSession(pid_t leader) {
    ::kill(-leader, SIGKILL);
    ::kill(leader, SIGKILL);
    for (int pass = 0; pass < 100; ++pass) {
        bool found = false;
        DIR* dir = ::opendir("/proc");
        if (dir == nullptr) {
            return;
        }
        while (dirent* e = ::readdir(dir)) {
            std::string_view name = e->d_name;
            if (name.empty() || name[0] < '0' || name[0] > '9') {
                continue;
            }
            auto s = sessionOf(name);
            if (s && s->first == leader && s->second) {
                pid_t pid = 0;
                std::from_chars(name.data(), name.data() + name.size(), pid);
                if (pid > 0) {
                    ::kill(pid, SIGKILL);
                    found = true;
                }
            }
        }
        ::closedir(dir);
        if (!found) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace

PtySession::PtySession(int master, int wake, pid_t pid, std::string command)
    : master_(master), wake_(wake), pid_(pid), command_(std::move(command)) {}

PtySession::~PtySession() {
    if (!closed_) {
        (void)Close();
    }
}

Expected<std::unique_ptr<PtySession>> PtySession::Start(const PtyOptions& options) {
    // Looked up first: a program that cannot be found leaves nothing open.
    auto path = LookPath(shellOrDefault(options.Shell));
    if (!path) {
        return Fail(path.error());
    }
    auto pair = openPTY();
    if (!pair) {
        return Fail(pair.error());
    }
    // From here the slave is closed on every way out: once the child has it, the editor needs
    // only the master.
    struct SlaveCloser {
        int& fd;
        ~SlaveCloser() { closeFd(fd); }
    } slaveCloser{pair->slave};
    auto failWith = [&](Error e) -> Expected<std::unique_ptr<PtySession>> {
        closeFd(pair->master);
        return Fail(std::move(e));
    };

    // The size is set before the child starts, so it sees the right one from its first look.
    if (int e = setWinsize(pair->master, options.Width, options.Height); e != 0) {
        return failWith(ErrnoError("terminal: setting the window size", e));
    }
    int flags = ::fcntl(pair->master, F_GETFL);
    if (flags < 0 || ::fcntl(pair->master, F_SETFL, flags | O_NONBLOCK) != 0) {
        return failWith(ErrnoError("terminal: opening /dev/ptmx", errno));
    }
    int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) {
        return failWith(ErrnoError("terminal: starting", errno));
    }

    std::vector<std::string> args{*path};
    args.insert(args.end(), options.Args.begin(), options.Args.end());
    std::vector<std::string> env = environment(options.Env);
    std::vector<char*> argv = CStrings(args);
    std::vector<char*> envp = CStrings(env);

    SpawnSetup setup(POSIX_SPAWN_SETSID);
    // The child leads a new session (set up before the file actions run), so opening the slave
    // by name, without O_NOCTTY, makes it the child's controlling terminal.
    posix_spawn_file_actions_addopen(&setup.actions, 0, pair->slaveName.c_str(), O_RDWR, 0);
    posix_spawn_file_actions_adddup2(&setup.actions, 0, 1);
    posix_spawn_file_actions_adddup2(&setup.actions, 0, 2);
    if (!options.Dir.empty()) {
        posix_spawn_file_actions_addchdir_np(&setup.actions, options.Dir.c_str());
    }
    pid_t pid = -1;
    int rc =
        ::posix_spawn(&pid, path->c_str(), &setup.actions, &setup.attr, argv.data(), envp.data());
    if (rc != 0) {
        ::close(wake);
        return failWith(ErrnoError(fmt::format("starting {}", *path), rc));
    }
    std::string command = BaseName(*path);
    return std::unique_ptr<PtySession>(new PtySession(pair->master, wake, pid, std::move(command)));
}

void PtySession::wakeReader() {
    uint64_t one = 1;
    // A full counter already wakes the reader; nothing is lost when this write fails.
    (void)!::write(wake_, &one, sizeof one);
}

Expected<size_t> PtySession::Read(std::span<char> buf) {
    std::shared_lock lock(fdMu_);
    if (closed_) {
        return Fail(MakeError(ErrPtyClosed));
    }
    for (;;) {
        if (closing_.load()) {
            return Fail(MakeError(ErrPtyClosed));
        }
        bool wantOut = false;
        {
            std::lock_guard w(writeMu_);
            wantOut = pendingAt_ < pending_.size();
        }
        if (!wantOut) {
            // While a program's output pours in, a read almost always finds some waiting: it
            // is tried before the wait, whose system call would only say so.
            ssize_t n = ::read(master_, buf.data(), buf.size());
            if (n > 0) {
                return static_cast<size_t>(n);
            }
            if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                return Fail(MakeError(ErrPtyClosed));  // EIO: every process closed the slave
            }
        }
        pollfd fds[2] = {{master_, static_cast<short>(POLLIN | (wantOut ? POLLOUT : 0)), 0},
                         {wake_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return Fail(ErrnoError("terminal: reading", errno));
        }
        if (fds[1].revents != 0) {
            uint64_t count;
            (void)!::read(wake_, &count, sizeof count);
        }
        if ((fds[0].revents & POLLOUT) != 0) {
            std::lock_guard w(writeMu_);
            flushLocked();
        }
        if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            ssize_t n = ::read(master_, buf.data(), buf.size());
            if (n > 0) {
                return static_cast<size_t>(n);
            }
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                continue;
            }
            // EIO: every process has closed the slave side.
            return Fail(MakeError(ErrPtyClosed));
        }
    }
}

bool PtySession::flushLocked() {
    while (pendingAt_ < pending_.size()) {
        ssize_t n = ::write(master_, pending_.data() + pendingAt_, pending_.size() - pendingAt_);
        if (n > 0) {
            pendingAt_ += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && errno == EAGAIN) {
            break;
        }
        // The child is gone: what it did not take is dropped.
        pending_.clear();
        pendingAt_ = 0;
        return false;
    }
    if (pendingAt_ == pending_.size()) {
        pending_.clear();
        pendingAt_ = 0;
    }
    return true;
}

Status PtySession::Write(std::string_view bytes) {
    std::shared_lock lock(fdMu_);
    if (closed_ || closing_.load()) {
        return Fail(MakeError(ErrPtyClosed));
    }
    bool waiting = false;
    {
        std::lock_guard w(writeMu_);
        if (pending_.size() - pendingAt_ + bytes.size() > MaxPendingInput) {
            return Fail(MakeError("terminal: writing: too much input is waiting for the program"));
        }
        if (pendingAt_ > 0 && pendingAt_ >= pending_.size() / 2) {
            pending_.erase(0, pendingAt_);
            pendingAt_ = 0;
        }
        pending_.append(bytes);
        if (!flushLocked()) {
            return Fail(MakeError(ErrPtyClosed));
        }
        waiting = pendingAt_ < pending_.size();
    }
    if (waiting) {
        wakeReader();  // so Read's wait includes room to write
    }
    return {};
}

Status PtySession::Resize(int width, int height) {
    std::shared_lock lock(fdMu_);
    if (closed_) {
        return Fail(MakeError(ErrPtyClosed));
    }
    if (int e = setWinsize(master_, width, height); e != 0) {
        return Fail(ErrnoError("terminal: resizing", e));
    }
    return {};
}

Status PtySession::Close() {
    closing_.store(true);
    {
        std::shared_lock lock(fdMu_);
        if (closed_) {
            return Fail(Wrap("terminal: closing", MakeError(ErrPtyClosed)));
        }
        wakeReader();
    }
    std::unique_lock lock(fdMu_);
    if (closed_) {
        return Fail(Wrap("terminal: closing", MakeError(ErrPtyClosed)));
    }
    closed_ = true;
    // Closing the master hangs the terminal up for the child.
    int rc = ::close(master_);
    int closeErr = rc == 0 ? 0 : errno;
    master_ = -1;
    closeFd(wake_);
    killSession(pid_);
    if (!reaped_) {
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        reaped_ = true;
    }
    if (closeErr != 0) {
        return Fail(ErrnoError("terminal: closing", closeErr));
    }
    return {};
}

}  // namespace tavrin::platform
