/*
 * Tests FindServer's search order and its error text, and three ways StartServerCommand fails.
 * Those failures are a program that does not exist, one that exits at once, and one whose start is
 * cancelled before initialisation.
 */
#include "lsp/server.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "testkit/scoped_env.hpp"
#include "testkit/temp_dir.hpp"

namespace tavrin::lsp {
namespace {

TEST(FindServer, SearchesThePathThenTheExtraDirectories) {
    testkit::TempDir dir;
    testkit::ScopedEnv env;
    std::string onPath = dir.WriteFile("path/gopls", "#!/bin/sh\n");
    std::string inDir = dir.WriteFile("gobin/gopls", "#!/bin/sh\n");
    ::chmod(onPath.c_str(), 0755);
    dir.WriteFile("asdir/gopls/x", "");  // a directory of that name does not count
    profile::Server server{
        "gopls", {"serve"}, "go install x@latest", {"", dir.Join("asdir"), dir.Join("gobin")}};

    env.Set("PATH", dir.Join("path"));
    EXPECT_EQ(FindServer(server).value_or(""), onPath);
    env.Set("PATH", dir.Join("empty"));
    EXPECT_EQ(FindServer(server).value_or(""), inDir);

    // The empty entry is skipped in the message, and each other directory is joined on with "or".
    server.Dirs = {dir.Join("asdir"), "", "/home/u/go/bin"};
    auto missing = FindServer(server);
    ASSERT_FALSE(missing.has_value());
    EXPECT_TRUE(Is(missing.error(), ErrServerNotFound));
    EXPECT_EQ(missing.error().text, "lsp: language server not found: gopls is not in PATH or " +
                                        dir.Join("asdir") + " or /home/u/go/bin");
    server.Dirs = {""};
    EXPECT_EQ(FindServer(server).error().text,
              "lsp: language server not found: gopls is not in PATH");
}

TEST(StartServerCommand, ReportsServersThatCannotStartOrInitialise) {
    testkit::TempDir dir;
    auto missing = StartServerCommand(Context(), "/nonexistent/gopls", {"serve"}, dir.Path(), "x");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().text, "lsp: starting /nonexistent/gopls: no such file or directory");

    // A program that ends at once: initialisation fails and nothing is left running.
    auto quits = StartServerCommand(Context(), "/bin/true", {}, dir.Path(), "x");
    ASSERT_FALSE(quits.has_value());
    EXPECT_EQ(quits.error().text, "lsp: initialize: jsonrpc: connection closed");

    // One that reads and never answers: a cancelled start gives up at once.
    std::stop_source cancel;
    // The stop is requested before the call, so Initialize sees a cancelled context at once.
    // Without it, cat would wait for a reply that never comes.
    cancel.request_stop();
    auto silent = StartServerCommand(Context(cancel.get_token()), "/bin/cat", {}, dir.Path(), "x");
    ASSERT_FALSE(silent.has_value());
    EXPECT_EQ(silent.error().text, "lsp: initialize: context canceled");
}

}  // namespace
}  // namespace tavrin::lsp
