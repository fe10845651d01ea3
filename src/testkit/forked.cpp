/*
 * Runs a test body in a forked child and carries its text report back to the parent over a pipe,
 * together with helpers the body calls inside that child. The child writes the report behind a "+"
 * marker and exits without running exit handlers. The parent reads until end of stream, then reaps
 * the child, and turns death by a signal or a missing marker into a failure text. DropRoot,
 * PrivateMounts and MountTmpfs return empty or a SkipPrefix text, so a body can return any
 * non-empty result as its report. MountTmpfs relies on PrivateMounts having run first.
 */
#include "testkit/forked.hpp"

#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

namespace tavrin::testkit {

std::string RunForked(const std::function<std::string()>& body) {
    int pipeFds[2];
    // Failure to make the pipe or the child is returned as an ordinary failure report, not a skip.
    if (::pipe(pipeFds) != 0) {
        return fmt::format("pipe: {}", std::strerror(errno));
    }
    pid_t pid = ::fork();
    if (pid < 0) {
        return fmt::format("fork: {}", std::strerror(errno));
    }
    if (pid == 0) {
        ::close(pipeFds[0]);
        // "+" marks a report, so that a child that dies early is told from one that passed.
        std::string report = "+" + body();
        const char* p = report.data();
        size_t left = report.size();
        // Partial writes advance through the report; an error stops writing, and the parent then
        // gets only what arrived.
        while (left > 0) {
            ssize_t n = ::write(pipeFds[1], p, left);
            if (n <= 0) {
                break;
            }
            p += n;
            left -= static_cast<size_t>(n);
        }
        // No exit handlers: the child shares the parent's GoogleTest state and files.
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string report;
    char buf[4096];
    // End of stream arrives only once every write end is closed, which is why the parent closed
    // its own copy first. Reading before waiting also keeps a report larger than the pipe buffer
    // from blocking the child in write while the parent sits in waitpid.
    for (;;) {
        ssize_t n = ::read(pipeFds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        report.append(buf, static_cast<size_t>(n));
    }
    ::close(pipeFds[0]);
    int status = 0;
    // Retried on EINTR so an interrupted wait does not leave `status` at 0 and the child unreaped.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Checked before the marker, so a child killed after writing a full report still fails.
    if (WIFSIGNALED(status)) {
        return fmt::format("the child was killed by signal {}", WTERMSIG(status));
    }
    // A body returning "" makes the child write "+", and the parent returns "" (success). A child
    // that exits without writing leaves an empty report, and the failure text then shows the raw
    // wait status.
    if (report.empty() || report[0] != '+') {
        return fmt::format("the child ended without a report (status {})", status);
    }
    return report.substr(1);
}

std::string DropRoot() {
    // Without root the permission bits already apply, so there is nothing to drop.
    if (::geteuid() != 0) {
        return {};
    }
    gid_t gid = NobodyId;
    // Groups and group id change before the user id, because once the process is no longer root it
    // cannot change them.
    if (::setgroups(1, &gid) != 0 || ::setgid(NobodyId) != 0 || ::setuid(NobodyId) != 0) {
        return fmt::format("{}cannot become user {}: {}", SkipPrefix, NobodyId,
                           std::strerror(errno));
    }
    return {};
}

std::string PrivateMounts() {
    if (::unshare(CLONE_NEWNS) != 0) {
        return fmt::format("{}no mount namespace of its own: {}", SkipPrefix, std::strerror(errno));
    }
    // Recursively private propagation keeps later mounts in this namespace from reaching the
    // parent's mounts through shared propagation.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return fmt::format("{}cannot make the mounts private: {}", SkipPrefix,
                           std::strerror(errno));
    }
    return {};
}

std::string MountTmpfs(const std::string& dir, size_t bytes) {
    // For 4096 bytes the options are "size=4096,mode=0777"; the open mode lets a dropped user
    // write there too.
    std::string opts = fmt::format("size={},mode=0777", bytes);
    if (::mount("tmpfs", dir.c_str(), "tmpfs", 0, opts.c_str()) != 0) {
        return fmt::format("{}cannot mount a tmpfs: {}", SkipPrefix, std::strerror(errno));
    }
    return {};
}

}  // namespace tavrin::testkit
