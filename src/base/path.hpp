#pragma once

#include <string>
#include <string_view>

#include "base/error.hpp"

// Helpers over slash-separated file paths, shared by every module that shows or compares them.
namespace tavrin {

// The last element of the path, trailing slashes ignored: "a/b.go" gives "b.go", "a/b/" gives
// "b", "/" gives "/" and the empty path ".".
std::string BaseName(std::string_view path);

// The shortest path naming the same file by lexical processing alone: repeated slashes, "."
// elements and ".." after a name are removed; ".." above the root is the root; a relative path
// may keep leading ".."; the empty result is ".".
std::string CleanPath(std::string_view path);

// The key under which two names of one file meet: absolute, symbolic links resolved as far as
// the path exists, the rest cleaned. Falls back to the path itself when even that fails.
std::string CanonicalKey(const std::string& path);

// Whether two paths name the same file by their canonical keys.
bool SamePath(const std::string& a, const std::string& b);

// The process's working directory.
[[nodiscard]] Expected<std::string> WorkingDirectory();

// `path` relative to the working directory, for messages, where ".tavrin-go/settings.toml"
// reads better than the whole path; unchanged when no relative form can be had.
std::string ShortPath(const std::string& path);

}  // namespace tavrin
