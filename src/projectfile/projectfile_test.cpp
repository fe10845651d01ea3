/*
 * Tests Write, ReadFile and ProjectRoot in a temporary directory. Write must create missing
 * directories and give a new file mode 0644, leave nothing behind when it fails, and keep links
 * and private modes. ReadFile must tell a missing file from an unreadable one. ProjectRoot must
 * walk up to the nearest go.mod from a named file or from the working directory.
 */
#include "projectfile/projectfile.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "testkit/temp_dir.hpp"

namespace tavrin::projectfile {
namespace {

namespace fs = std::filesystem;

// Sorted so comparisons do not depend on iteration order; used to show no temporary file is left
// beside the target.
std::vector<std::string> entries(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) {
        names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(Write, CreatesDirectoriesAndReplacesContentWithFixedModes) {
    testkit::TempDir dir;
    const std::string path = dir.Join("a/b/settings.toml");
    mode_t old = ::umask(077);  // the file's mode must not depend on the user's umask
    Status first = Write(path, "one\n");
    Status second = Write(path, "two\n");
    ::umask(old);
    ASSERT_TRUE(first.has_value()) << first.error().text;
    ASSERT_TRUE(second.has_value()) << second.error().text;

    EXPECT_EQ(dir.ReadFile("a/b/settings.toml"), "two\n");
    EXPECT_EQ(entries(dir.Join("a/b")), std::vector<std::string>{"settings.toml"});
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // 0644 despite umask 077 shows the new file's mode is set exactly, and the second Write kept
    // it for the existing file.
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST(Write, FailureLeavesNoTemporaryFileAndTouchesNothing) {
    testkit::TempDir dir;
    // The target is a directory with content: the rename must fail and leave it as it was.
    dir.WriteFile("conf/settings.toml/keep", "kept");
    Status s = Write(dir.Join("conf/settings.toml"), "new");
    ASSERT_FALSE(s.has_value());
    EXPECT_TRUE(s.error().text.starts_with("writing " + dir.Join("conf/settings.toml") + ": "))
        << s.error().text;
    // Only the directory remains in conf: the temporary file made for the rename is gone.
    EXPECT_EQ(entries(dir.Join("conf")), std::vector<std::string>{"settings.toml"});
    EXPECT_EQ(dir.ReadFile("conf/settings.toml/keep"), "kept");

    // A file where a directory is needed.
    dir.WriteFile("plain", "x");
    Status t = Write(dir.Join("plain/sub/f.toml"), "new");
    ASSERT_FALSE(t.has_value());
    // The cause names dir/plain, the first component that is not a directory, not the full
    // directory requested.
    EXPECT_EQ(t.error().text, "writing " + dir.Join("plain/sub/f.toml") + ": mkdir " +
                                  dir.Join("plain") + ": not a directory");
}

TEST(Write, AnExistingFileStaysWhatItWas) {
    testkit::TempDir dir;
    // A project's settings linked to a shared copy, kept private by its owner.
    std::string shared = dir.WriteFile("shared/settings.toml", "old\n");
    ASSERT_EQ(::chmod(shared.c_str(), 0600), 0);
    fs::create_directories(dir.Join("proj/.tavrin-go"));
    fs::create_symlink(shared, dir.Join("proj/.tavrin-go/settings.toml"));
    // Writing through the link must change the shared file rather than replace the link with a
    // regular file.
    Status s = Write(dir.Join("proj/.tavrin-go/settings.toml"), "new\n");
    ASSERT_TRUE(s.has_value()) << s.error().text;
    EXPECT_EQ(dir.ReadFile("shared/settings.toml"), "new\n");
    EXPECT_TRUE(fs::is_symlink(dir.Join("proj/.tavrin-go/settings.toml")));
    struct stat st {};
    ASSERT_EQ(::stat(shared.c_str(), &st), 0);
    // The existing file keeps its private 0600 instead of taking the 0644 given to new files.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(entries(dir.Join("shared")), std::vector<std::string>{"settings.toml"});
}

TEST(ReadFile, TellsMissingFromUnreadable) {
    testkit::TempDir dir;
    auto missing = ReadFile(dir.Join("none"));
    ASSERT_FALSE(missing.has_value());
    EXPECT_TRUE(Is(missing.error(), ErrNoFile));
    // Opening a directory read-only succeeds; the error comes from read, which gives the "is a
    // directory" text.
    auto isDir = ReadFile(dir.Path());
    ASSERT_FALSE(isDir.has_value());
    EXPECT_FALSE(Is(isDir.error(), ErrNoFile));
    EXPECT_EQ(isDir.error().text, "is a directory");
}

TEST(ProjectRoot, NearestMarkedDirectoryAboveTheStart) {
    testkit::TempDir dir;
    dir.WriteFile("mod/go.mod", "module m\n");
    dir.WriteFile("mod/pkg/sub/f.go", "package sub\n");
    dir.WriteFile("loose/g.go", "package g\n");
    profile::Profile p;
    p.RootMarkers = {"go.mod"};

    EXPECT_EQ(ProjectRoot({dir.Join("mod/pkg/sub/f.go")}, p), dir.Join("mod"));
    // The ".." is resolved lexically before the walk, so the name lands in the same mod root.
    EXPECT_EQ(ProjectRoot({dir.Join("mod/pkg/sub/../sub/f.go")}, p), dir.Join("mod"));
    EXPECT_EQ(ProjectRoot({dir.Join("loose/g.go")}, p), dir.Join("loose"));
    profile::Profile unmarked;
    // With no markers the root is the file's own directory.
    EXPECT_EQ(ProjectRoot({dir.Join("mod/pkg/sub/f.go")}, unmarked), dir.Join("mod/pkg/sub"));

    // Relative names and no names at all start from the working directory.
    auto old = fs::current_path();
    fs::current_path(dir.Join("mod/pkg"));
    std::string relative = ProjectRoot({"sub/f.go"}, p);
    // No files means the start is the working directory, mod/pkg, from which the walk also finds
    // mod.
    std::string none = ProjectRoot({}, p);
    fs::current_path(old);
    // Canonical because the start here comes from the working directory rather than from the
    // TempDir's spelling of the path.
    EXPECT_EQ(relative, fs::canonical(dir.Join("mod")).string());
    EXPECT_EQ(none, fs::canonical(dir.Join("mod")).string());
}

}  // namespace
}  // namespace tavrin::projectfile
