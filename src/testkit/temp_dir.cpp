/*
 * Makes a uniquely named directory and removes it with its contents in the destructor. The file
 * helpers resolve paths relative to it. Failure to create the directory or to write a file aborts
 * the program. Removal and read failures are swallowed: a failed removal leaves files behind, and
 * a failed read returns an empty string.
 */
#include "testkit/temp_dir.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace tavrin::testkit {

namespace fs = std::filesystem;

TempDir::TempDir() {
    std::error_code ec;
    fs::path base = fs::temp_directory_path(ec);
    // If the system temporary path cannot be found, /tmp is used.
    if (ec) {
        base = "/tmp";
    }
    std::string tmpl = (base / "tavrin-test-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in the buffer with a unique name and creates the
    // directory.
    if (::mkdtemp(tmpl.data()) == nullptr) {
        std::perror("TempDir: mkdtemp");
        std::abort();
    }
    path_ = tmpl;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing.
    fs::remove_all(path_, ec);
}

std::string TempDir::Join(std::string_view rel) const { return (fs::path(path_) / rel).string(); }

std::string TempDir::WriteFile(std::string_view rel, std::string_view data) const {
    fs::path p = fs::path(path_) / rel;
    std::error_code ec;
    // An error here is ignored; a missing parent then shows up as the write failure below.
    fs::create_directories(p.parent_path(), ec);
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    // Failure to open the file also leaves the stream failed, so it is caught here.
    if (!out) {
        std::fprintf(stderr, "TempDir: cannot write %s\n", p.c_str());
        std::abort();
    }
    return p.string();
}

std::string TempDir::ReadFile(std::string_view rel) const {
    std::ifstream in(fs::path(path_) / rel, std::ios::binary);
    // A missing file fails to open and yields an empty string.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace tavrin::testkit
