#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>

#include "buffer/buffer.hpp"

namespace tavrin::buffer {

namespace {

constexpr mode_t defaultFileMode = 0644;

inline constexpr Sentinel errNotExist{"no such file or directory"};

class FdCloser {
public:
    explicit FdCloser(int fd) : fd_(fd) {}
    ~FdCloser() { ::close(fd_); }
    FdCloser(const FdCloser&) = delete;
    FdCloser& operator=(const FdCloser&) = delete;

private:
    int fd_;
};

struct FileBytes {
    std::unique_ptr<char[]> data;
    size_t size = 0;
};

// Reads a regular file whole. Anything else is refused before a byte is read: a pipe or a
// device could block the editor or never end.
Expected<FileBytes> readWhole(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT) {
            return Fail(MakeError(errNotExist));
        }
        return Fail(MakeError(ErrnoText(errno)));
    }
    FdCloser closer(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        return Fail(MakeError(ErrnoText(errno)));
    }
    if (S_ISDIR(st.st_mode)) {
        return Fail(MakeError(ErrnoText(EISDIR)));
    }
    if (!S_ISREG(st.st_mode)) {
        return Fail(MakeError("not a regular file"));
    }
    // One byte over the size tells a file that grew while it was read (or one whose size the
    // file system does not report) from one read whole.
    size_t cap = static_cast<size_t>(st.st_size) + 1;
    auto data = std::make_unique_for_overwrite<char[]>(cap);
    PrepareFreshMemory(data.get(), cap);
    size_t n = 0;
    for (;;) {
        if (n == cap) {
            size_t bigger = cap * 2;
            auto grown = std::make_unique_for_overwrite<char[]>(bigger);
            PrepareFreshMemory(grown.get(), bigger);
            std::memcpy(grown.get(), data.get(), n);
            data = std::move(grown);
            cap = bigger;
        }
        ssize_t got = ::read(fd, data.get() + n, cap - n);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return Fail(MakeError(ErrnoText(errno)));
        }
        if (got == 0) {
            break;
        }
        n += static_cast<size_t>(got);
    }
    return FileBytes{std::move(data), n};
}

int writeAll(int fd, const char* p, size_t n) {
    while (n > 0) {
        ssize_t put = ::write(fd, p, n);
        if (put < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        p += put;
        n -= static_cast<size_t>(put);
    }
    return 0;
}

// fsync, where the file system can do it at all: one that cannot (EINVAL) gives no durability
// to wait for, and refusing to save there would help nobody.
int syncFd(int fd) {
    if (::fsync(fd) != 0 && errno != EINVAL) {
        return errno;
    }
    return 0;
}

// Writes through a temporary file in the same directory that then takes the place of `path`,
// so that a crash or a full disk never leaves a half-written file under the document's name.
// Both the file and, after the rename, the directory are flushed to stable storage: without
// that, a power loss shortly after the save can leave an empty file.
Status writeFileAtomically(const std::string& path, const std::function<int(int)>& write) {
    size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    std::string prefix = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string tmp = prefix + "." + base + ".XXXXXX";
    int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0) {
        return Fail(ErrnoError("create temporary file in " + dir, errno));
    }
    // Only the permission bits carry over: set-id and sticky bits, owner and group do not.
    mode_t mode = defaultFileMode;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        mode = st.st_mode & 0777;
    }
    if (::fchmod(fd, mode) != 0) {
        int err = errno;
        ::close(fd);
        ::unlink(tmp.c_str());
        return Fail(ErrnoError("chmod " + tmp, err));
    }
    std::string failed;
    int err = write(fd);
    if (err != 0) {
        failed = "write " + tmp;
    } else if ((err = syncFd(fd)) != 0) {
        failed = "sync " + tmp;
    }
    if (::close(fd) != 0 && err == 0) {
        err = errno;
        failed = "close " + tmp;
    }
    if (err != 0) {
        ::unlink(tmp.c_str());
        return Fail(ErrnoError(failed, err));
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        err = errno;
        ::unlink(tmp.c_str());
        return Fail(ErrnoError("rename " + tmp + " " + path, err));
    }
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) {
        return Fail(ErrnoError("sync directory " + dir, errno));
    }
    err = syncFd(dfd);
    ::close(dfd);
    if (err != 0) {
        return Fail(ErrnoError("sync directory " + dir, err));
    }
    return {};
}

}  // namespace

Status Buffer::load(std::unique_ptr<char[]> data, size_t size) {
    // Built aside and swapped in, so that a refused file leaves the buffer as it was.
    LineStore fresh;
    auto shape = fresh.Load(std::move(data), size);
    if (!shape) {
        return Fail(shape.error());
    }
    LineEdit whole{0, static_cast<int>(lines_.Count()), static_cast<int>(fresh.Count())};
    lines_ = std::move(fresh);
    crlf_ = shape->crlf;
    finalNewline_ = shape->finalNewline;
    modified_ = false;
    bumpRevision(whole);
    loadedRevision_ = revision_;
    cursor_ = {0, 0};
    anchor_.reset();
    clearHistory();
    return {};
}

bool Buffer::textEquals(std::string_view bytes) const {
    std::string_view eol = crlf_ ? "\r\n" : "\n";
    size_t n = lines_.Count();
    if (lines_.Bytes() + (n - 1 + (finalNewline_ ? 1 : 0)) * eol.size() != bytes.size()) {
        return false;
    }
    size_t pos = 0;
    bool differs = lines_.Join(eol, finalNewline_, [&](std::string_view s) {
        if (bytes.substr(pos, s.size()) != s) {
            return true;
        }
        pos += s.size();
        return false;
    });
    return !differs;
}

int Buffer::writeText(int fd) const {
    // Streamed through one buffer: building Text() first would double the memory a large file
    // takes for the length of the save.
    constexpr size_t bufSize = size_t{1} << 20;
    auto buf = std::make_unique_for_overwrite<char[]>(bufSize);
    size_t used = 0;
    int err = 0;
    auto put = [&](std::string_view s) {
        if (used + s.size() > bufSize) {
            if ((err = writeAll(fd, buf.get(), used)) != 0) {
                return;
            }
            used = 0;
            if (s.size() > bufSize) {
                err = writeAll(fd, s.data(), s.size());
                return;
            }
        }
        if (!s.empty()) {
            std::memcpy(buf.get() + used, s.data(), s.size());
            used += s.size();
        }
    };
    std::string_view eol = crlf_ ? "\r\n" : "\n";
    lines_.Join(eol, finalNewline_, [&](std::string_view s) {
        put(s);
        return err != 0;
    });
    if (err == 0 && used > 0) {
        err = writeAll(fd, buf.get(), used);
    }
    return err;
}

Expected<std::unique_ptr<Buffer>> Open(const std::string& path) {
    auto b = New();
    b->path_ = path;
    auto file = readWhole(path);
    if (!file) {
        if (Is(file.error(), errNotExist)) {
            return b;
        }
        return Fail(Wrap("buffer: open " + path, file.error()));
    }
    if (auto st = b->load(std::move(file->data), file->size); !st) {
        return Fail(Wrap("buffer: open " + path, st.error()));
    }
    return b;
}

Expected<bool> Buffer::Reload() {
    if (path_.empty()) {
        return Fail(MakeError(ErrNoPath));
    }
    if (modified_) {
        return Fail(MakeError(ErrModified));
    }
    auto file = readWhole(path_);
    if (!file) {
        return Fail(Wrap("buffer: reload " + path_, file.error()));
    }
    if (textEquals({file->data.get(), file->size})) {
        return false;
    }
    Position keep = cursor_;
    if (auto st = load(std::move(file->data), file->size); !st) {
        return Fail(Wrap("buffer: reload " + path_, st.error()));
    }
    cursor_ = clamp(keep);
    return true;
}

Status Buffer::SaveAs(const std::string& path) {
    if (path.empty()) {
        return Fail(MakeError(ErrNoPath));
    }
    auto st = writeFileAtomically(path, [this](int fd) { return writeText(fd); });
    if (!st) {
        return Fail(Wrap("buffer: save " + path, st.error()));
    }
    path_ = path;
    modified_ = false;
    return {};
}

}  // namespace tavrin::buffer
