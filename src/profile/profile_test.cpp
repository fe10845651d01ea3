/*
 * Tests the names derived from a profile's slug and the order in which UserDir and ThemeDir
 * consult the environment. The Env helper sets or unsets variables for each case and puts the
 * earlier values back when it is destroyed.
 */
#include "profile/profile.hpp"

#include <cstdlib>
#include <map>
#include <optional>

#include <gtest/gtest.h>

namespace tavrin::profile {
namespace {

// Sets or unsets environment variables for one test and restores them afterwards.
class Env {
public:
    void Set(const char* name, const char* value) {
        // Only the first change to a name records its old value, so setting one name twice still
        // restores what it held before the test.
        if (!saved_.contains(name)) {
            const char* old = std::getenv(name);
            // nullopt records that the variable was unset, kept apart from one set to the empty
            // string so each is restored as it was.
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    // Each name appears once in saved_, so the order of restoring does not matter.
    ~Env() {
        for (auto& [name, value] : saved_) {
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
    }

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

Profile goLike() {
    Profile p;
    p.Name = "Tavrin Go";
    p.Slug = "tavrin-go";
    return p;
}

TEST(Profile, DerivedNames) {
    Profile p = goLike();
    EXPECT_EQ(p.envPrefix(), "TAVRIN_GO");
    EXPECT_EQ(p.DirEnvVar(), "TAVRIN_GO_DIR");
    EXPECT_EQ(p.ThemeDirEnvVar(), "TAVRIN_GO_THEME_DIR");
    EXPECT_EQ(p.SnippetDirEnvVar(), "TAVRIN_GO_SNIPPET_DIR");
    EXPECT_EQ(p.ProjectDir(), ".tavrin-go");
}

TEST(Profile, UserAndThemeDirectories) {
    struct Case {
        const char* name;
        const char* dir;
        const char* themeDir;
        const char* xdg;
        const char* home;
        std::string wantUser, wantTheme;
    };
    // A nullptr field unsets the variable and "" sets it empty; the "empty variables are unset"
    // case shows both lead to the same directories.
    const Case cases[] = {
        {"dir variable", "/x", nullptr, "/cfg", "/home/u", "/x", "/x/themes"},
        {"theme variable wins", "/x", "/t", "/cfg", "/home/u", "/x", "/t"},
        {"xdg config home", nullptr, nullptr, "/cfg", "/home/u", "/cfg/tavrin-go",
         "/cfg/tavrin-go/themes"},
        {"home", nullptr, nullptr, nullptr, "/home/u", "/home/u/.config/tavrin-go",
         "/home/u/.config/tavrin-go/themes"},
        {"empty variables are unset", "", "", nullptr, "/home/u", "/home/u/.config/tavrin-go",
         "/home/u/.config/tavrin-go/themes"},
        {"relative xdg is unusable", nullptr, nullptr, "rel", "/home/u", "", ""},
        {"nothing known", nullptr, nullptr, nullptr, nullptr, "", ""},
        {"theme variable without user dir", nullptr, "/t", nullptr, nullptr, "", "/t"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built inside the loop so each case starts from the environment as it was before the
        // test, not from the previous case's settings.
        Env env;
        env.Set("TAVRIN_GO_DIR", c.dir);
        env.Set("TAVRIN_GO_THEME_DIR", c.themeDir);
        env.Set("XDG_CONFIG_HOME", c.xdg);
        env.Set("HOME", c.home);
        EXPECT_EQ(goLike().UserDir(), c.wantUser);
        EXPECT_EQ(goLike().ThemeDir(), c.wantTheme);
    }
}

}  // namespace
}  // namespace tavrin::profile
