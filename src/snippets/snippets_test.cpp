/*
 * Tests the snippet loader: how a user file and a project file merge, how a bad file fails a load,
 * how Create writes the profile's template, how Groups picks by language, where the user file is
 * looked for, and how a snippet body is indented under its line. Every Fixture points
 * TAVRIN_GO_SNIPPET_DIR at its own temporary "user" directory, so the user file is always
 * dir/user/snippets.toml. The project file always lives under project/.tavrin-go.
 */
#include "snippets/snippets.hpp"

#include <gtest/gtest.h>

#include "base/strings.hpp"
#include "profile/templates.hpp"
#include "testkit/scoped_env.hpp"
#include "testkit/temp_dir.hpp"

namespace tavrin::snippets {
namespace {

// A profile like the Go build's; the tests expect its files under ".tavrin-go" and its variables
// named TAVRIN_GO_*.
profile::Profile goLike() {
    profile::Profile p;
    p.Slug = "tavrin-go";
    p.Templates.Snippets = std::string(profile::GoSnippetsTemplate);
    return p;
}

// A project directory and a user snippet directory, with the environment pointing at the latter.
struct Fixture {
    testkit::TempDir dir;
    testkit::ScopedEnv env;
    // The variable is set through env, so the user file the loader sees is the one User writes.
    Fixture() { env.Set("TAVRIN_GO_SNIPPET_DIR", dir.Join("user")); }
    std::string Project() const { return dir.Join("project"); }
    void User(std::string_view text) const { dir.WriteFile("user/snippets.toml", text); }
    void Proj(std::string_view text) const {
        dir.WriteFile("project/.tavrin-go/snippets.toml", text);
    }
};

// Flattens each snippet to "group/name=body"; an empty group gives a leading slash, as in "/a=user
// a".
std::vector<std::string> names(const std::vector<Snippet>& list) {
    std::vector<std::string> out;
    for (const Snippet& s : list) {
        out.push_back(s.Group + "/" + s.Name + "=" + s.Body);
    }
    return out;
}

// Expects user order kept, a project entry with the same group and name replacing it in place
// (G/b), an explicit "General" group being a snippet of its own, keys matched without regard to
// case, unknown keys ignored, and new project snippets appended in file order.
TEST(Load, ProjectOverridesUserInPlace) {
    Fixture f;
    f.User(R"(
[[snippet]]
name = "a"
body = "user a"
[[snippet]]
group = "G"
name = "b"
body = "user b"
[[snippet]]
name = "c"
body = "user c"
)");
    f.Proj(R"(
[[snippet]]
group = "G"
name = "b"
body = "project b"
[[snippet]]
group = "General"
name = "a"
body = "explicit General is another snippet"
[[Snippet]]
NAME = "d"
Body = "first d"
Languages = ["go"]
unknown = 1
[[snippet]]
name = "d"
body = "later d wins"
)");
    auto got = Load(f.Project(), goLike());
    ASSERT_TRUE(got.has_value()) << got.error().text;
    EXPECT_EQ(names(*got),
              (std::vector<std::string>{"/a=user a", "G/b=project b", "/c=user c",
                                        "General/a=explicit General is another snippet",
                                        "/d=later d wins"}));
    // The later "d" has no languages, so an empty list shows that it replaced the first "d" whole
    // rather than merging fields into it.
    EXPECT_TRUE((*got)[4].Languages.empty());
}

// With neither file present the load succeeds with an empty list, not an error.
TEST(Load, MissingFilesContributeNothing) {
    Fixture f;
    auto none = Load(f.Project(), goLike());
    ASSERT_TRUE(none.has_value()) << none.error().text;
    EXPECT_TRUE(none->empty());

    // No user directory at all: only the project file counts.
    testkit::ScopedEnv env;
    for (const char* v : {"TAVRIN_GO_SNIPPET_DIR", "TAVRIN_GO_DIR", "XDG_CONFIG_HOME", "HOME"}) {
        env.Unset(v);
    }
    // An empty path means there is no user file to read.
    EXPECT_EQ(UserPath(goLike()), "");
    f.Proj("[[snippet]]\nname = \"x\"\nbody = \"y\"\n");
    auto proj = Load(f.Project(), goLike());
    ASSERT_TRUE(proj.has_value()) << proj.error().text;
    EXPECT_EQ(names(*proj), std::vector<std::string>{"/x=y"});
}

TEST(Load, AnyBadFileFailsTheWholeLoad) {
    struct Case {
        std::string_view name, user, project, error;  // error after "reading <file>: "
        // Chooses which file's path the error must name.
        bool inUserFile;
    };
    const Case cases[] = {
        {"second snippet without a name", "",
         "[[snippet]]\nname = \"a\"\nbody = \"x\"\n[[snippet]]\nbody = \"y\"\n[[snippet]]\n",
         "snippet 2 has no name", false},
        {"snippet without a body", "", "[[snippet]]\nname = \"say \\\"hi\\\"\"\n",
         "snippet \"say \\\"hi\\\"\" has no body", false},
        {"wrong type", "", "[[snippet]]\nname = \"a\"\nbody = \"b\"\nlanguages = \"go\"\n",
         "line 4: snippet.languages: expected an array, found a string", false},
        {"not an array of tables", "", "snippet = 1\n",
         "line 1: snippet: expected an array of tables, found an integer", false},
        {"bad user file spoils a good project file", "[[snippet]\n",
         "[[snippet]]\nname = \"a\"\nbody = \"b\"\n", "line 1, column ", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        // An empty user text means no user file is written at all.
        if (!c.user.empty()) {
            f.User(c.user);
        }
        f.Proj(c.project);
        auto got = Load(f.Project(), goLike());
        ASSERT_FALSE(got.has_value());
        const std::string file = c.inUserFile ? f.dir.Join("user/snippets.toml")
                                              : f.dir.Join("project/.tavrin-go/snippets.toml");
        EXPECT_TRUE(got.error().text.starts_with("reading " + file + ": " + std::string(c.error)))
            << got.error().text;
    }
}

// Create writes the template to the project path and mentions the default group and the quoted
// user path. Groups matches language names with case: "Go" finds only General. General is present
// for every language, and in each result the groups come in name order.
TEST(Create, TemplateSnippetsGroupByLanguage) {
    Fixture f;
    auto created = Create(f.Project(), goLike());
    ASSERT_TRUE(created.Result.has_value()) << created.Result.error().text;
    EXPECT_EQ(created.Path, f.dir.Join("project/.tavrin-go/snippets.toml"));
    const std::string text = f.dir.ReadFile("project/.tavrin-go/snippets.toml");
    EXPECT_NE(text.find("group " + std::string(DefaultGroup) + "."), std::string::npos);
    EXPECT_NE(text.find("\"" + f.dir.Join("user/snippets.toml") + "\""), std::string::npos) << text;

    auto list = Load(f.Project(), goLike());
    ASSERT_TRUE(list.has_value()) << list.error().text;
    auto summary = [](const std::vector<Group>& groups) {
        std::string s;
        for (const Group& g : groups) {
            s += g.Name + "(";
            for (const Snippet& sn : g.Snippets) {
                s += sn.Name + ",";
            }
            s += ") ";
        }
        return s;
    };
    EXPECT_EQ(summary(Groups(*list, "markdown")), "General(Hello,) Markdown(Image,) ");
    EXPECT_EQ(summary(Groups(*list, "go")), "Go(main,switch,) General(Hello,) ");
    EXPECT_EQ(summary(Groups(*list, "")), "General(Hello,) ");
    EXPECT_EQ(summary(Groups(*list, "Go")), "General(Hello,) ");

    // A second Create fails with ErrExists, still reports the path, and leaves the file as it was.
    auto again = Create(f.Project(), goLike());
    ASSERT_FALSE(again.Result.has_value());
    EXPECT_TRUE(Is(again.Result.error(), ErrExists));
    EXPECT_EQ(again.Result.error().text, "snippets: project snippets already exist: " + again.Path);
    EXPECT_EQ(f.dir.ReadFile("project/.tavrin-go/snippets.toml"), text);
}

// Without any configuration directory, the written file names no user path and says so instead.
TEST(Create, SaysSoWhenThereIsNoUserDirectory) {
    testkit::TempDir dir;
    testkit::ScopedEnv env;
    for (const char* v : {"TAVRIN_GO_SNIPPET_DIR", "TAVRIN_GO_DIR", "XDG_CONFIG_HOME", "HOME"}) {
        env.Unset(v);
    }
    auto created = Create(dir.Path(), goLike());
    ASSERT_TRUE(created.Result.has_value()) << created.Result.error().text;
    EXPECT_NE(dir.ReadFile(".tavrin-go/snippets.toml")
                  .find("go in (no configuration directory on this system)."),
              std::string::npos);
}

// An empty TAVRIN_GO_SNIPPET_DIR counts as unset and falls back to TAVRIN_GO_DIR. A set value
// wins.
TEST(UserDir, SnippetVariableThenUserDirectory) {
    testkit::ScopedEnv env;
    env.Set("TAVRIN_GO_DIR", "/cfg");
    env.Set("TAVRIN_GO_SNIPPET_DIR", "");
    EXPECT_EQ(UserPath(goLike()), "/cfg/snippets.toml");
    env.Set("TAVRIN_GO_SNIPPET_DIR", "/snips");
    EXPECT_EQ(UserPath(goLike()), "/snips/snippets.toml");
}

// Every line after the first gets the leading run of spaces and tabs of the current line, except
// lines that are empty. For example, "\t\tfoo()" gives "\t\t", so "a\nb\n\nd" becomes
// "a\n\t\tb\n\n\t\td".
TEST(IndentContinuationLines, IndentsFollowingNonEmptyLines) {
    struct Case {
        std::string_view name, line, body, want;
    };
    const Case cases[] = {
        {"empty third line stays empty", "\t\tfoo()", "a\nb\n\nd", "a\n\t\tb\n\n\t\td"},
        {"only the leading run counts", "  \t x = 1  ", "if x {\n\ty()\n}",
         "if x {\n  \t \ty()\n  \t }"},
        {"trailing line feed adds nothing", "    x", "one\ntwo\n", "one\n    two\n"},
        {"no indentation: unchanged", "x", "a\n  b\n", "a\n  b\n"},
        {"blank line is all indentation", "\t", "a\nb", "a\n\tb"},
        {"single line", "\t", "abc", "abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IndentContinuationLines(c.body, LeadingWhitespace(c.line)), c.want);
    }
}

}  // namespace
}  // namespace tavrin::snippets
