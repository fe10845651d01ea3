/*
 * Tests the Go profile. Each case sets or unsets GOBIN, GOPATH and HOME, then checks that BinDir
 * follows the fallback order and that Profile's one server directory follows it too. A second test
 * checks the profile's fixed names and server command.
 */
#include "golang/profile.hpp"

#include <cstdlib>
#include <map>
#include <optional>

#include <gtest/gtest.h>

namespace tavrin::golang {
namespace {

TEST(GoProfile, BinDirFollowsTheToolchainsOrder) {
    struct Case {
        const char* name;
        const char* gobin;
        const char* gopath;
        const char* home;
        std::string want;
    };
    const Case cases[] = {
        {"GOBIN wins", "/gb", "/gp", "/h", "/gb"},
        {"GOPATH/bin", "", "/gp", "/h", "/gp/bin"},
        {"a GOPATH list stays one path", nullptr, "/a:/b", "/h", "/a:/b/bin"},
        {"home", nullptr, nullptr, "/h", "/h/go/bin"},
        {"nothing", nullptr, nullptr, nullptr, ""},
    };
    // The real values are saved before the cases overwrite them, so the process environment can be
    // put back after the last case.
    std::map<std::string, std::optional<std::string>> saved;
    for (const char* v : {"GOBIN", "GOPATH", "HOME"}) {
        const char* old = std::getenv(v);
        saved[v] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    // A null value unsets the variable. The "GOPATH/bin" case sets GOBIN to "" instead, which
    // BinDir treats as unset all the same.
    auto set = [](const char* name, const char* value) {
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set("GOBIN", c.gobin);
        set("GOPATH", c.gopath);
        set("HOME", c.home);
        EXPECT_EQ(BinDir(), c.want);
        // Profile reads the environment at each call, so its server directory changes with each
        // case; in the "nothing" case it is a vector holding one empty string.
        EXPECT_EQ(Profile().Server.Dirs, std::vector<std::string>{c.want});
    }
    // Variables that were unset at the start are unset again, not set to empty.
    for (auto& [name, value] : saved) {
        set(name.c_str(), value ? value->c_str() : nullptr);
    }
}

TEST(GoProfile, NamesAndServer) {
    profile::Profile p = Profile();
    EXPECT_EQ(p.Name, "Tavrin Go");
    EXPECT_EQ(p.Slug, "tavrin-go");
    EXPECT_EQ(p.ToolsMenu, "~G~o");
    EXPECT_EQ(p.RootMarkers, std::vector<std::string>{"go.mod"});
    EXPECT_EQ(p.Server.Command, "gopls");
    EXPECT_EQ(p.Server.Args, std::vector<std::string>{"serve"});
    EXPECT_FALSE(p.Templates.Settings.empty());
}

}  // namespace
}  // namespace tavrin::golang
