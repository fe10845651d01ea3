#pragma once

#include <string>
#include <string_view>

namespace tavrin::testkit {

// A fresh directory under the system's temporary directory, removed with everything in it when
// the object goes. Test fixtures only: failures to create it abort the test program.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return path_; }
    // Path() joined with `rel`.
    std::string Join(std::string_view rel) const;
    // Writes `data` to Join(rel), creating missing directories; returns the full path.
    std::string WriteFile(std::string_view rel, std::string_view data) const;
    // The whole content of Join(rel), or an empty string when it cannot be read.
    std::string ReadFile(std::string_view rel) const;

private:
    std::string path_;
};

}  // namespace tavrin::testkit
