#include "platform/files.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <memory>

#include <fmt/format.h>

namespace tavrin::platform {

namespace {

// Links followed before giving up, as the kernel does for a path.
constexpr int maxLinkDepth = 40;
// Longest base name kept in a temporary or backup name, so that the name with its decoration
// still fits in NAME_MAX.
constexpr size_t maxBaseInName = 200;
constexpr size_t copyBufferSize = size_t{1} << 16;
constexpr mode_t backupDirMode = 0700;

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { Close(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    // The error of close(2), or 0.
    int Close() {
        int err = 0;
        if (fd_ >= 0 && ::close(fd_) != 0) {
            err = errno;
        }
        fd_ = -1;
        return err;
    }

private:
    int fd_;
};

std::string dirOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    size_t end = slash;
    while (end > 0 && path[end - 1] == '/') {
        --end;
    }
    return end == 0 ? "/" : path.substr(0, end);
}

std::string baseOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string join(const std::string& dir, const std::string& name) {
    return dir.ends_with('/') ? dir + name : dir + "/" + name;
}

// fsync, where the file system can do it at all: one that cannot (EINVAL) gives no durability
// to wait for, and refusing to write there would help nobody.
int syncFd(int fd) {
    while (::fsync(fd) != 0) {
        if (errno == EINTR) {
            continue;
        }
        return errno == EINVAL ? 0 : errno;
    }
    return 0;
}

// Flushes the directory `dir`, so that a name just given to a file survives a crash; empty, or
// the warning to pass on.
std::string syncDir(const std::string& dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int err = fd < 0 ? errno : syncFd(fd);
    if (fd >= 0) {
        ::close(fd);
    }
    if (err == 0) {
        return {};
    }
    return fmt::format("syncing directory {} failed: {}", dir, ErrnoText(err));
}

std::string randomSuffix() {
    static constexpr char letters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char bytes[8];
    if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
        // No entropy yet this early after boot: the name only has to be unlikely, and O_EXCL
        // settles any clash.
        static unsigned counter = 0;
        auto t = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        uint64_t v = t ^ (static_cast<uint64_t>(::getpid()) << 32) ^ ++counter;
        for (unsigned char& b : bytes) {
            b = static_cast<unsigned char>(v);
            v = v >> 8 | v << 56;
        }
    }
    std::string s;
    for (unsigned char b : bytes) {
        s.push_back(letters[b % (sizeof letters - 1)]);
    }
    return s;
}

// Creates a file that did not exist in `dir`, named `prefix` + a random part + `suffix`, with
// `mode` less the umask. Returns its descriptor, or -errno.
int createUnique(const std::string& dir, const std::string& prefix, const std::string& suffix,
                 mode_t mode, std::string& name) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = join(dir, prefix + randomSuffix() + suffix);
        int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) {
            return fd;
        }
        if (errno != EEXIST) {
            return -errno;
        }
    }
    return -EEXIST;
}

// The base name to decorate for a temporary or backup name, cut so the result fits.
std::string shortBase(const std::string& target) {
    std::string base = baseOf(target);
    return base.size() > maxBaseInName ? base.substr(0, maxBaseInName) : base;
}

// The file the symbolic links at `path` lead to: `path` itself when it is no link, the last name
// in the chain when that does not exist.
Expected<std::string> resolveLinks(const std::string& path) {
    std::string p = path;
    for (int depth = 0; depth <= maxLinkDepth; ++depth) {
        struct stat st {};
        if (::lstat(p.c_str(), &st) != 0) {
            if (errno == ENOENT) {
                return p;
            }
            return Fail(ErrnoError(p, errno));
        }
        if (!S_ISLNK(st.st_mode)) {
            return p;
        }
        std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        ssize_t n = ::readlink(p.c_str(), target.data(), target.size());
        if (n < 0) {
            return Fail(ErrnoError("reading link " + p, errno));
        }
        if (static_cast<size_t>(n) == target.size()) {
            return Fail(MakeError(fmt::format("reading link {}: it changed while read", p)));
        }
        target.resize(static_cast<size_t>(n));
        p = target.starts_with('/') ? target : join(dirOf(p), target);
    }
    return Fail(ErrnoError(path, ELOOP));
}

bool readOnly(const std::string& path, const struct stat& st) {
    if ((st.st_mode & 0222) == 0) {
        return true;
    }
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES;
}

// Copies everything readable from `from` (at its current offset) to `to`; 0 or the errno, with
// `what` naming the side that failed.
int copyFd(int from, int to, std::string& what) {
    auto buf = std::make_unique_for_overwrite<char[]>(copyBufferSize);
    for (;;) {
        ssize_t n = ::read(from, buf.get(), copyBufferSize);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            what = "read";
            return errno;
        }
        if (n == 0) {
            return 0;
        }
        if (int err = WriteAll(to, {buf.get(), static_cast<size_t>(n)}); err != 0) {
            what = "write";
            return err;
        }
    }
}

// Gives the temporary file `fd` the owner, group and permission bits of the file `old`, as far
// as the process may.
Status keepAttributes(int fd, const struct stat& old) {
    mode_t mode = old.st_mode & 0777;
    // Root keeps a user's file the user's; others can at most keep a group they are in.
    if (::fchown(fd, old.st_uid, old.st_gid) != 0 &&
        ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
        // The file now has this process's group: give that group no more than others had.
        mode = (mode & 0707) | ((mode & 07) << 3);
    }
    if (::fchmod(fd, mode) != 0) {
        return Fail(ErrnoError("chmod", errno));
    }
    return {};
}

// The normal way: a temporary file takes the target's name. `old` is the target's status when
// it exists. Fails with the errno of creating the temporary file in `tmpErr` when that is what
// failed, so the caller can fall back to writing in place.
Expected<Written> replace(const std::string& target, const struct stat* old,
                          const ContentWriter& content, const WriteOptions& opts, int& tmpErr) {
    const std::string dir = dirOf(target);
    std::string tmp;
    int made =
        createUnique(dir, "." + shortBase(target) + ".", "", old ? 0600 : opts.NewFileMode, tmp);
    if (made < 0) {
        tmpErr = -made;
        return Fail(ErrnoError("create temporary file in " + dir, -made));
    }
    Fd fd(made);
    auto abandon = [&](Error e) {
        fd.Close();
        ::unlink(tmp.c_str());
        return Fail(std::move(e));
    };
    if (old != nullptr) {
        if (auto st = keepAttributes(fd.get(), *old); !st) {
            return abandon(st.error());
        }
    } else if (opts.ExactNewFileMode && ::fchmod(fd.get(), opts.NewFileMode) != 0) {
        return abandon(ErrnoError("chmod", errno));
    }
    if (int err = content(fd.get()); err != 0) {
        return abandon(ErrnoError("write", err));
    }
    if (int err = syncFd(fd.get()); err != 0) {
        return abandon(ErrnoError("sync", err));
    }
    if (int err = fd.Close(); err != 0) {
        return abandon(ErrnoError("close", err));
    }
    if (::rename(tmp.c_str(), target.c_str()) != 0) {
        return abandon(ErrnoError("rename", errno));
    }
    return Written{syncDir(dir)};
}

// Copies the old content of `target` (open as `src`) to a new backup file, flushed with its
// directory; returns the backup's name.
Expected<std::string> backUp(const std::string& target, int src, const WriteOptions& opts) {
    const std::string prefix = "." + shortBase(target) + ".";
    std::string name;
    int made = createUnique(dirOf(target), prefix, "~", 0600, name);
    if (made == -EACCES || made == -EPERM || made == -EROFS) {
        std::string dir = opts.BackupDir;
        if (dir.empty()) {
            const char* tmpdir = std::getenv("TMPDIR");
            dir = tmpdir != nullptr && tmpdir[0] == '/' ? tmpdir : "/tmp";
        } else if (auto st = MakeDirs(dir, backupDirMode); !st) {
            return Fail(Wrap("back up", st.error()));
        }
        made = createUnique(dir, prefix, "~", 0600, name);
    }
    if (made < 0) {
        return Fail(ErrnoError("back up: create", -made));
    }
    Fd fd(made);
    std::string what;
    int err = copyFd(src, fd.get(), what);
    if (err == 0 && (err = syncFd(fd.get())) != 0) {
        what = "sync";
    }
    if (int closeErr = fd.Close(); err == 0 && closeErr != 0) {
        err = closeErr;
        what = "close";
    }
    if (err != 0) {
        ::unlink(name.c_str());
        return Fail(ErrnoError("back up: " + what, err));
    }
    // Best effort: the backup matters only should the machine crash in the next moment.
    (void)syncDir(dirOf(name));
    return name;
}

// Opens `target` for writing; with Force, a file of the process's own that is not writable is
// made writable just for the open (an open descriptor keeps its access).
int openForWriting(const std::string& target, const struct stat& st, bool force) {
    int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd >= 0 || errno != EACCES || !force || st.st_uid != ::geteuid()) {
        return fd < 0 ? -errno : fd;
    }
    if (::chmod(target.c_str(), (st.st_mode & 07777) | S_IWUSR) != 0) {
        return -EACCES;
    }
    fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
    int err = errno;
    (void)::chmod(target.c_str(), st.st_mode & 07777);
    return fd < 0 ? -err : fd;
}

// Writes `backup` back over `fd`, cut to `size` bytes, and flushes it; whether that worked.
bool restore(int fd, const std::string& backup, off_t size) {
    Fd src(::open(backup.c_str(), O_RDONLY | O_CLOEXEC));
    std::string what;
    return src.get() >= 0 && ::lseek(fd, 0, SEEK_SET) == 0 && copyFd(src.get(), fd, what) == 0 &&
           ::ftruncate(fd, size) == 0 && syncFd(fd) == 0;
}

// The way for a file that every one of its names must keep seeing, or one whose directory
// takes no new file: its old content is backed up, then overwritten.
Expected<Written> writeInPlace(const std::string& target, const struct stat& st,
                               const ContentWriter& content, const WriteOptions& opts) {
    Fd src(::open(target.c_str(), O_RDONLY | O_CLOEXEC));
    if (src.get() < 0) {
        return Fail(ErrnoError("open", errno));
    }
    auto backup = backUp(target, src.get(), opts);
    if (!backup) {
        return Fail(backup.error());
    }
    src.Close();
    int made = openForWriting(target, st, opts.Force);
    if (made < 0) {
        ::unlink(backup->c_str());
        return Fail(ErrnoError("open for writing", -made));
    }
    Fd fd(made);
    // Overwritten from the start rather than truncated first: should the disk fill up, the old
    // content still fits the blocks it had, so it can be put back.
    std::string step = "write";
    int err = content(fd.get());
    if (err == 0) {
        off_t end = ::lseek(fd.get(), 0, SEEK_CUR);
        if (end < 0 || ::ftruncate(fd.get(), end) != 0) {
            err = errno;
            step = "truncate";
        } else if ((err = syncFd(fd.get())) != 0) {
            step = "sync";
        }
    }
    if (err != 0) {
        Error e = ErrnoError(step + " in place", err);
        if (!restore(fd.get(), *backup, st.st_size)) {
            return Fail(MakeError(fmt::format(
                "{}; its old content could not be put back and is kept in {}", e.text, *backup)));
        }
        ::unlink(backup->c_str());
        return Fail(std::move(e));
    }
    // The data is flushed; a late report from close changes nothing about it.
    fd.Close();
    ::unlink(backup->c_str());
    return Written{};
}

}  // namespace

int WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        data.remove_prefix(static_cast<size_t>(n));
    }
    return 0;
}

Expected<Written> WriteFile(const std::string& path, const ContentWriter& content,
                            const WriteOptions& options) {
    auto resolved = resolveLinks(path);
    if (!resolved) {
        return Fail(resolved.error());
    }
    const std::string& target = *resolved;
    // The file's name in messages: the link's target when it differs from what the user named.
    const std::string shown = target == path ? std::string() : target + ": ";
    struct stat st {};
    bool exists = ::stat(target.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) {
        return Fail(ErrnoError(target, errno));
    }
    if (exists && S_ISDIR(st.st_mode)) {
        return Fail(MakeError(shown + ErrnoText(EISDIR)));
    }
    if (exists && !S_ISREG(st.st_mode)) {
        return Fail(MakeError(shown + "not a regular file"));
    }
    if (exists && !options.Force && readOnly(target, st)) {
        return Fail(shown.empty() ? MakeError(ErrReadOnly) : MakeError(ErrReadOnly, target));
    }
    if (exists && st.st_nlink > 1) {
        return writeInPlace(target, st, content, options);
    }
    int tmpErr = 0;
    auto written = replace(target, exists ? &st : nullptr, content, options, tmpErr);
    if (!written && exists && (tmpErr == EACCES || tmpErr == EPERM)) {
        return writeInPlace(target, st, content, options);
    }
    return written;
}

Expected<Written> WriteFile(const std::string& path, std::string_view data,
                            const WriteOptions& options) {
    return WriteFile(
        path, [data](int fd) { return WriteAll(fd, data); }, options);
}

Expected<Written> CreateNewFile(const std::string& path, const ContentWriter& content,
                                mode_t mode) {
    Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    if (fd.get() < 0) {
        return Fail(ErrnoError("create " + path, errno));
    }
    std::string step = "write";
    int err = content(fd.get());
    if (err == 0 && (err = syncFd(fd.get())) != 0) {
        step = "sync";
    }
    if (int closeErr = fd.Close(); err == 0 && closeErr != 0) {
        err = closeErr;
        step = "close";
    }
    if (err != 0) {
        ::unlink(path.c_str());
        return Fail(ErrnoError(step + " " + path, err));
    }
    return Written{syncDir(dirOf(path))};
}

Status MakeDirs(const std::string& dir, mode_t mode) {
    struct stat st {};
    if (::stat(dir.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            return {};
        }
        return Fail(ErrnoError("mkdir " + dir, ENOTDIR));
    }
    if (std::string parent = dirOf(dir); parent != dir) {
        if (auto s = MakeDirs(parent, mode); !s) {
            return s;
        }
    }
    if (::mkdir(dir.c_str(), mode) != 0) {
        int e = errno;
        // Someone else may have made it in the meantime.
        if (e == EEXIST && ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            return {};
        }
        return Fail(ErrnoError("mkdir " + dir, e));
    }
    return {};
}

std::string UserStateDir(std::string_view name) {
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state != nullptr && state[0] == '/') {
        return join(state, std::string(name));
    }
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') {
        return join(join(home, ".local/state"), std::string(name));
    }
    return {};
}

}  // namespace tavrin::platform
