/*
 * Tests Tree and DisplayName against real temporary directories. The open helper builds a tree
 * with ten seconds of patience, so each Expand, Toggle and Refresh takes in its own reads before
 * it returns and the rows can be checked at once. names flattens Rows into indented strings for
 * whole-tree comparisons, and row finds a visible node by name. Node pointers hold only until the
 * next Expand, Toggle, Refresh or Poll, so the tests look a node up again with row after each
 * action instead of keeping it. One test sets zero patience to show reads arriving later through
 * Wake and Poll.
 */
#include "filetree/tree.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "testkit/temp_dir.hpp"

namespace tavrin::filetree {
namespace {

namespace fs = std::filesystem;

// Long enough that every read in these tests is taken in by the action that asked for it.
TreeOptions patient() { return TreeOptions{{}, std::chrono::seconds(10)}; }

// Uses EXPECT rather than ASSERT so the helper can still return a value; on failure it gives
// nullptr and each caller stops with ASSERT_TRUE.
std::unique_ptr<Tree> open(const testkit::TempDir& d, TreeOptions options = patient()) {
    auto t = New(d.Path(), std::move(options));
    EXPECT_TRUE(t) << (t ? "" : t.error().text);
    return t ? std::move(*t) : nullptr;
}

// The rows as "name" indented two spaces per level, "/" after directories.
std::vector<std::string> names(Tree& t) {
    std::vector<std::string> out;
    for (const Row& r : t.Rows()) {
        // Depth 2 gives four spaces, so old.go under a/b shows as "    old.go".
        out.push_back(std::string(static_cast<size_t>(r.Depth) * 2, ' ') + r.Item->Name() +
                      (r.Item->IsDir() ? "/" : ""));
    }
    return out;
}

// Searches only the visible rows and returns the first name that matches, so each test keeps the
// names it looks up unique among its visible rows.
Node* row(Tree& t, std::string_view name) {
    for (const Row& r : t.Rows()) {
        if (r.Item->Name() == name) {
            return r.Item;
        }
    }
    ADD_FAILURE() << "no row " << name;
    return nullptr;
}

using Names = std::vector<std::string>;

// The expected order is byte order: '.' (0x2E) sorts before 'M' (0x4D), which sorts before 'a'
// (0x61). That gives .env, Makefile, a.go, b.go, with link last among the files. Both the
// top-level .git and the one inside sub are left out.
TEST(Tree, DirectoriesFirstThenFilesInByteOrderWithoutGit) {
    testkit::TempDir d;
    for (const char* f : {"b.go", "a.go", ".env", "Makefile", "cmd/main.go", ".github/ci.yml",
                          ".git/HEAD", "sub/.git/HEAD"}) {
        d.WriteFile(f, "x");
    }
    // A link to a directory is not followed: it is listed, and opened, as a file.
    fs::create_directory_symlink(d.Join("cmd"), d.Join("link"));
    auto t = open(d);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->Root().Name(), fs::path(d.Path()).filename().string());
    EXPECT_EQ(t->Root().Path(), d.Path());
    EXPECT_EQ(names(*t),
              (Names{".github/", "cmd/", "sub/", ".env", "Makefile", "a.go", "b.go", "link"}));
    // The link counts as a file, so Expand changes nothing and returns false.
    EXPECT_FALSE(t->Expand(*row(*t, "link")));
    ASSERT_TRUE(t->Expand(*row(*t, "sub")));
    // sub holds only its own .git, so once that is left out sub has no children.
    EXPECT_TRUE(row(*t, "sub")->Children().empty()) << "a nested .git is left out too";
    EXPECT_EQ(row(*t, "a.go")->Path(), d.Join("a.go"));
}

TEST(Tree, NewNeedsADirectory) {
    testkit::TempDir d;
    d.WriteFile("file", "x");
    d.WriteFile("dir/x", "x");
    // The ".." and the trailing slash are cleaned away, leaving the plain absolute path of dir.
    auto t = New(d.Join("dir/../dir/"), patient());
    ASSERT_TRUE(t);
    EXPECT_EQ((*t)->Root().Path(), d.Join("dir")) << "made absolute and clean";
    EXPECT_EQ((*t)->Root().Name(), "dir");
    EXPECT_TRUE((*t)->Root().Expanded());

    auto file = New(d.Join("file"));
    ASSERT_FALSE(file);
    EXPECT_EQ(file.error().text, d.Join("file") + " is not a directory");
    auto missing = New(d.Join("missing"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().text, "reading " + d.Join("missing") + ": no such file or directory");
}

TEST(Tree, ExpandReadsOnceAndCollapseKeepsTheChildren) {
    testkit::TempDir d;
    d.WriteFile("cmd/a.go", "x");
    auto t = open(d);
    ASSERT_TRUE(t);
    Node* cmd = row(*t, "cmd");
    EXPECT_FALSE(cmd->Loaded());
    EXPECT_TRUE(t->Expand(*cmd));
    EXPECT_EQ(names(*t), (Names{"cmd/", "  a.go"}));
    // b.go is written after cmd was read, so it stays unseen until a Refresh.
    d.WriteFile("cmd/b.go", "x");
    // This Toggle collapses cmd. The node is looked up again because the Expand above may have
    // rebuilt the level that cmd belongs to.
    EXPECT_TRUE(t->Toggle(*row(*t, "cmd")));
    EXPECT_EQ(names(*t), (Names{"cmd/"}));
    EXPECT_TRUE(row(*t, "cmd")->Loaded());
    EXPECT_TRUE(t->Toggle(*row(*t, "cmd")));
    EXPECT_EQ(names(*t), (Names{"cmd/", "  a.go"})) << "not read again until a refresh";
    EXPECT_TRUE(t->Refresh());
    EXPECT_EQ(names(*t), (Names{"cmd/", "  a.go", "  b.go"}));
}

// A refresh picks up what changed at every loaded level and keeps which directories were open;
// a directory renamed on disk shows under its new name, closed and unread, and one that
// disappeared is dropped.
TEST(Tree, RefreshKeepsOpenDirectoriesAndFollowsTheDisk) {
    testkit::TempDir d;
    d.WriteFile("a/b/old.go", "x");
    d.WriteFile("a/keep.go", "x");
    d.WriteFile("c/x.go", "x");
    d.WriteFile("gone/y.go", "x");
    d.WriteFile("shut/z.go", "x");
    auto t = open(d);
    ASSERT_TRUE(t);
    t->Expand(*row(*t, "a"));
    t->Expand(*row(*t, "b"));
    t->Expand(*row(*t, "c"));
    t->Expand(*row(*t, "gone"));
    t->Expand(*row(*t, "shut"));
    // Collapse is not one of the actions that rebuild the tree. shut stays loaded but closed,
    // which the last check relies on.
    row(*t, "shut")->Collapse();
    EXPECT_EQ(names(*t), (Names{"a/", "  b/", "    old.go", "  keep.go", "c/", "  x.go", "gone/",
                                "  y.go", "shut/"}));

    fs::remove(d.Join("a/b/old.go"));
    d.WriteFile("a/b/new.go", "x");
    d.WriteFile("a/b/deeper/n.go", "x");
    d.WriteFile("top.go", "x");
    fs::rename(d.Join("c"), d.Join("d"));
    fs::remove_all(d.Join("gone"));
    d.WriteFile("shut/w.go", "x");
    EXPECT_TRUE(t->Refresh());
    // The new directory deeper sorts first under b and is left unread. top.go joins the files of
    // the root, gone is dropped, c shows as d, and shut stays closed.
    EXPECT_EQ(names(*t), (Names{"a/", "  b/", "    deeper/", "    new.go", "  keep.go", "d/",
                                "shut/", "top.go"}));
    EXPECT_FALSE(row(*t, "d")->Loaded());
    t->Expand(*row(*t, "shut"));
    // shut was loaded, so Refresh read it again while it was closed: z.go plus the new w.go gives
    // two children.
    EXPECT_EQ(row(*t, "shut")->Children().size(), 2u) << "closed but loaded: read again too";
}

TEST(Tree, UnreadableDirectoryIsEmptyAndReported) {
    // The superuser gets past a mode of 0, so the directory would read normally and there would be
    // no error to check.
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root reads every directory";
    }
    testkit::TempDir d;
    d.WriteFile("locked/secret.go", "x");
    ASSERT_EQ(::chmod(d.Join("locked").c_str(), 0), 0);
    auto t = open(d);
    ASSERT_TRUE(t);
    std::vector<std::string> errors;
    // The handler is set before Expand because Expand polls, and Poll is where the error is
    // reported.
    t->OnReadError = [&](const Error& e) { errors.push_back(e.text); };
    // The test expects Expand to return true even though locked has no children to show.
    EXPECT_TRUE(t->Expand(*row(*t, "locked")));
    EXPECT_EQ(names(*t), (Names{"locked/"}));
    EXPECT_EQ(errors, (Names{"reading " + d.Join("locked") + ": permission denied"}));
    // A refresh does not repeat the report.
    t->Refresh();
    EXPECT_EQ(errors.size(), 1u);
    ::chmod(d.Join("locked").c_str(), 0700);
}

// With no patience the reader thread's work arrives later: it wakes the UI, and Poll takes the
// children in.
TEST(Tree, ReadsArriveThroughWakeAndPoll) {
    testkit::TempDir d;
    // The 3000 entries make one large listing; with zero patience Expand returns before any of it
    // joins the tree.
    for (int i = 0; i < 3000; ++i) {
        d.WriteFile("big/f" + std::to_string(i), "");
    }
    auto wakes = std::make_shared<std::atomic<int>>(0);
    // The counter is held by a shared_ptr so the copy of the lambda that the tree calls on its
    // reader thread shares the same atomic.
    auto t = open(d, TreeOptions{[wakes] { ++*wakes; }, std::chrono::milliseconds(0)});
    ASSERT_TRUE(t);
    // New already asked for the root's children. Wait only lets that read finish, and the Poll
    // after it takes the read in.
    ASSERT_TRUE(t->Wait(std::chrono::seconds(10)));
    t->Poll();
    ASSERT_EQ(names(*t), (Names{"big/"}));
    // With zero patience Expand marks big as expanded right away, while its children are still on
    // their way.
    t->Expand(*row(*t, "big"));
    EXPECT_TRUE(row(*t, "big")->Expanded());
    ASSERT_TRUE(t->Wait(std::chrono::seconds(10)));
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Wake may run just after Wait has seen the read finish, so the test spins up to ten seconds
    // for two wakes: one for the root read and one for big.
    while (wakes->load() < 2 && std::chrono::steady_clock::now() < until) {
        std::this_thread::yield();
    }
    EXPECT_EQ(wakes->load(), 2) << "one wake per read";
    t->Poll();
    EXPECT_FALSE(t->Busy());
    EXPECT_FALSE(row(*t, "big")->Reading());
    // The count is big's own row plus its 3000 children.
    EXPECT_EQ(t->Rows().size(), 3001u);
    EXPECT_EQ(t->Rows()[1].Item->Name(), "f0");
    EXPECT_EQ(t->Rows()[2].Item->Name(), "f1");
    // "f10" sorts before "f2" because the bytes are compared one at a time and '1' is less than
    // '2'.
    EXPECT_EQ(t->Rows()[3].Item->Name(), "f10") << "byte order, not numeric";
}

TEST(Tree, DisplayNameShowsControlsAndBadBytesHarmlessly) {
    struct Case {
        std::string_view name, want;
    };
    // ESC, tab, newline and DEL become their control pictures. A C1 control written as valid UTF-8
    // becomes U+FFFD rather than a picture. Each invalid byte becomes its own U+FFFD, and valid
    // multibyte text passes through unchanged.
    const Case cases[] = {
        {"plain.go", "plain.go"},
        {"a\x1b[31mred", "a\u241b[31mred"},
        {"tab\there\nnl", "tab\u2409here\u240anl"},
        {"del\x7f", "del\u2421"},
        {"c1\xc2\x9b", "c1\ufffd"},
        {"bad\xff\xfe.go", "bad\ufffd\ufffd.go"},
        {"日本.go", "日本.go"},
    };
    for (const Case& c : cases) {
        // The expected string is streamed out so that a failure names its case.
        EXPECT_EQ(DisplayName(c.name), c.want) << c.want;
    }
}

}  // namespace
}  // namespace tavrin::filetree
