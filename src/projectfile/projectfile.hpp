#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "profile/profile.hpp"

// The files of a project's configuration directory: reading them, writing them atomically, and
// finding the project root the language server starts in.
namespace tavrin::projectfile {

// The file does not exist. Carried by ReadFile errors so that callers can tell "missing" from
// "unreadable".
inline constexpr Sentinel ErrNoFile{"no such file or directory"};

// The outcome of creating a project file. The path is set even when creation failed because the
// file is already there, since the caller then opens the existing file.
struct Created {
    std::string Path;
    Status Result;
};

// Writes `data` to `path` with the editor's one file writer (platform::WriteFile), so that the
// file holds either its old content or all of the new one, whatever happens, and stays what it
// was: a link stays a link, an existing file keeps its mode, owner and group, and a read-only
// one is refused. Missing directories are created (0755 less the umask); a new file gets mode
// 0644 whatever the umask. On failure "writing <path>: <cause>", the existing file is untouched
// and no temporary file is left behind.
[[nodiscard]] Status Write(const std::string& path, std::string_view data);

// The whole content of the file at `path`. Errors carry only the cause ("permission denied");
// callers add the action and the path. A missing file gives ErrNoFile.
[[nodiscard]] Expected<std::string> ReadFile(const std::string& path);

// Whether `path` names an existing regular file (following symbolic links).
bool IsRegularFile(const std::string& path);

// The directory the language server starts in: from the directory of the first of `files` (made
// absolute), or the working directory when there are none, the nearest directory at or above
// it that holds one of the profile's root markers; the start directory itself when none does.
std::string ProjectRoot(const std::vector<std::string>& files, const profile::Profile& profile);

// The nearest directory at or above `start` that holds any of `markers`; `start` when there are
// no markers or no directory up to the root holds one.
std::string markedRoot(const std::string& start, const std::vector<std::string>& markers);

// Whether `dir` joined with any of `markers` exists, as anything.
bool holdsAny(const std::string& dir, const std::vector<std::string>& markers);

}  // namespace tavrin::projectfile
