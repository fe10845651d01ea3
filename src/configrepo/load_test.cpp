/*
 * Runs Load end to end with the real git, on bare repositories in the fixture's directory that
 * https URLs reach through git's insteadOf rewriting. SetUp writes a private global git config and
 * points TMPDIR into the fixture, so leftovers("tmp") can show that the temporary clone is gone
 * after every load. A test builds a repository with startRepo, WriteFile and commit, then
 * publishes it bare. Each test then calls Load and checks the Result, its DescribeLoad report and
 * the copied files, or the error text and sentinel together with an empty tmp and project.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "configrepo/configrepo.hpp"
#include "platform/process.hpp"
#include "testkit/scoped_env.hpp"
#include "testkit/temp_dir.hpp"

namespace tavrin::configrepo {
namespace {

namespace fs = std::filesystem;

// Bare repositories served under https://example.test/ through git's own URL rewriting, so the
// real ls-remote and clone run without a network. https://git.example.test/ leads nowhere.
class RepoFixture : public ::testing::Test {
protected:
    void SetUp() override {
        auto git = platform::LookPath("git");
        ASSERT_TRUE(git.has_value()) << "the tests need git";
        git_ = *git;
        dir.WriteFile("gitconfig",
                      fmt::format("[init]\n\tdefaultBranch = main\n"
                                  "[url \"file://{}/\"]\n\tinsteadOf = https://example.test/\n"
                                  "[url \"file://{}/\"]\n\tinsteadOf = https://git.example.test/\n",
                                  dir.Join("repos"), dir.Join("nowhere")));
        // Without the system config no outside setting can change the URL rewriting or the default
        // branch.
        env.Set("GIT_CONFIG_GLOBAL", dir.Join("gitconfig"));
        env.Set("GIT_CONFIG_NOSYSTEM", "1");
        // commit needs an identity, and none is configured anywhere else.
        for (const char* v : {"GIT_AUTHOR_NAME", "GIT_COMMITTER_NAME"}) {
            env.Set(v, "Test");
        }
        for (const char* v : {"GIT_AUTHOR_EMAIL", "GIT_COMMITTER_EMAIL"}) {
            env.Set(v, "test@example.test");
        }
        fs::create_directories(dir.Join("tmp"));
        env.Set("TMPDIR", dir.Join("tmp"));
        fs::create_directories(dir.Join("project"));
        // With this slug the tests expect profile.ProjectDir() to be ".tavrin-go".
        profile.Slug = "tavrin-go";
    }

    // Runs git in cwd and fails the test when git cannot be started or exits unsuccessfully,
    // printing git's stderr.
    void git(const std::string& cwd, std::vector<std::string> args) {
        auto got = platform::RunCaptured(platform::Command{git_, std::move(args), {}, cwd});
        ASSERT_TRUE(got.has_value()) << got.error().text;
        ASSERT_TRUE(got->Status.Success()) << got->Stderr;
    }

    // Commits the files written under work/<name> so far (on the current branch).
    void commit(const std::string& name) {
        git(dir.Join("work/" + name), {"add", "-A"});
        git(dir.Join("work/" + name), {"commit", "-q", "-m", "update"});
    }

    void startRepo(const std::string& name) {
        fs::create_directories(dir.Join("work/" + name));
        git(dir.Join("work/" + name), {"init", "-q"});
    }

    // Publishes work/<name> as the bare repository behind https://example.test/team/<name>.
    void publish(const std::string& name) {
        // The bare clone's default branch follows the work tree's current branch, so switching
        // back to main here makes a load without a reference copy main's files.
        git(dir.Join("work/" + name), {"checkout", "-q", "main"});
        git(dir.Path(), {"clone", "-q", "--bare", dir.Join("work/" + name),
                         dir.Join("repos/team/" + name + ".git")});
    }

    // The repository "cfg": .tavrin-go at the root of main, with a nested file, a link to a file
    // inside and a link to a file outside; on feature/x, a different configuration under cfg/.
    void makeConfigRepo() {
        startRepo("cfg");
        dir.WriteFile("work/cfg/README", "read me\n");
        dir.WriteFile("work/cfg/.tavrin-go/settings.toml", "[editor]\nautosave = true\n");
        dir.WriteFile("work/cfg/.tavrin-go/agents/acp.toml", "# agents\n");
        // Two symbolic links inside the configuration directory, one to a sibling file and one out
        // of the repository; copyTree must skip both.
        ASSERT_EQ(::symlink("settings.toml", dir.Join("work/cfg/.tavrin-go/link.toml").c_str()), 0);
        ASSERT_EQ(::symlink("/etc/passwd", dir.Join("work/cfg/.tavrin-go/passwd").c_str()), 0);
        commit("cfg");
        // feature/x keeps main's .tavrin-go and adds cfg/.tavrin-go, so a path in the URL decides
        // which one is copied.
        git(dir.Join("work/cfg"), {"checkout", "-q", "-b", "feature/x"});
        dir.WriteFile("work/cfg/cfg/.tavrin-go/tools.toml", "# tools\n");
        commit("cfg");
        publish("cfg");
    }

    // Names in a directory under the fixture; an empty list means a load left nothing there.
    std::vector<std::string> leftovers(const std::string& rel) {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir.Join(rel))) {
            names.push_back(e.path().filename().string());
        }
        return names;
    }

    testkit::TempDir dir;
    testkit::ScopedEnv env;
    profile::Profile profile;
    std::string git_;
};

TEST_F(RepoFixture, DefaultBranchCopiesRegularFilesOfTheTopLevelDirectory) {
    makeConfigRepo();
    for (std::string url :
         {"https://example.test/team/cfg", "https://example.test/team/cfg.git/"}) {
        SCOPED_TRACE(url);
        fs::remove_all(dir.Join("project/.tavrin-go"));
        auto old = fs::current_path();
        // Loading into "." from inside the project makes the target come out as ".tavrin-go",
        // since joinPath normalises "./.tavrin-go".
        fs::current_path(dir.Join("project"));
        auto got = Load(url, ".", profile);
        fs::current_path(old);
        ASSERT_TRUE(got.has_value()) << got.error().text;
        // Both URL forms give the same remote, the first clone URL. Ref is empty because no
        // reference was named, so DescribeLoad shows no parentheses. Files follow readDir's sorted
        // order: "agents" comes before "link.toml", "passwd" and "settings.toml", and the two
        // links are not listed.
        EXPECT_EQ(*got, (Result{"https://example.test/team/cfg.git",
                                "",
                                ".tavrin-go",
                                {"agents/acp.toml", "settings.toml"}}));
        EXPECT_EQ(DescribeLoad(*got),
                  "Copied .tavrin-go from https://example.test/team/cfg.git:\n"
                  "  agents/acp.toml\n"
                  "  settings.toml\n");
        EXPECT_EQ(dir.ReadFile("project/.tavrin-go/settings.toml"), "[editor]\nautosave = true\n");
        // symlink_status looks at the link itself, so these prove no link was recreated in the
        // project, not just that following one fails.
        EXPECT_FALSE(fs::exists(fs::symlink_status(dir.Join("project/.tavrin-go/link.toml"))));
        EXPECT_FALSE(fs::exists(fs::symlink_status(dir.Join("project/.tavrin-go/passwd"))));
        EXPECT_TRUE(leftovers("tmp").empty());
    }
}

TEST_F(RepoFixture, BranchWithSlashAndPath) {
    makeConfigRepo();
    // The branch name contains a slash, so the reference is settled against git's listing rather
    // than by splitting the URL. The second form names .tavrin-go itself, so locate uses the path
    // as given instead of appending the directory.
    for (std::string url : {"https://example.test/team/cfg/tree/feature/x/cfg",
                            "https://example.test/team/cfg/-/tree/feature/x/cfg/.tavrin-go"}) {
        SCOPED_TRACE(url);
        fs::remove_all(dir.Join("project/.tavrin-go"));
        auto got = Load(url, dir.Join("project"), profile);
        ASSERT_TRUE(got.has_value()) << got.error().text;
        EXPECT_EQ(got->Ref, "feature/x");
        // Only cfg/.tavrin-go is copied; the root .tavrin-go on the same branch is not.
        EXPECT_EQ(got->Files, std::vector<std::string>{"tools.toml"});
        EXPECT_EQ(DescribeLoad(*got), "Copied " + dir.Join("project/.tavrin-go") +
                                          " from https://example.test/team/cfg.git (feature/x):\n"
                                          "  tools.toml\n");
    }
}

TEST_F(RepoFixture, NoConfigurationDirectoryLeavesNothingBehind) {
    startRepo("plain");
    dir.WriteFile("work/plain/docs/readme", "x\n");
    dir.WriteFile("work/plain/escape/keep", "x\n");
    // A configuration directory that is a link out of the repository counts as none.
    ASSERT_EQ(
        ::symlink(dir.Join("outside").c_str(), dir.Join("work/plain/escape/.tavrin-go").c_str()),
        0);
    dir.WriteFile("outside/secret.toml", "secret\n");
    commit("plain");
    publish("plain");

    struct Case {
        std::string url, where;
    };
    // Each case fails in locate. The root and docs have no .tavrin-go. escape has one, but its
    // real path lies outside the checkout. "docs/../.." is refused for its ".." before any path is
    // resolved. where is the path as the error spells it.
    const Case cases[] = {
        {"https://example.test/team/plain", "the root"},
        {"https://example.test/team/plain/tree/main/docs", "docs"},
        {"https://example.test/team/plain/tree/main/escape", "escape"},
        {"https://example.test/team/plain/tree/main/docs/../..", "docs/../.."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        auto got = Load(c.url, dir.Join("project"), profile);
        ASSERT_FALSE(got.has_value());
        EXPECT_TRUE(Is(got.error(), ErrNotFound));
        EXPECT_EQ(got.error().text,
                  "configrepo: no configuration directory at that path: .tavrin-go at " + c.where +
                      " of https://example.test/team/plain.git");
        // The temporary clone is removed and install never ran, so the project directory stays
        // empty.
        EXPECT_TRUE(leftovers("tmp").empty());
        EXPECT_TRUE(leftovers("project").empty());
    }
}

TEST_F(RepoFixture, ExistingConfigurationIsRefusedBeforeGitRuns) {
    // A PATH with no git proves the refusal comes from ready's lstat, which runs before git is
    // looked up; no repository is needed.
    env.Set("PATH", dir.Join("empty-bin"));
    for (bool dangling : {false, true}) {
        SCOPED_TRACE(dangling);
        fs::remove_all(dir.Join("project/.tavrin-go"));
        if (dangling) {
            // A link to a missing file still counts as existing, because lstat does not follow it.
            ASSERT_EQ(::symlink("nowhere", dir.Join("project/.tavrin-go").c_str()), 0);
        } else {
            dir.WriteFile("project/.tavrin-go/settings.toml", "mine\n");
        }
        auto got = Load("https://example.test/team/cfg", dir.Join("project"), profile);
        ASSERT_FALSE(got.has_value());
        EXPECT_TRUE(Is(got.error(), ErrExists));
        EXPECT_EQ(got.error().text,
                  "configrepo: the project already has a configuration directory: " +
                      dir.Join("project/.tavrin-go"));
    }
    EXPECT_EQ(dir.ReadFile("project/.tavrin-go/settings.toml"), "");  // the link is still there
    EXPECT_TRUE(fs::is_symlink(dir.Join("project/.tavrin-go")));

    // With the link gone, nothing is at the target, so Load gets past the existence check and
    // stops at the git lookup.
    fs::remove(dir.Join("project/.tavrin-go"));
    auto noGit = Load("https://example.test/team/cfg", dir.Join("project"), profile);
    ASSERT_FALSE(noGit.has_value());
    EXPECT_TRUE(Is(noGit.error(), ErrNoGit));
    EXPECT_EQ(noGit.error().text, "configrepo: git is not installed");
}

TEST_F(RepoFixture, ReferencesGitRefusesAreReportedAndCannotBecomeOptions) {
    makeConfigRepo();
    // Taken as an option, the second reference would make git run "touch pwned" in the working
    // directory.
    struct Case {
        std::string url;
        std::string stderrPart;
    };
    // None of these references is in the listing, so each reaches git clone as the value of
    // "--branch", and git's complaint names it. A reference beginning with "-" is never read as an
    // option.
    const Case cases[] = {
        {"https://example.test/team/cfg/tree/nope/cfg", "nope"},
        {"https://example.test/team/cfg/tree/--upload-pack=touch%20pwned", "--upload-pack"},
        {"https://example.test/team/cfg/tree/-q", "-q"},
    };
    auto old = fs::current_path();
    // The working directory is the fixture's root, where the check below looks for a "pwned" file.
    fs::current_path(dir.Path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        auto got = Load(c.url, dir.Join("project"), profile);
        ASSERT_FALSE(got.has_value());
        // The prefix comes from GitRunner::run, followed by git's trimmed stderr.
        EXPECT_TRUE(got.error().text.starts_with("configrepo: git clone: ")) << got.error().text;
        EXPECT_NE(got.error().text.find(c.stderrPart), std::string::npos) << got.error().text;
        EXPECT_FALSE(fs::exists(dir.Join("pwned")));
        EXPECT_TRUE(leftovers("tmp").empty());
        EXPECT_TRUE(leftovers("project").empty());
    }
    fs::current_path(old);
}

TEST_F(RepoFixture, NoCandidateAnswers) {
    // No "missing" repository was published, so ls-remote fails on both clone URLs.
    auto got = Load("https://example.test/team/missing", dir.Join("project"), profile);
    ASSERT_FALSE(got.has_value());
    const std::string& text = got.error().text;
    EXPECT_TRUE(text.starts_with("configrepo: no repository answered: configrepo: git ls-remote: "))
        << text;
    // firstAnswering joins the failures with newlines, one per URL. The first complaint names the
    // rewritten path under repos, and the second, searched from its own line, names the path under
    // nowhere.
    auto second = text.find("\nconfigrepo: git ls-remote: ");
    ASSERT_NE(second, std::string::npos) << text;
    EXPECT_NE(text.find(dir.Join("repos/team/missing.git")), std::string::npos) << text;
    EXPECT_NE(text.find(dir.Join("nowhere/team/missing.git"), second), std::string::npos) << text;
    // The temporary directory is made before git runs, so this shows TempDir removes it when the
    // lookup fails.
    EXPECT_TRUE(leftovers("tmp").empty());
}

}  // namespace
}  // namespace tavrin::configrepo
