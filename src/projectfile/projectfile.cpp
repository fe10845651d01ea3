#include "projectfile/projectfile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "base/path.hpp"
#include "platform/files.hpp"

namespace tavrin::projectfile {

namespace {

namespace fs = std::filesystem;

constexpr mode_t dirMode = 0755;
constexpr mode_t fileMode = 0644;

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

}  // namespace

Status Write(const std::string& path, std::string_view data) {
    if (auto s = platform::MakeDirs(dirOf(path), dirMode); !s) {
        return Fail(Wrap("writing " + path, s.error()));
    }
    // Project files are meant to be shared with everyone working on the project, so a new one
    // is readable by all whatever the umask. A failed flush of the directory after the rename
    // is not worth a failure: the file is complete and in place.
    platform::WriteOptions opts;
    opts.NewFileMode = fileMode;
    opts.ExactNewFileMode = true;
    if (auto w = platform::WriteFile(path, data, opts); !w) {
        return Fail(Wrap("writing " + path, w.error()));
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
