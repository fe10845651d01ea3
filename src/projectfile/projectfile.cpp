#include "projectfile/projectfile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include <fmt/format.h>

#include "base/path.hpp"

namespace tavrin::projectfile {

namespace {

namespace fs = std::filesystem;

constexpr mode_t dirMode = 0755;
constexpr mode_t fileMode = 0644;
constexpr std::string_view tempPrefix = ".projectfile-";
constexpr std::string_view tempSuffix = ".toml";

// The directory part of `path`, as a path join would clean it: "." for a bare name.
std::string dirOf(const std::string& path) {
    fs::path parent = fs::path(path).parent_path();
    if (parent.empty()) {
        return ".";
    }
    std::string s = parent.lexically_normal().string();
    while (s.size() > 1 && s.back() == '/') {
        s.pop_back();
    }
    return s;
}

// Creates `dir` and its missing parents with dirMode; an existing directory is fine.
Status mkdirAll(const std::string& dir) {
    struct stat st {};
    if (::stat(dir.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            return {};
        }
        return Fail(ErrnoError("mkdir " + dir, ENOTDIR));
    }
    if (std::string parent = dirOf(dir); parent != dir) {
        if (auto s = mkdirAll(parent); !s) {
            return s;
        }
    }
    if (::mkdir(dir.c_str(), dirMode) != 0) {
        int e = errno;
        // Someone else may have made it in the meantime.
        if (e == EEXIST && ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            return {};
        }
        return Fail(ErrnoError("mkdir " + dir, e));
    }
    return {};
}

bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// Writes through a temporary file; on failure the caller removes `tmp` once it is named.
Status writeVia(const std::string& path, std::string_view data, std::string& tmp) {
    const std::string dir = dirOf(path);
    if (auto s = mkdirAll(dir); !s) {
        return s;
    }
    std::string name = fmt::format("{}/{}XXXXXX{}", dir, tempPrefix, tempSuffix);
    int fd = ::mkostemps(name.data(), static_cast<int>(tempSuffix.size()), O_CLOEXEC);
    if (fd < 0) {
        return Fail(ErrnoError("creating a temporary file in " + dir, errno));
    }
    tmp = name;
    const bool ok = writeAll(fd, data) && ::fchmod(fd, fileMode) == 0 && ::fsync(fd) == 0;
    const int e = errno;
    if (::close(fd) != 0 && ok) {
        return Fail(ErrnoError("closing " + tmp, errno));
    }
    if (!ok) {
        return Fail(ErrnoError("writing " + tmp, e));
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        return Fail(ErrnoError(fmt::format("renaming {} to {}", tmp, path), errno));
    }
    tmp.clear();
    // Make the rename itself durable. Some file systems cannot sync a directory; the data is
    // already safe on disk then, so this is best effort.
    if (int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dfd >= 0) {
        (void)::fsync(dfd);
        ::close(dfd);
    }
    return {};
}

}  // namespace

Status Write(const std::string& path, std::string_view data) {
    std::string tmp;
    Status s = writeVia(path, data, tmp);
    if (!tmp.empty()) {
        ::unlink(tmp.c_str());
    }
    if (!s) {
        return Fail(Wrap("writing " + path, s.error()));
    }
    return {};
}

Expected<std::string> ReadFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        int e = errno;
        if (e == ENOENT) {
            return Fail(MakeError(ErrNoFile));
        }
        return Fail(MakeError(ErrnoText(e)));
    }
    std::string data;
    char buf[65536];
    while (true) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            int e = errno;
            ::close(fd);
            return Fail(MakeError(ErrnoText(e)));
        }
        if (n == 0) {
            break;
        }
        data.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return data;
}

bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool holdsAny(const std::string& dir, const std::vector<std::string>& markers) {
    for (const std::string& m : markers) {
        struct stat st {};
        if (::lstat(profile::JoinPath(dir, m).c_str(), &st) == 0) {
            return true;
        }
    }
    return false;
}

std::string markedRoot(const std::string& start, const std::vector<std::string>& markers) {
    if (markers.empty()) {
        return start;
    }
    std::string dir = start;
    while (true) {
        if (holdsAny(dir, markers)) {
            return dir;
        }
        std::string parent = dirOf(dir);
        if (parent == dir) {
            return start;
        }
        dir = parent;
    }
}

std::string ProjectRoot(const std::vector<std::string>& files, const profile::Profile& profile) {
    std::string start = WorkingDirectory().value_or(".");
    if (!files.empty()) {
        fs::path file(files.front());
        if (file.is_relative() && start != ".") {
            file = fs::path(start) / file;
        }
        start = dirOf(file.lexically_normal().string());
    }
    return markedRoot(start, profile.RootMarkers);
}

}  // namespace tavrin::projectfile
