/*
 * Tests the path helpers with table-driven cases for the two lexical functions. The filesystem
 * cases run inside a fresh temporary directory made the working directory, so relative names, a
 * symbolic link and the short form resolve against known paths.
 */
#include "base/path.hpp"

#include <filesystem>
#include <utility>

#include <gtest/gtest.h>

#include "testkit/temp_dir.hpp"

namespace tavrin {
namespace {

namespace fs = std::filesystem;

TEST(Path, BaseName) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"", "."},
        {"/", "/"},
        {"///", "/"},
        {"a.go", "a.go"},
        {"d/a.go", "a.go"},
        {"/d/e/", "e"},
        {"d//", "d"},
        {".tavrin-go", ".tavrin-go"},
        {"/a b/c.txt", "c.txt"},
    };
    for (auto [in, want] : cases) {
        // Streaming `in` names the failing input in the message.
        EXPECT_EQ(BaseName(in), want) << in;
    }
}

TEST(Path, CleanPath) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"", "."},
        {"/", "/"},
        {"//a//b/", "/a/b"},
        {"/a/./b/../c", "/a/c"},
        {"/..", "/"},
        {"/../../x", "/x"},
        {"a/..", "."},
        {"../../a", "../../a"},
        {"a/../../b", "../b"},
        {"./", "."},
    };
    for (auto [in, want] : cases) {
        EXPECT_EQ(CleanPath(in), want) << in;
    }
}

// A working directory of the test's own, given back when the test ends.
struct InDirectory {
    // `old` is captured before the constructor body changes directory. The destructor body runs
    // before `dir` is destroyed, so the process leaves the directory before it goes away.
    testkit::TempDir dir;
    fs::path old = fs::current_path();
    InDirectory() { fs::current_path(dir.Path()); }
    ~InDirectory() { fs::current_path(old); }
};

TEST(Path, NamesOfOneFileShareTheirKey) {
    InDirectory in;
    std::string file = in.dir.WriteFile("src/a.go", "");
    // The link points at src, so "link/a.go" meets the file's key only through symbolic-link
    // resolution in CanonicalKey.
    fs::create_directory_symlink(in.dir.Join("src"), in.dir.Join("link"));
    std::string key = CanonicalKey(file);
    for (const std::string& other : {std::string("src/a.go"), std::string("./src/a.go"),
                                     std::string("src/../src/a.go"), in.dir.Join("link/a.go")}) {
        EXPECT_EQ(CanonicalKey(other), key) << other;
        EXPECT_TRUE(SamePath(other, file)) << other;
    }
    // A file that does not exist yet still gets a stable absolute key.
    EXPECT_EQ(CanonicalKey("link/new.go"), CanonicalKey(in.dir.Join("src/new.go")));
    EXPECT_FALSE(SamePath("src/a.go", "src/b.go"));
}

TEST(Path, WorkingDirectoryAndShortPath) {
    InDirectory in;
    auto wd = WorkingDirectory();
    ASSERT_TRUE(wd);
    EXPECT_EQ(CanonicalKey(*wd), CanonicalKey(in.dir.Path()));
    EXPECT_EQ(ShortPath(*wd + "/.tavrin-go/settings.toml"), ".tavrin-go/settings.toml");
    EXPECT_EQ(ShortPath("x/../y.go"), "y.go");
    // A path above the working directory keeps its ".." form instead of falling back to the whole
    // path.
    EXPECT_EQ(ShortPath("../elsewhere.go"), "../elsewhere.go");
}

}  // namespace
}  // namespace tavrin
