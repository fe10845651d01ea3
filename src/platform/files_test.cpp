/*
 * Exercises WriteFile, CreateNewFile and UserStateDir against real files in a TempDir: each test
 * builds the files, makes the call, then checks content, inode, permission bits and the sorted
 * directory listing, so that a stray temporary file or backup fails the test. Cases that need
 * another user, private mounts or a lowered resource limit run a lambda through EXPECT_IN_CHILD.
 * The lambda gathers failures in a Report and returns its text: empty passes, and a text starting
 * with testkit::SkipPrefix skips the test.
 */
#include "platform/files.hpp"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "testkit/forked.hpp"
#include "testkit/scoped_env.hpp"
#include "testkit/temp_dir.hpp"

namespace tavrin::platform {
namespace {

namespace fs = std::filesystem;
using testkit::TempDir;

// Runs `body` in a child process and reports its failure, or skips the test when it says so.
#define EXPECT_IN_CHILD(...)                                   \
    do {                                                       \
        std::string report_ = testkit::RunForked(__VA_ARGS__); \
        if (report_.starts_with(testkit::SkipPrefix)) {        \
            GTEST_SKIP() << report_;                           \
        }                                                      \
        EXPECT_EQ(report_, "");                                \
    } while (0)

// Failures found in a child, collected as text.
struct Report {
    // One line per failed check; an empty text is what EXPECT_IN_CHILD compares against, so only a
    // clean run passes.
    std::string text;
    // `what` is used only when `ok` is false, so callers may pass an error text that is valid only
    // on failure, such as `yes ? "" : yes.error().text`.
    void check(bool ok, std::string_view what) {
        if (!ok) {
            text += fmt::format("{}\n", what);
        }
    }
};

// Options that let WriteFile replace a file refused with ErrReadOnly.
WriteOptions forced() {
    WriteOptions o;
    o.Force = true;
    return o;
}

// Sorted because directory_iterator gives no order, so listings can be compared with literal
// sorted vectors.
std::vector<std::string> names(const std::string& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) {
        out.push_back(e.path().filename().string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

// lstat, not stat, so a symbolic link reports itself; the S_ISLNK checks depend on this. A failed
// lstat is recorded as a test failure and a zeroed stat is returned.
struct stat statOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st;
}

// A file that cannot be opened reads as "<unreadable>", so a content comparison fails instead of
// the test crashing.
std::string readAll(const std::string& path) {
    std::string out;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return "<unreadable>";
    }
    char buf[4096];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) {
        out.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return out;
}

TEST(WriteFile, ReplacesTheFileKeepingModeOwnerAndGroup) {
    TempDir dir;
    std::string path = dir.WriteFile("f.txt", "old");
    // 02640 carries the set-group-ID bit; only 0640 may survive the replacement.
    ASSERT_EQ(::chmod(path.c_str(), 02640), 0);
    bool root = ::geteuid() == 0;
    // As root the file is given to the nobody user, so the test proves the owner and group are
    // carried over rather than taken from the writer.
    if (root) {
        ASSERT_EQ(::chown(path.c_str(), testkit::NobodyId, testkit::NobodyId), 0);
    }
    // A replacement by rename gives the name a new inode; an unchanged inode would mean the file
    // was written in place.
    ino_t before = statOf(path).st_ino;
    auto w = WriteFile(path, "new content");
    ASSERT_TRUE(w) << w.error().text;
    EXPECT_EQ(w->Warning, "");
    EXPECT_EQ(readAll(path), "new content");
    struct stat st = statOf(path);
    EXPECT_NE(st.st_ino, before) << "replaced by a rename, not written in place";
    EXPECT_EQ(st.st_mode & 07777, 0640u) << "set-id bits are not carried over";
    if (root) {
        EXPECT_EQ(st.st_uid, testkit::NobodyId);
        EXPECT_EQ(st.st_gid, testkit::NobodyId);
    }
    EXPECT_EQ(names(dir.Path()), std::vector<std::string>{"f.txt"});
}

TEST(WriteFile, NewFilesTakeTheirModeLessTheUmaskUnlessExact) {
    TempDir dir;
    // With umask 077, 0644 becomes 0600 for the plain file; ExactNewFileMode keeps 0644. The umask
    // is restored before any ASSERT, so a failure cannot leave it changed for later tests.
    mode_t old = ::umask(077);
    auto plain = WriteFile(dir.Join("plain"), "x");
    auto exact = WriteFile(dir.Join("exact"), "x", [] {
        WriteOptions o;
        o.ExactNewFileMode = true;
        return o;
    }());
    ::umask(old);
    ASSERT_TRUE(plain) << plain.error().text;
    ASSERT_TRUE(exact) << exact.error().text;
    EXPECT_EQ(statOf(dir.Join("plain")).st_mode & 07777, 0600u);
    EXPECT_EQ(statOf(dir.Join("exact")).st_mode & 07777, 0644u);
}

TEST(WriteFile, WritesWhatSymbolicLinksNameAndKeepsTheLinks) {
    TempDir dir;
    std::string real = dir.WriteFile("dotfiles/rc", "old");
    fs::create_directory(dir.Join("home"));
    // home/rc -> home/middle -> ../dotfiles/rc, both relative; home/new -> ../dotfiles/none.
    fs::create_symlink("../dotfiles/rc", dir.Join("home/middle"));
    fs::create_symlink("middle", dir.Join("home/rc"));
    fs::create_symlink("../dotfiles/none", dir.Join("home/new"));

    // Each relative target is resolved against its own link's directory: home/middle resolves to
    // dotfiles/rc.
    auto w = WriteFile(dir.Join("home/rc"), "through two links");
    ASSERT_TRUE(w) << w.error().text;
    EXPECT_EQ(readAll(real), "through two links");
    EXPECT_TRUE(S_ISLNK(statOf(dir.Join("home/rc")).st_mode));
    EXPECT_TRUE(S_ISLNK(statOf(dir.Join("home/middle")).st_mode));

    auto made = WriteFile(dir.Join("home/new"), "created");
    ASSERT_TRUE(made) << made.error().text;
    EXPECT_EQ(readAll(dir.Join("dotfiles/none")), "created");
    EXPECT_TRUE(S_ISLNK(statOf(dir.Join("home/new")).st_mode));
    // Both links are still links and no temporary file is left in either directory.
    EXPECT_EQ(names(dir.Join("home")), (std::vector<std::string>{"middle", "new", "rc"}));
    EXPECT_EQ(names(dir.Join("dotfiles")), (std::vector<std::string>{"none", "rc"}));

    // A link naming itself; the expected error text starts with the link's path.
    fs::create_symlink("loop", dir.Join("loop"));
    auto loop = WriteFile(dir.Join("loop"), "x");
    ASSERT_FALSE(loop);
    EXPECT_EQ(loop.error().text, dir.Join("loop") + ": too many levels of symbolic links");
}

TEST(WriteFile, KeepsHardLinksTogether) {
    TempDir dir;
    // The old content is longer than the new, so reading exactly "new" proves the file was
    // truncated and not merely overwritten from its start.
    std::string a = dir.WriteFile("a", "old content, longer than the new");
    fs::create_hard_link(a, dir.Join("b"));
    ino_t inode = statOf(a).st_ino;
    auto w = WriteFile(dir.Join("b"), "new");
    ASSERT_TRUE(w) << w.error().text;
    EXPECT_EQ(readAll(a), "new");
    // Same inode and two links: written in place, so both names see the new content.
    EXPECT_EQ(statOf(dir.Join("b")).st_ino, inode);
    EXPECT_EQ(statOf(a).st_nlink, 2u);
    EXPECT_EQ(names(dir.Path()), (std::vector<std::string>{"a", "b"})) << "no backup left";
}

TEST(WriteFile, AReadOnlyFileIsReplacedOnlyWhenForced) {
    TempDir dir;
    // No write bit at all: read-only by its owner's choice, even to root.
    std::string path = dir.WriteFile("ro", "old");
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    auto refused = WriteFile(path, "new");
    ASSERT_FALSE(refused);
    EXPECT_TRUE(Is(refused.error(), ErrReadOnly));
    EXPECT_EQ(readAll(path), "old");
    auto replaced = WriteFile(path, "new", forced());
    ASSERT_TRUE(replaced) << replaced.error().text;
    EXPECT_EQ(readAll(path), "new");
    // A forced replacement keeps the read-only bits; it does not leave the file writable.
    EXPECT_EQ(statOf(path).st_mode & 07777, 0444u);

    // Written in place (two links) and forced: the owner's file is made writable for the write.
    fs::create_hard_link(path, dir.Join("ro2"));
    // Written in place because of the second link; the mode check after it shows the temporary
    // write bit was taken away again.
    auto linked = WriteFile(path, "newer", forced());
    ASSERT_TRUE(linked) << linked.error().text;
    EXPECT_EQ(readAll(dir.Join("ro2")), "newer");
    EXPECT_EQ(statOf(path).st_mode & 07777, 0444u);

    // Another user's file that this one may not write, in a directory anyone may write.
    fs::create_directory(dir.Join("shared"));
    // The child, running as another user, may create the temporary file in `shared` but may not
    // write `theirs`, which has mode 0644. dir.Path() gets 0755 so that user can reach it.
    ASSERT_EQ(::chmod(dir.Join("shared").c_str(), 0777), 0);
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
    std::string theirs = dir.WriteFile("shared/theirs", "theirs");
    ASSERT_EQ(::chmod(theirs.c_str(), 0644), 0);
    EXPECT_IN_CHILD([&] {
        if (std::string s = testkit::DropRoot(); !s.empty()) {
            return s;
        }
        // If dropping root left the child owning the file, the read-only case cannot arise, so the
        // test is skipped.
        if (::geteuid() == statOf(theirs).st_uid) {
            return std::string(testkit::SkipPrefix) + "the file is this user's own";
        }
        Report r;
        auto no = WriteFile(theirs, "mine");
        r.check(!no && Is(no.error(), ErrReadOnly), "not refused");
        r.check(readAll(theirs) == "theirs", "changed before it was forced");
        auto yes = WriteFile(theirs, "mine", forced());
        r.check(yes.has_value(), yes ? "" : yes.error().text);
        r.check(readAll(theirs) == "mine", "not replaced when forced");
        return r.text;
    });
}

TEST(WriteFile, RefusesDirectoriesAndSpecialFiles) {
    TempDir dir;
    dir.WriteFile("d/keep", "kept");
    ASSERT_EQ(::mkfifo(dir.Join("fifo").c_str(), 0600), 0);
    fs::create_symlink("d", dir.Join("to-d"));
    struct Case {
        std::string path, want;
    } cases[] = {
        {dir.Join("d"), "is a directory"},
        {dir.Join("to-d"), dir.Join("d") + ": is a directory"},
        {dir.Join("fifo"), "not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        auto w = WriteFile(c.path, "x");
        ASSERT_FALSE(w);
        EXPECT_EQ(w.error().text, c.want);
    }
    // The refusals touched nothing inside `d` and made nothing beside the entries.
    EXPECT_EQ(readAll(dir.Join("d/keep")), "kept");
    EXPECT_EQ(names(dir.Path()), (std::vector<std::string>{"d", "fifo", "to-d"}));
}

// A directory where no new file can be made: the file is written in place after a backup in
// the backup directory, which is empty again afterwards; a new file there cannot be made at all.
TEST(WriteFile, WritesInPlaceWhereNoTemporaryFileCanBeMade) {
    TempDir dir;
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
    std::string locked = dir.Join("locked");
    std::string path = dir.WriteFile("locked/f", "old");
    fs::create_directory(dir.Join("backups"));
    // As root the child will run as nobody. It owns the file and `backups` but not `locked`, so it
    // cannot create files there. Otherwise the 0555 mode takes the write bit away from the owner.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(path.c_str(), testkit::NobodyId, testkit::NobodyId), 0);
        ASSERT_EQ(::chown(dir.Join("backups").c_str(), testkit::NobodyId, testkit::NobodyId), 0);
    } else {
        ASSERT_EQ(::chmod(locked.c_str(), 0555), 0);
    }
    ino_t inode = statOf(path).st_ino;
    EXPECT_IN_CHILD([&] {
        if (std::string s = testkit::DropRoot(); !s.empty()) {
            return s;
        }
        Report r;
        auto w = WriteFile(path, "new", [&] {
            WriteOptions o;
            // `sub` does not exist yet, so WriteFile must make it before it can hold the backup.
            o.BackupDir = dir.Join("backups/sub");
            return o;
        }());
        r.check(w.has_value(), w ? "" : w.error().text);
        r.check(readAll(path) == "new", "not written");
        r.check(statOf(path).st_ino == inode, "not in place");
        r.check(names(dir.Join("backups/sub")).empty(), "a backup was left");
        r.check(names(locked) == std::vector<std::string>{"f"}, "something left beside it");
        // Without a temporary file a new file cannot be written at all; the error names the
        // directory.
        auto fresh = WriteFile(dir.Join("locked/g"), "x");
        r.check(!fresh && fresh.error().text.starts_with("create temporary file in " + locked +
                                                         ": permission denied"),
                fresh ? "a file was made" : fresh.error().text);
        return r.text;
    });
    ::chmod(locked.c_str(), 0755);
}

// Real failures in the middle of a write: a full file system, a file-size limit, a rename over
// a mount point. The old file stays whole, both for a replacement and for a write in place, and
// nothing is left beside it.
TEST(WriteFile, FailuresLeaveTheOldFileWholeAndNothingBehind) {
    TempDir dir;
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
    // Sizes for a 160 KiB tmpfs. `one` (40 KiB) plus `filler` (40 KiB) leave 80 KiB, less than the
    // 120 KiB replacement. In place, the 40 KiB backup plus the file grown to 120 KiB also
    // overruns it.
    const std::string old(40 * 1024, 'o');
    const std::string big(120 * 1024, 'n');
    EXPECT_IN_CHILD([&] {
        if (std::string s = testkit::PrivateMounts(); !s.empty()) {
            return s;
        }
        Report r;
        std::string fsDir = dir.Join("small");
        fs::create_directory(fsDir);
        if (std::string s = testkit::MountTmpfs(fsDir, 160 * 1024); !s.empty()) {
            return s;
        }
        std::string one = fsDir + "/one", two = fsDir + "/two";
        r.check(WriteFile(one, old).has_value(), "set-up");
        // The replacement needs 40 + 120 KiB, more than is left beside other files.
        r.check(WriteFile(fsDir + "/filler", std::string(40 * 1024, 'f')).has_value(), "set-up");
        auto full = WriteFile(one, big);
        r.check(!full && full.error().text.find("no space left on device") != std::string::npos,
                full ? "succeeded" : full.error().text);
        r.check(readAll(one) == old, "the old file was touched");
        r.check(names(fsDir) == std::vector<std::string>{"filler", "one"}, "left something");
        // In place: the backup fits, the new content overruns and the old is put back.
        r.check(::link(one.c_str(), two.c_str()) == 0, "link");
        auto inPlace = WriteFile(two, big);
        r.check(
            !inPlace && inPlace.error().text.find("no space left on device") != std::string::npos,
            inPlace ? "succeeded in place" : inPlace.error().text);
        r.check(readAll(one) == old, "the old content was not put back");
        r.check(names(fsDir) == std::vector<std::string>{"filler", "one", "two"},
                "left something in place");

        // A rename onto a mount point fails (EBUSY) after the data is written.
        std::string mounted = dir.WriteFile("mounted", "old");
        std::string other = dir.WriteFile("other", "other");
        // Bind-mounting `other` onto `mounted` makes `mounted` a mount point, so the rename onto
        // it fails. Reads of `mounted` now show "other".
        if (::mount(other.c_str(), mounted.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            return std::string(testkit::SkipPrefix) + "cannot bind-mount a file";
        }
        auto busy = WriteFile(mounted, "new");
        r.check(!busy && busy.error().text.starts_with("rename: "),
                busy ? "renamed" : busy.error().text);
        r.check(readAll(mounted) == "other", "the mounted file was touched");
        // The temporary file was removed after the failed rename.
        r.check(names(dir.Path()) == std::vector<std::string>{"mounted", "other", "small"},
                "left a temporary file after a failed rename");
        return r.text;
    });

    // A file-size limit: with SIGXFSZ ignored, the write fails with EFBIG.
    std::string limited = dir.WriteFile("limited", old);
    std::string linked = dir.WriteFile("linked", old);
    fs::create_hard_link(linked, dir.Join("linked2"));
    EXPECT_IN_CHILD([&] {
        // SIGXFSZ is ignored first, so passing the 64 KiB limit makes write fail with EFBIG
        // instead of killing the child.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit lim{64 * 1024, 64 * 1024};
        if (::setrlimit(RLIMIT_FSIZE, &lim) != 0) {
            return std::string(testkit::SkipPrefix) + "cannot lower the file-size limit";
        }
        Report r;
        // `limited` is replaced by a rename and `linked` is written in place; both must keep their
        // 40 KiB of old content, which fits under the limit.
        for (const std::string& path : {limited, linked}) {
            auto w = WriteFile(path, big);
            r.check(!w && w.error().text.find("file too large") != std::string::npos,
                    w ? "succeeded" : w.error().text);
            r.check(readAll(path) == old, path + " was touched");
        }
        return r.text;
    });
    // Checked from the parent after both children: no backup or temporary file remains from any
    // failure.
    EXPECT_EQ(names(dir.Path()), (std::vector<std::string>{"limited", "linked", "linked2",
                                                           "mounted", "other", "small"}));
}

TEST(WriteFile, WarnsWhenTheDirectoryCannotBeFlushedAfterTheRename) {
    TempDir dir;
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
    // Write and search permission but no read: files can be made and renamed, the directory
    // cannot be opened to flush it.
    std::string blind = dir.Join("blind");
    fs::create_directory(blind);
    std::string path = dir.WriteFile("blind/f", "old");
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(blind.c_str(), testkit::NobodyId, testkit::NobodyId), 0);
        ASSERT_EQ(::chown(path.c_str(), testkit::NobodyId, testkit::NobodyId), 0);
    }
    // 0333 gives write and search but no read. Files can be created and renamed, but the directory
    // cannot be opened for fsync. As root, the chown makes nobody the owner, so these bits apply
    // to the child.
    ASSERT_EQ(::chmod(blind.c_str(), 0333), 0);
    EXPECT_IN_CHILD([&] {
        if (std::string s = testkit::DropRoot(); !s.empty()) {
            return s;
        }
        Report r;
        auto w = WriteFile(path, "new");
        r.check(w.has_value(), w ? "" : w.error().text);
        // The write succeeded, and the failed directory flush comes back as a Warning with this
        // exact text.
        r.check(w && w->Warning == "syncing directory " + blind + " failed: permission denied",
                w ? w->Warning : "");
        r.check(readAll(path) == "new", "not written");
        return r.text;
    });
    ::chmod(blind.c_str(), 0755);
}

TEST(CreateNewFile, NeverReplacesAndLeavesNothingOnFailure) {
    TempDir dir;
    std::string path = dir.Join("new");
    auto made = CreateNewFile(
        path, [](int fd) { return WriteAll(fd, "text"); }, 0600);
    ASSERT_TRUE(made) << made.error().text;
    EXPECT_EQ(readAll(path), "text");
    EXPECT_EQ(statOf(path).st_mode & 07777, 0600u);
    // The second call must fail with EEXIST and leave the first file's content as it was.
    auto again = CreateNewFile(
        path, [](int fd) { return WriteAll(fd, "other"); }, 0600);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().text, "create " + path + ": file exists");
    EXPECT_EQ(readAll(path), "text");
    // A writer that fails with EIO gives "write <path>: ..." and leaves no `broken` file behind,
    // as the final listing shows.
    auto failed = CreateNewFile(
        dir.Join("broken"), [](int) { return EIO; }, 0600);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().text, "write " + dir.Join("broken") + ": input/output error");
    EXPECT_EQ(names(dir.Path()), std::vector<std::string>{"new"});
}

TEST(UserStateDir, FollowsXdgStateHomeThenHome) {
    testkit::ScopedEnv env;
    env.Set("XDG_STATE_HOME", "/state");
    env.Set("HOME", "/home/u");
    EXPECT_EQ(UserStateDir("tavrin-go"), "/state/tavrin-go");
    // A relative XDG_STATE_HOME is ignored and the path falls back to HOME.
    env.Set("XDG_STATE_HOME", "relative");
    EXPECT_EQ(UserStateDir("tavrin-go"), "/home/u/.local/state/tavrin-go");
    env.Unset("XDG_STATE_HOME");
    env.Unset("HOME");
    // With neither variable set, no directory can be determined, so the result is empty.
    EXPECT_EQ(UserStateDir("tavrin-go"), "");
}

}  // namespace
}  // namespace tavrin::platform
