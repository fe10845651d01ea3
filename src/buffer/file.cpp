/*
 * Loads a document's bytes from disk into a Buffer, writes the buffer back, reloads it when the
 * file changed, and writes recovery copies that never replace an existing file. readWhole reads
 * one regular file into a single heap block, and Buffer::load builds a LineStore from those bytes
 * and swaps it in, so Open and Reload share the same read-then-load path. writeText streams the
 * joined lines into a descriptor. It is the content callback for platform::WriteFile when saving
 * and for platform::CreateNewFile when recovering. WriteRecoveryFile tries a name beside the
 * document first and then a flattened name in a state directory.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>

#include <fmt/format.h>

#include "buffer/buffer.hpp"
#include "platform/files.hpp"

namespace tavrin::buffer {

namespace {

// Recovery files hold what the user typed, which may be private whatever the document's mode.
constexpr mode_t recoveryFileMode = 0600;
// Mode passed to platform::MakeDirs for the state directory, so only the owner can reach it.
constexpr mode_t stateDirMode = 0700;
// Recovery names tried beside one document before giving up on its directory.
constexpr int maxRecoveryNames = 100;

// readWhole returns this for ENOENT alone, so Open can tell a new document from a failed read with
// Is(); its text also shows in reload errors.
inline constexpr Sentinel errNotExist{"no such file or directory"};

// Closes the descriptor on every return from readWhole; copying is deleted so it is closed exactly
// once.
class FdCloser {
public:
    explicit FdCloser(int fd) : fd_(fd) {}
    ~FdCloser() { ::close(fd_); }
    FdCloser(const FdCloser&) = delete;
    FdCloser& operator=(const FdCloser&) = delete;

private:
    int fd_;
};

// size counts the bytes read, which can be less than the allocation behind data.
struct FileBytes {
    std::unique_ptr<char[]> data;
    size_t size = 0;
};

// Reads a regular file whole. Anything else is refused before a byte is read: a pipe or a
// device could block the editor or never end.
Expected<FileBytes> readWhole(const std::string& path) {
    // O_NONBLOCK keeps open() from waiting for a writer when the path is a FIFO, and O_CLOEXEC
    // keeps the descriptor out of child processes.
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
    // A directory is reported with EISDIR's own text, so it is told apart from other files that
    // are not regular.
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
        // The block doubles when full. A 10-byte file gets cap 11: read returns 10, then 0, and
        // the loop ends with n = 10 and no growth. If the file grew to 11 bytes meanwhile, n
        // reaches 11 == cap, the block becomes 22 bytes and reading goes on.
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
            // A read interrupted by a signal is retried, not reported.
            if (errno == EINTR) {
                continue;
            }
            return Fail(MakeError(ErrnoText(errno)));
        }
        // Zero bytes means end of file; n is then the file's whole length.
        if (got == 0) {
            break;
        }
        n += static_cast<size_t>(got);
    }
    return FileBytes{std::move(data), n};
}

}  // namespace

Status Buffer::load(std::unique_ptr<char[]> data, size_t size) {
    // Built aside and swapped in, so that a refused file leaves the buffer as it was.
    LineStore fresh;
    auto shape = fresh.Load(std::move(data), size);
    if (!shape) {
        return Fail(shape.error());
    }
    // Computed before lines_ is replaced because it needs the old line count; bumpRevision then
    // sees every old line replaced by every new one.
    LineEdit whole{0, static_cast<int>(lines_.Count()), static_cast<int>(fresh.Count())};
    lines_ = std::move(fresh);
    // Marks, cursor, selection anchor and undo history all refer to the old text and are reset
    // together, so loading cannot be undone.
    marks_ = {};
    finalNewline_ = shape->finalNewline;
    modified_ = false;
    bumpRevision(whole);
    // Records which revision matches what is on disk.
    loadedRevision_ = revision_;
    cursor_ = {0, 0};
    anchor_.reset();
    clearHistory();
    return {};
}

// Compares sizes first, so the slices below never run past bytes. Join stops as soon as the
// callback returns true and reports that, so the first differing piece ends the walk.
bool Buffer::textEquals(std::string_view bytes) const {
    if (textSize() != bytes.size()) {
        return false;
    }
    size_t pos = 0;
    bool differs = lines_.Join(finalNewline_, [&](std::string_view s) {
        if (bytes.substr(pos, s.size()) != s) {
            return true;
        }
        pos += s.size();
        return false;
    });
    return !differs;
}

// Returns 0 or the first nonzero code from platform::WriteAll, and stops writing after that
// failure.
int Buffer::writeText(int fd) const {
    // Streamed through one buffer: building Text() first would double the memory a large file
    // takes for the length of the save.
    constexpr size_t bufSize = size_t{1} << 20;
    auto buf = std::make_unique_for_overwrite<char[]>(bufSize);
    size_t used = 0;
    int err = 0;
    auto put = [&](std::string_view s) {
        // A piece that does not fit flushes the buffer first. For example, with 10 bytes free, a
        // 20-byte piece flushes and is then copied in; a 2 MiB piece flushes and is then written
        // directly without copying.
        if (used + s.size() > bufSize) {
            if ((err = platform::WriteAll(fd, {buf.get(), used})) != 0) {
                return;
            }
            used = 0;
            if (s.size() > bufSize) {
                err = platform::WriteAll(fd, s);
                return;
            }
        }
        // Empty pieces are skipped, so memcpy never gets an empty view's pointer.
        if (!s.empty()) {
            std::memcpy(buf.get() + used, s.data(), s.size());
            used += s.size();
        }
    };
    lines_.Join(finalNewline_, [&](std::string_view s) {
        put(s);
        // Returning true stops Join after the first write error.
        return err != 0;
    });
    // Flushes whatever the last pieces left in the buffer.
    if (err == 0 && used > 0) {
        err = platform::WriteAll(fd, {buf.get(), used});
    }
    return err;
}

// A missing file gives an empty, unmodified buffer that already has the path, so the first save
// creates the file. Other read failures and refused contents are wrapped with "buffer: open" and
// the path.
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

// Returns false when the file's bytes equal the text, leaving revision, cursor and history as they
// were. Returns true after replacing the text. Untitled or modified buffers are refused before the
// disk is read.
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
    // load puts the cursor at {0, 0}, so it is saved first and clamped to the new text afterwards.
    // For example, {2, 4} on a three-line text becomes {1, 3} on "one\nTWO".
    Position keep = cursor_;
    if (auto st = load(std::move(file->data), file->size); !st) {
        return Fail(Wrap("buffer: reload " + path_, st.error()));
    }
    cursor_ = clamp(keep);
    return true;
}

// path_ and modified_ change only after the write succeeds, so a failed save leaves the buffer as
// it was.
Expected<Saved> Buffer::SaveAs(const std::string& path, const SaveOptions& options) {
    if (path.empty()) {
        return Fail(MakeError(ErrNoPath));
    }
    platform::WriteOptions opts;
    opts.Force = options.Force;
    opts.BackupDir = options.BackupDir;
    auto written = platform::WriteFile(
        path, [this](int fd) { return writeText(fd); }, opts);
    if (!written) {
        // The platform's read-only refusal is mapped to the buffer's own sentinel, carrying the
        // path.
        if (Is(written.error(), platform::ErrReadOnly)) {
            return Fail(MakeError(ErrReadOnly, path));
        }
        return Fail(Wrap("buffer: save " + path, written.error()));
    }
    path_ = path;
    modified_ = false;
    return Saved{written->Warning};
}

Expected<std::string> Buffer::WriteRecoveryFile(const std::string& stateDir) const {
    auto content = [this](int fd) { return writeText(fd); };
    // Creates the first free name of `base`, `base`-2, ... in `dir`.
    auto create = [&](const std::string& dir, const std::string& base) -> Expected<std::string> {
        Error last = MakeError("no free name");
        // Tries base, base-2, up to base-100. CreateNewFile only makes a new file, so an existing
        // name is never written over.
        for (int n = 1; n <= maxRecoveryNames; ++n) {
            std::string name = n == 1 ? base : fmt::format("{}-{}", base, n);
            std::string full = dir.ends_with('/') ? dir + name : dir + "/" + name;
            auto made = platform::CreateNewFile(full, content, recoveryFileMode);
            if (made) {
                return full;
            }
            last = made.error();
            struct stat st {};
            // lstat also sees a dangling symlink, so any existing entry counts as a taken name. If
            // nothing is there, the failure came from the directory itself, and further names
            // would fail the same way.
            if (::lstat(full.c_str(), &st) != 0) {
                break;  // not a name taken: the directory refuses new files
            }
        }
        return Fail(last);
    };
    Error beside = MakeError("the buffer has no file name");
    std::string absolute;
    if (!path_.empty()) {
        std::error_code ec;
        // The name is made absolute and normalised so that the flattened name below identifies the
        // file whatever the working directory is. If that fails, path_ is used as given.
        absolute = std::filesystem::absolute(path_, ec).lexically_normal().string();
        if (ec) {
            absolute = path_;
        }
        std::filesystem::path p(absolute);
        auto made =
            create(p.parent_path().string(), p.filename().string() + std::string(RecoverySuffix));
        if (made) {
            return made;
        }
        // Kept so that, with no state directory, the failure beside the document is the one
        // reported.
        beside = made.error();
    }
    std::string what =
        path_.empty() ? "buffer: recover an untitled buffer" : "buffer: recover " + path_;
    if (stateDir.empty()) {
        return Fail(Wrap(what, beside));
    }
    if (auto st = platform::MakeDirs(stateDir, stateDirMode); !st) {
        return Fail(Wrap(what, st.error()));
    }
    // Every '/' becomes '%', so the whole absolute path fits in one file name: "/tmp/a/x.go"
    // becomes "%tmp%a%x.go" plus the suffix. Untitled buffers share the name "untitled", told
    // apart by numbering.
    std::string flat = "untitled";
    if (!absolute.empty()) {
        flat = absolute;
        std::replace(flat.begin(), flat.end(), '/', '%');
    }
    auto made = create(stateDir, flat + std::string(RecoverySuffix));
    if (!made) {
        return Fail(Wrap(what, made.error()));
    }
    return made;
}

}  // namespace tavrin::buffer
