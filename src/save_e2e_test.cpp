// Saving with the built editor in a real terminal: the file stays what it was (a link, one of
// two hard links, lines with different breaks), and a save that fails (a full file system, a
// file-size limit) leaves the old file whole, nothing beside it and the editor running.
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "testkit/temp_dir.hpp"
#include "testkit/tmux.hpp"

namespace tavrin {
namespace {

using testkit::ShellQuote;
using testkit::Tmux;

std::string editor() { return ShellQuote(TAVRIN_EDITOR_BINARY) + " -no-lsp"; }

// Runs `command` (a shell command line that starts the editor; "status" then receives its exit
// status) in a 100×30 pane in a fresh directory prepared by `setup`.
struct Session {
    testkit::TempDir dir;
    std::unique_ptr<Tmux> tmux;

    Session(const std::function<void(testkit::TempDir&)>& setup, const std::string& command) {
        setup(dir);
        tmux = std::make_unique<Tmux>(100, 30, command, dir.Path());
    }
    bool waitExit() {
        return Tmux::Eventually([&] { return !dir.ReadFile("status").empty(); });
    }
    // Quits, declining to save what is unsaved.
    void quitWithoutSaving() {
        tmux->SendKeys({"M-x"});
        ASSERT_TRUE(tmux->WaitForText("Save them?")) << tmux->Screen();
        tmux->SendKeys({"M-n"});
        ASSERT_TRUE(waitExit()) << tmux->Screen();
        EXPECT_EQ(dir.ReadFile("status"), "0\n");
    }
};

#define REQUIRE_TMUX()                           \
    if (!Tmux::Available()) {                    \
        GTEST_SKIP() << "tmux is not installed"; \
    }

ino_t inodeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_ino;
}

TEST(SaveEndToEnd, KeepsLinksHardLinksAndEachLinesBreak) {
    REQUIRE_TMUX();
    Session s(
        [](testkit::TempDir& d) {
            d.WriteFile("dotfiles/rc", "set x\n");
            std::filesystem::create_symlink("dotfiles/rc", d.Join("rc"));
            d.WriteFile("a", "one\n");
            std::filesystem::create_hard_link(d.Join("a"), d.Join("b"));
            d.WriteFile("m.go", "a\r\nb\nc\r\n");
        },
        editor() + " rc b m.go; echo $? > status");
    Tmux& t = *s.tmux;
    ino_t inode = inodeOf(s.dir.Join("a"));

    // The last file named is the active window: one line edited, only its line changes.
    ASSERT_TRUE(t.WaitForText("m.go")) << t.Screen();
    t.SendKeys({"Down", "End"});
    t.SendText("X");
    t.SendKeys({"F2"});
    ASSERT_TRUE(t.WaitForText("Saved m.go")) << t.Screen();
    EXPECT_EQ(s.dir.ReadFile("m.go"), "a\r\nbX\nc\r\n");

    t.SendKeys({"M-2"});
    t.SendText("B");
    t.SendKeys({"F2"});
    ASSERT_TRUE(t.WaitForText("Saved b")) << t.Screen();
    EXPECT_EQ(s.dir.ReadFile("a"), "Bone\n");
    EXPECT_EQ(inodeOf(s.dir.Join("b")), inode);

    t.SendKeys({"M-1"});
    t.SendText("R");
    t.SendKeys({"F2"});
    ASSERT_TRUE(t.WaitForText("Saved rc")) << t.Screen();
    EXPECT_EQ(s.dir.ReadFile("dotfiles/rc"), "Rset x\n");
    EXPECT_TRUE(std::filesystem::is_symlink(s.dir.Join("rc")));

    t.SendKeys({"M-x"});
    ASSERT_TRUE(s.waitExit()) << t.Screen();
    EXPECT_EQ(s.dir.ReadFile("status"), "0\n");
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(s.dir.Path())) {
        names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "dotfiles", "m.go", "rc", "status"}));
}

// A file system with no room for the new copy: the save is refused with the reason, the file
// and its directory are as they were, and the editor goes on. The small file system is mounted
// in a mount namespace of the editor's own and looked at from inside it once the editor is
// gone.
TEST(SaveEndToEnd, AFullFileSystemLeavesTheFileWhole) {
    REQUIRE_TMUX();
    testkit::TempDir probe;
    if (std::system(("unshare -m sh -c " +
                     ShellQuote("mount -t tmpfs -o size=64k tmpfs " + ShellQuote(probe.Path())) +
                     " 2>/dev/null")
                        .c_str()) != 0) {
        GTEST_SKIP() << "cannot mount a file system of the test's own (unshare -m, mount)";
    }
    const std::string text(24 * 1024, 'x');
    std::string inside =
        "mount -t tmpfs -o size=64k tmpfs small && cp f.go filler small/ && cd small && " +
        editor() + " f.go; echo $? > ../status; ls -A > ../listing; cp f.go ../after";
    Session s(
        [&](testkit::TempDir& d) {
            d.WriteFile("f.go", text);
            d.WriteFile("filler", text);
            std::filesystem::create_directory(d.Join("small"));
        },
        "unshare -m sh -c " + ShellQuote(inside));
    Tmux& t = *s.tmux;
    ASSERT_TRUE(t.WaitForText("f.go")) << t.Screen();
    t.SendText("y");
    t.SendKeys({"F2"});
    ASSERT_TRUE(t.WaitForText("Cannot save")) << t.Screen();
    // The message box cuts long lines; the cause begins within it.
    EXPECT_TRUE(t.WaitForText("write: no space left")) << t.Screen();
    t.SendKeys({"Enter"});
    ASSERT_TRUE(Tmux::Eventually([&] {
        return t.Screen().find("Cannot save") == std::string::npos;
    })) << t.Screen();
    s.quitWithoutSaving();
    EXPECT_TRUE(Tmux::Eventually([&] { return s.dir.ReadFile("after").size() == text.size(); }));
    EXPECT_EQ(s.dir.ReadFile("after"), text);
    EXPECT_EQ(s.dir.ReadFile("listing"), "f.go\nfiller\n");
}

// A file-size limit (ulimit -f) below the new size: the write fails instead of ending the
// editor, and the file is whole.
TEST(SaveEndToEnd, AFileSizeLimitFailsTheSaveNotTheEditor) {
    REQUIRE_TMUX();
    // 100 blocks are 50 or 100 KiB, whichever unit the shell counts in: below the file's size.
    const std::string text(200 * 1024, 'x');
    Session s([&](testkit::TempDir& d) { d.WriteFile("big.go", text); },
              "ulimit -f 100; " + editor() + " big.go; echo $? > status");
    Tmux& t = *s.tmux;
    ASSERT_TRUE(t.WaitForText("big.go")) << t.Screen();
    t.SendText("y");
    t.SendKeys({"F2"});
    ASSERT_TRUE(t.WaitForText("Cannot save")) << t.Screen();
    EXPECT_TRUE(t.WaitForText("file too large")) << t.Screen();
    t.SendKeys({"Enter"});
    s.quitWithoutSaving();
    EXPECT_EQ(s.dir.ReadFile("big.go"), text);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(s.dir.Path()),
                            std::filesystem::directory_iterator()),
              2)
        << "big.go and status only";
}

}  // namespace
}  // namespace tavrin
