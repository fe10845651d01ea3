/*
 * Tests the settings functions against real files in a temporary directory, where the tests expect
 * the settings at .tavrin-go/settings.toml. Load is driven by a table of file contents, each
 * giving either the expected Settings or the expected error. Separate tests cover a missing file,
 * a path that is a directory and unparseable TOML. The Create test covers writing the template,
 * loading it back and refusing a second time. replaceKey's cases check that only the theme line
 * changes, and SetTheme's test checks the rewrite on disk and its error for a missing file.
 */
#include "settings/settings.hpp"

#include <optional>

#include <gtest/gtest.h>

#include "profile/templates.hpp"
#include "testkit/temp_dir.hpp"

namespace tavrin::settings {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Every test uses this profile: a slug and the Go settings template, with every other field left
// at its default.
profile::Profile goLike() {
    profile::Profile p;
    p.Slug = "tavrin-go";
    p.Templates.Settings = std::string(profile::GoSettingsTemplate);
    return p;
}

TEST(Load, ReadsValuesDefaultsAndRefusesBadOnes) {
    struct Case {
        std::string_view name;
        std::optional<std::string_view> file;  // nothing: no settings file at all
        std::optional<Settings> want;
        // Load wraps every decode failure as "reading <path>: <message>", so each case stores only
        // the message part.
        std::string_view error;  // after "reading <path>: ", when want is empty
    };
    const Case cases[] = {
        {"autosave only", "[editor]\nautosave = true\n", Settings{"", true, seconds(2)}, ""},
        {"everything", "[editor]\ntheme = \"dusk\"\nautosave = false\nautosave_delay = \"1m30s\"\n",
         Settings{"dusk", false, seconds(90)}, ""},
        {"unknown keys and tables ignored",
         "top = 1\n[editor]\ncolour = \"red\"\nautosave_delay = \"500ms\"\n[other]\nx = [1]\n",
         Settings{"", false, milliseconds(500)}, ""},
        {"empty file", "", Settings{}, ""},
        {"zero delay", "[editor]\nautosave_delay = \"0s\"\n", std::nullopt,
         "autosave_delay must be positive, not \"0s\""},
        {"negative delay", "[editor]\nautosave_delay = \"-1s\"\n", std::nullopt,
         "autosave_delay must be positive, not \"-1s\""},
        {"delay without unit", "[editor]\nautosave_delay = \"2\"\n", std::nullopt,
         "autosave_delay \"2\" is not a duration such as \"2s\""},
        {"wrong type", "[editor]\n\ntheme = 3\n", std::nullopt,
         "line 3: editor.theme: expected a string, found an integer"},
        {"delay as a number", "[editor]\nautosave_delay = 2\n", std::nullopt,
         "line 2: editor.autosave_delay: expected a string, found an integer"},
        {"editor not a table", "editor = true\n", std::nullopt,
         "line 1: editor: expected a table, found a boolean"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testkit::TempDir dir;
        // WriteFile returns the full path, which the expected error text needs.
        const std::string path = dir.WriteFile(".tavrin-go/settings.toml", *c.file);
        auto got = Load(dir.Path(), goLike());
        if (c.want) {
            ASSERT_TRUE(got.has_value()) << got.error().text;
            EXPECT_EQ(*got, *c.want);
        } else {
            ASSERT_FALSE(got.has_value());
            // The whole message is compared, so the "reading" prefix and the path both matter.
            EXPECT_EQ(got.error().text, "reading " + path + ": " + std::string(c.error));
        }
    }
}

TEST(Load, MissingOrUnreadableFile) {
    testkit::TempDir dir;
    auto missing = Load(dir.Path(), goLike());
    ASSERT_FALSE(missing.has_value());
    // A missing file is the only failure mapped to ErrNotFound; its text is the sentinel's text, a
    // colon and the path.
    EXPECT_TRUE(Is(missing.error(), ErrNotFound));
    EXPECT_EQ(missing.error().text,
              "settings: no project settings file: " + dir.Join(".tavrin-go/settings.toml"));
    EXPECT_FALSE(Exists(dir.Path(), goLike()));

    // A file written beneath settings.toml turns that name into a directory. Reading it then fails
    // with something other than ErrNoFile, so Load reports it with "reading", and Exists is false
    // because the path is not a regular file.
    dir.WriteFile(".tavrin-go/settings.toml/x", "");  // a directory in the file's place
    auto unreadable = Load(dir.Path(), goLike());
    ASSERT_FALSE(unreadable.has_value());
    EXPECT_FALSE(Is(unreadable.error(), ErrNotFound));
    EXPECT_EQ(unreadable.error().text,
              "reading " + dir.Join(".tavrin-go/settings.toml") + ": is a directory");
    EXPECT_FALSE(Exists(dir.Path(), goLike()));

    dir.WriteFile("bad/.tavrin-go/settings.toml", "[editor\n");
    auto invalid = Load(dir.Join("bad"), goLike());
    ASSERT_FALSE(invalid.has_value());
    // Only the prefix is compared, because the column and wording after it come from the TOML
    // parser.
    EXPECT_TRUE(invalid.error().text.starts_with(
        "reading " + dir.Join("bad/.tavrin-go/settings.toml") + ": line 1, column "))
        << invalid.error().text;
}

TEST(Create, WritesTheTemplateOnceAndItLoadsWithAutosaveOn) {
    testkit::TempDir dir;
    // A quote and a backslash in the theme test quote() as it fills the template; the round trip
    // through Load shows the escaping is valid TOML.
    const std::string theme = "odd \"name\" \\ here";
    auto created = Create(dir.Path(), theme, goLike());
    ASSERT_TRUE(created.Result.has_value()) << created.Result.error().text;
    EXPECT_EQ(created.Path, dir.Join(".tavrin-go/settings.toml"));
    EXPECT_TRUE(Exists(dir.Path(), goLike()));
    const std::string text = dir.ReadFile(".tavrin-go/settings.toml");
    // The template's delay comes from formatting DefaultAutosaveDelay, which gives "2s".
    EXPECT_NE(text.find("autosave_delay = \"2s\"\n"), std::string::npos) << text;

    auto loaded = Load(dir.Path(), goLike());
    ASSERT_TRUE(loaded.has_value()) << loaded.error().text;
    EXPECT_EQ(*loaded, (Settings{theme, true, seconds(2)}));

    // The second time the file is left as it is and its path comes back with the error.
    ASSERT_TRUE(SetTheme(created.Path, "changed").has_value());
    // The file is edited before the second Create so that the final comparison proves the existing
    // file, changed contents included, was not overwritten.
    const std::string edited = dir.ReadFile(".tavrin-go/settings.toml");
    auto again = Create(dir.Path(), "other", goLike());
    ASSERT_FALSE(again.Result.has_value());
    EXPECT_TRUE(Is(again.Result.error(), ErrExists));
    EXPECT_EQ(again.Result.error().text,
              "settings: project settings already exist: " + created.Path);
    EXPECT_EQ(again.Path, created.Path);
    EXPECT_EQ(dir.ReadFile(".tavrin-go/settings.toml"), edited);
}

TEST(ReplaceKey, ChangesOnlyTheThemeLine) {
    struct Case {
        std::string_view name, before, value, after;
    };
    // Spaces before a kept comment collapse to one, because rewriteLine rebuilds the line as "=
    // value comment". A "#" inside quotes is not a comment. "themes" is not taken for theme, since
    // setsKey needs "=" after the key. A file without [editor] gets a blank separating line only
    // when it has non-blank text, for example "x = 1" becomes "x = 1\n\n[editor]...", while " \n"
    // gets none. CRLF input keeps "\r" on rewritten and inserted lines.
    const Case cases[] = {
        {"value and comment, spacing normalised",
         "# top\n[editor]\nautosave = true\ntheme = \"old\"   # my pick\n", "new",
         "# top\n[editor]\nautosave = true\ntheme = \"new\" # my pick\n"},
        {"indentation before the key kept", "[editor]\n  theme  =  \"old\"\n", "new",
         "[editor]\n  theme  = \"new\"\n"},
        {"number sign inside the old value is not a comment",
         "[editor]\ntheme = \"a#b\" # c\nx = 'q#r'\n", "new",
         "[editor]\ntheme = \"new\" # c\nx = 'q#r'\n"},
        {"quoted key forms", "[editor]\n\"theme\" = 'old'\n", "new",
         "[editor]\n\"theme\" = \"new\"\n"},
        {"header spellings", "[ \"editor\" ]\ntheme=\"old\"\n", "new",
         "[ \"editor\" ]\ntheme= \"new\"\n"},
        {"array-of-tables header", "[[editor]]\ntheme = \"old\"\n", "new",
         "[[editor]]\ntheme = \"new\"\n"},
        {"header followed by a comment", "[editor] # look\ntheme = \"old\"\n", "new",
         "[editor] # look\ntheme = \"new\"\n"},
        {"same key elsewhere untouched; inserted after the header",
         "theme = \"top\"\n[other]\ntheme = \"x\"\nthemes = 1\n[editor]\nthemes = \"y\"\n", "new",
         "theme = \"top\"\n[other]\ntheme = \"x\"\nthemes = 1\n[editor]\ntheme = \"new\"\nthemes = "
         "\"y\"\n"},
        {"no table: appended after an empty line", "# settings\n[other]\nx = 1\n", "new",
         "# settings\n[other]\nx = 1\n\n[editor]\ntheme = \"new\"\n"},
        {"no table, no final line feed", "x = 1", "new", "x = 1\n\n[editor]\ntheme = \"new\"\n"},
        {"empty file", "", "new", "[editor]\ntheme = \"new\"\n"},
        {"blank file", " \n", "new", " \n[editor]\ntheme = \"new\"\n"},
        {"value needing escapes", "[editor]\ntheme = \"old\"\n", "a\"b\\c\td\x01",
         "[editor]\ntheme = \"a\\\"b\\\\c\\td\\u0001\"\n"},
        {"carriage returns kept", "[editor]\r\ntheme = \"old\" # c\r\nx = 1\r\n", "new",
         "[editor]\r\ntheme = \"new\" # c\r\nx = 1\r\n"},
        {"carriage return on an inserted line", "[editor]\r\nx = 1\r\n", "new",
         "[editor]\r\ntheme = \"new\"\r\nx = 1\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(replaceKey(c.before, "editor", "theme", c.value), c.after);
    }
}

TEST(SetTheme, RewritesTheFileInPlace) {
    testkit::TempDir dir;
    const std::string path =
        dir.WriteFile("s.toml", "# mine\n[editor]\ntheme = \"old\" # why\nautosave = true\n");
    ASSERT_TRUE(SetTheme(path, "dusk").has_value());
    EXPECT_EQ(dir.ReadFile("s.toml"),
              "# mine\n[editor]\ntheme = \"dusk\" # why\nautosave = true\n");

    // SetTheme does not turn a missing file into ErrNotFound; the reader's own message is wrapped
    // with the path.
    Status missing = SetTheme(dir.Join("none.toml"), "dusk");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().text,
              "reading " + dir.Join("none.toml") + ": no such file or directory");
}

}  // namespace
}  // namespace tavrin::settings
