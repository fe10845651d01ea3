/*
 * Checks RunCaptured and LookPath against real programs. /bin/sh scripts exercise argument
 * passing, the environment overlay, the working directory, both output streams, large output,
 * start failures and death by signal. A temporary directory holds files with chosen modes for the
 * $PATH search.
 */
#include "platform/process.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <gtest/gtest.h>

#include "testkit/scoped_env.hpp"
#include "testkit/temp_dir.hpp"

namespace tavrin::platform {
namespace {

TEST(RunCaptured, PassesArgumentsLiterallyAndCollectsEverything) {
    testkit::TempDir dir;
    testkit::ScopedEnv env;
    env.Set("TAVRIN_PROCESS_TEST", "old");
    Command cmd;
    cmd.Path = "/bin/sh";
    // With sh -c, the word after the script becomes $0, so "$@" is "a b", "$(touch pwned)" and
    // "-x", each printed verbatim and followed by "|".
    cmd.Args = {"-c",
                R"(printf '%s|' "$@"; echo "$TAVRIN_PROCESS_TEST"; pwd; echo oops >&2; exit 3)",
                "sh",
                "a b",
                "$(touch pwned)",
                "-x"};
    // The overlay value "new" must replace the inherited "old", and pwd must print Dir.
    cmd.Env = {"TAVRIN_PROCESS_TEST=new"};
    cmd.Dir = dir.Path();
    auto got = RunCaptured(cmd);
    ASSERT_TRUE(got.has_value()) << got.error().text;
    EXPECT_EQ(got->Stdout, "a b|$(touch pwned)|-x|new\n" + dir.Path() + "\n");
    EXPECT_EQ(got->Stderr, "oops\n");
    EXPECT_EQ(got->Status, (ExitStatus{3, 0}));
    EXPECT_FALSE(got->Status.Success());
    EXPECT_EQ(got->Status.String(), "exit status 3");
    struct stat st {};
    // No file named pwned may appear in Dir, which shows the substitution inside an argument never
    // ran.
    EXPECT_NE(::stat(dir.Join("pwned").c_str(), &st), 0);
}

TEST(RunCaptured, ReadsLargeOutputOnBothStreamsWithoutBlocking) {
    // Far more than a pipe buffer on each stream, the error stream first.
    Command cmd{
        "/bin/sh", {"-c", "head -c 3000000 /dev/zero >&2; head -c 2000000 /dev/zero"}, {}, {}};
    auto got = RunCaptured(cmd);
    ASSERT_TRUE(got.has_value()) << got.error().text;
    // Exact sizes on both streams show that no bytes were lost on either while the other was being
    // read.
    EXPECT_EQ(got->Stdout.size(), 2000000u);
    EXPECT_EQ(got->Stderr.size(), 3000000u);
    EXPECT_TRUE(got->Status.Success());
}

TEST(RunCaptured, ReportsStartFailuresAndSignals) {
    auto missing = RunCaptured(Command{"/nonexistent/program", {}, {}, {}});
    ASSERT_FALSE(missing.has_value());
    // The text is "starting ", then Path, then the errno message.
    EXPECT_EQ(missing.error().text, "starting /nonexistent/program: no such file or directory");

    auto badDir = RunCaptured(Command{"/bin/true", {}, {}, "/nonexistent/dir"});
    // A Dir that does not exist is a start failure, not an exit status.
    EXPECT_FALSE(badDir.has_value());

    // The child gets default signal handling even when this process ignores SIGPIPE.
    auto old = std::signal(SIGPIPE, SIG_IGN);
    // $$ is the shell's own pid, so the shell sends SIGPIPE to itself.
    auto killed = RunCaptured(Command{"/bin/sh", {"-c", "kill -PIPE $$"}, {}, {}});
    // Restored before the assertions, so a failing ASSERT cannot leave SIGPIPE ignored for later
    // tests.
    std::signal(SIGPIPE, old);
    ASSERT_TRUE(killed.has_value()) << killed.error().text;
    EXPECT_EQ(killed->Status.Signal, SIGPIPE);
    EXPECT_FALSE(killed->Status.Success());
}

TEST(LookPath, SearchesOnlyAbsoluteDirectoriesOfThePath) {
    testkit::TempDir dir;
    std::string tool = dir.WriteFile("bin/tool", "#!/bin/sh\n");
    ::chmod(tool.c_str(), 0755);
    dir.WriteFile("bin/plain", "not executable");
    std::string cwdTool = dir.WriteFile("tool2", "#!/bin/sh\n");
    ::chmod(cwdTool.c_str(), 0755);

    testkit::ScopedEnv env;
    // Two empty entries, "." and one absolute directory; only the absolute one may be searched.
    env.Set("PATH", "::.:" + dir.Join("bin"));
    char oldCwd[4096];
    ASSERT_NE(::getcwd(oldCwd, sizeof oldCwd), nullptr);
    // The working directory now holds tool2, so any search of the relative entries would find it;
    // inCwd must still fail.
    ASSERT_EQ(::chdir(dir.Path().c_str()), 0);

    auto found = LookPath("tool");
    auto plain = LookPath("plain");
    auto inCwd = LookPath("tool2");
    auto direct = LookPath(tool);

    // Restored before the assertions, for the same reason as the signal handler above.
    ASSERT_EQ(::chdir(oldCwd), 0);

    ASSERT_TRUE(found.has_value()) << found.error().text;
    EXPECT_EQ(*found, tool);
    ASSERT_FALSE(plain.has_value());
    // plain exists in bin but got no chmod, so it is reported as not found, with the sentinel.
    EXPECT_TRUE(Is(plain.error(), ErrNotFoundInPath));
    EXPECT_EQ(plain.error().text, R"(exec: "plain": executable file not found in $PATH)");
    EXPECT_FALSE(inCwd.has_value());
    // A name with a slash is returned unchanged.
    ASSERT_TRUE(direct.has_value());
    EXPECT_EQ(*direct, tool);
}

}  // namespace
}  // namespace tavrin::platform
