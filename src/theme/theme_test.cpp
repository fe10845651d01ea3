/*
 * Checks the theme loader end to end: that the built-in themes are listed, loaded, named and
 * complete, with the classic theme matching a key-by-key reference table, plus dotted-key
 * fallback, the order in which entries are resolved, colour words, name checks, the retired alias,
 * inheritance depth and the exact error texts. The `UserThemes` fixture makes a fresh temporary
 * user directory for each test, writes theme files into it and removes it afterwards. `MustLoad`
 * and `LoadError` record a failure when a load turns out the other way than expected and still
 * return a value, so a test goes on past one bad load. `PrintTo` lets googletest print styles in
 * failure messages; the reduction tests reuse it.
 */
#include "theme/theme.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <set>

#include <fmt/format.h>
#include <toml++/toml.h>

#include "theme/color.hpp"
#include "theme/embedded.hpp"

namespace tavrin::platform {
// Defined in `platform`, the namespace of `Style`, so googletest finds it by argument-dependent
// lookup. Colours print as "default", "palette n" or "#rrggbb".
void PrintTo(const Style& s, std::ostream* os) {
    auto color = [](Color c) {
        switch (c.Kind) {
            case ColorKind::Default: return std::string("default");
            case ColorKind::Palette: return fmt::format("palette {}", uint32_t{c.Value});
            case ColorKind::RGB: return fmt::format("#{:06x}", uint32_t{c.Value});
        }
        // Reached only for a kind value outside the three cases.
        return std::string();
    };
    *os << color(s.Fg) << " on " << color(s.Bg) << " attrs " << s.Attrs;
}
}  // namespace tavrin::platform

namespace tavrin::theme {
namespace {

using platform::AttrBold;
using platform::AttrItalic;
using platform::AttrNone;
using platform::AttrUnderline;
using platform::Color;
using platform::ColorKind;
using platform::Style;

// Shorthands that keep the expected styles in the tables short.
constexpr Color P(int i) { return Color::Palette(i); }
constexpr Style St(Color fg, Color bg, uint16_t attrs = AttrNone) { return {fg, bg, attrs}; }

// A real user theme directory, removed afterwards.
class UserThemes : public ::testing::Test {
protected:
    // `mkdtemp` rewrites the XXXXXX in place, hence the writable `data()`; it creates a directory
    // no other test shares.
    void SetUp() override {
        std::string tmpl =
            (std::filesystem::temp_directory_path() / "tavrin-theme-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
    }
    void TearDown() override {
        std::error_code ec;
        // The `error_code` overload keeps a failed cleanup from throwing out of `TearDown`.
        std::filesystem::remove_all(dir, ec);
    }
    // Built the same way `joinPath` builds paths (one slash, no trailing slash from `mkdtemp`), so
    // expected error texts match byte for byte.
    std::string Path(std::string_view name) const { return fmt::format("{}/{}.toml", dir, name); }
    std::string Write(std::string_view name, std::string_view text) const {
        std::string path = Path(name);
        // The temporary stream is flushed and closed at the end of this statement, so the file is
        // complete before any `Load`.
        std::ofstream(path) << text;
        return path;
    }
    // Falls back to `Default("")` on failure, so a test can keep dereferencing the result.
    ThemePtr MustLoad(std::string_view name) const {
        auto t = Load(name, dir);
        EXPECT_TRUE(t.has_value()) << t.error().text;
        return t ? *t : Default("");
    }
    // Returns "" when the theme loaded, which never equals an expected error text.
    std::string LoadError(std::string_view name) const {
        auto t = Load(name, dir);
        EXPECT_FALSE(t.has_value()) << name << " loaded";
        return t ? "" : t.error().text;
    }

    std::string dir;
};

// ---- the built-in themes ----

TEST(BuiltInThemes, ListedLoadedAndDescribed) {
    struct Case {
        std::string_view file, name, inherits, description;
    };
    // Listed in ascending byte order, because the file names are compared with `Available("")` as
    // a whole vector.
    const Case cases[] = {
        {"cappuccino", "Cappuccino", "tavrin-classic",
         "Warm browns and cream, for people who find grey cold. A dark theme."},
        {"catppuccin-frappe", "Catppuccin Frappé", "",
         "The Catppuccin Frappé palette: warm slate with pastel accents. A dark theme."},
        {"catppuccin-latte", "Catppuccin Latte", "",
         "The Catppuccin Latte palette: warm paper with saturated accents. A light theme."},
        {"cobalt", "Cobalt", "tavrin-classic",
         "Deep navy with vivid accents, after the Cobalt palette. A dark theme."},
        {"corvane-light", "Corvane Light", "tavrin-classic",
         "The Tavrin layout on paper white, for bright rooms and projectors."},
        {"darcula", "Darcula", "tavrin-dark",
         "After JetBrains' Darcula: warm orange keywords on charcoal. A dark theme."},
        {"intellij-light", "IntelliJ Light", "corvane-light",
         "After JetBrains' IntelliJ Light: blue keywords and green strings on white. A light "
         "theme."},
        {"monochrome-dark", "Monochrome Dark", "tavrin-classic",
         "Greys only, telling code apart by weight rather than by hue. A dark theme."},
        {"monochrome-light", "Monochrome Light", "",
         "Greys only on paper, telling code apart by weight rather than by hue. A light theme."},
        {"tavrin-classic", "Tavrin Classic", "",
         "The Corvane blue: navy desktop, grey menus, green buttons."},
        {"tavrin-dark", "Tavrin Dark", "tavrin-classic",
         "The Tavrin layout on a modern dark grey, for terminals with true colour."},
    };
    std::vector<std::string> files;
    for (const Case& c : cases) {
        files.emplace_back(c.file);
    }
    EXPECT_EQ(Available(""), files);

    const std::set<std::string_view> allKeys(AllKeys().begin(), AllKeys().end());
    // 68 distinct entries in the set also shows that `AllKeys` has no duplicates.
    ASSERT_EQ(allKeys.size(), 68u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        auto t = Load(c.file, "");
        ASSERT_TRUE(t.has_value()) << t.error().text;
        EXPECT_EQ((*t)->Name(), c.name);
        EXPECT_EQ((*t)->Description(), c.description);

        // Every file sets every key itself, so no theme shows a colour of its parent by chance.
        auto embedded = std::find_if(EmbeddedThemes().begin(), EmbeddedThemes().end(),
                                     [&](const EmbeddedFile& f) { return f.Name == c.file; });
        ASSERT_NE(embedded, EmbeddedThemes().end());
        toml::parse_result doc = toml::parse(embedded->Data);
        ASSERT_TRUE(doc);
        EXPECT_EQ(doc.table()["inherits"].value_or(std::string()), c.inherits);
        std::set<std::string_view> keys;
        if (const toml::table* colors = doc.table()["colors"].as_table()) {
            for (const auto& [k, v] : *colors) {
                // Unknown keys become "?", so a key outside `AllKeys` makes the sets differ.
                keys.insert(allKeys.contains(k.str()) ? *allKeys.find(k.str()) : "?");
            }
        }
        EXPECT_EQ(keys, allKeys);

        // Text that vanishes into its own background is never meant.
        for (std::string_view key : AllKeys()) {
            Style s = (*t)->Style(key);
            EXPECT_NE(s.Fg, s.Bg) << key;
        }
    }
}

TEST(BuiltInThemes, MonochromeThemesAreGreysOnly) {
    // For palette colours, only indices 0, 7, 8 and 15 count as grey; an RGB colour is grey when
    // its three channels are equal.
    auto grey = [](Color c) {
        if (c.Kind == ColorKind::Palette) {
            return c.Value == 0 || c.Value == 7 || c.Value == 8 || c.Value == 15;
        }
        // `>>` binds tighter than `&`, so each channel is shifted first and then masked to 8 bits.
        uint32_t r = c.Value >> 16 & 0xFF, g = c.Value >> 8 & 0xFF, b = c.Value & 0xFF;
        return c.Kind == ColorKind::RGB && r == g && g == b;
    };
    for (std::string_view name : {"monochrome-dark", "monochrome-light"}) {
        auto t = Load(name, "");
        ASSERT_TRUE(t.has_value()) << t.error().text;
        // Walks only the stored keys, which for these themes are all the keys, since every
        // built-in file sets every key.
        for (const auto& [key, s] : (*t)->Styles()) {
            EXPECT_TRUE(grey(s.Fg) && grey(s.Bg)) << name << " " << key;
        }
    }
}

TEST(BuiltInThemes, ClassicIsTheReferenceTable) {
    struct Case {
        std::string_view key, fg, bg;
        uint16_t attrs = AttrNone;
    };
    // An empty background is navy, inherited from `default`.
    const Case cases[] = {
        {"default", "silver", "navy"},
        {"desktop", "blue", "navy"},
        {"shadow", "gray", "black"},
        {"menu.bar", "black", "silver"},
        {"menu.item", "black", "silver"},
        {"menu.selected", "black", "green"},
        {"menu.shortcut", "maroon", "silver"},
        {"menu.disabled", "gray", "silver"},
        {"window.frame.active", "white", "navy"},
        {"window.frame.inactive", "silver", "navy"},
        {"window.title.active", "yellow", "navy", AttrBold},
        {"window.title.inactive", "silver", "navy"},
        {"window.body", "silver", "navy"},
        {"statusbar", "black", "silver"},
        {"statusbar.key", "maroon", "silver"},
        {"statusbar.hint", "navy", "silver"},
        {"scrollbar", "navy", "teal"},
        {"scrollbar.thumb", "aqua", "teal"},
        {"dialog.frame", "white", "silver"},
        {"dialog.body", "black", "silver"},
        {"dialog.title", "black", "silver", AttrBold},
        {"dialog.label", "black", "silver"},
        {"button", "black", "green"},
        {"button.focused", "white", "green", AttrBold},
        {"button.shortcut", "yellow", "green", AttrBold},
        {"input", "black", "teal"},
        {"input.focused", "white", "teal"},
        {"input.selection", "teal", "silver"},
        {"list", "black", "silver"},
        {"list.selected", "white", "navy"},
        {"list.unfocused", "black", "gray"},
        {"checkbox", "black", "silver"},
        {"checkbox.focused", "white", "navy"},
        {"editor.text", "silver", "navy"},
        {"editor.selection", "navy", "silver"},
        {"editor.linenumber", "teal", "navy"},
        {"editor.currentline", "silver", "#00005f"},
        {"editor.cursor", "navy", "aqua"},
        {"terminal.text", "silver", "black"},
        {"terminal.cursor", "black", "aqua"},
        {"tree.text", "silver", "navy"},
        {"tree.directory", "white", "navy", AttrBold},
        {"tree.selected", "black", "aqua"},
        {"tree.unfocused", "black", "gray"},
        {"syntax.identifier", "yellow", "navy"},
        {"syntax.keyword", "white", "navy", AttrBold},
        {"syntax.type", "aqua", "navy"},
        {"syntax.builtin", "aqua", "navy", AttrBold},
        {"syntax.constant", "fuchsia", "navy"},
        {"syntax.function", "yellow", "navy", AttrBold},
        {"syntax.string", "lime", "navy"},
        {"syntax.char", "lime", "navy"},
        {"syntax.number", "fuchsia", "navy"},
        {"syntax.comment", "#8f8f8f", "navy"},
        {"syntax.operator", "silver", "navy"},
        {"syntax.punctuation", "silver", "navy"},
        {"syntax.heading", "white", "navy", AttrBold},
        {"syntax.tag", "aqua", "navy"},
        {"syntax.attribute", "yellow", "navy"},
        {"syntax.emphasis", "fuchsia", "navy", AttrBold},
        {"syntax.link", "aqua", "navy", AttrUnderline},
        {"completion.frame", "white", "teal"},
        {"completion.item", "black", "teal"},
        {"completion.selected", "white", "navy", AttrBold},
        {"completion.detail", "navy", "teal"},
        {"diagnostic.error", "red", "navy", AttrBold},
        {"diagnostic.warning", "yellow", "navy"},
        {"diagnostic.info", "aqua", "navy"},
    };
    // An empty user directory means the embedded classic file is used.
    ThemePtr classic = Default("");
    EXPECT_EQ(classic->Name(), "Tavrin Classic");
    // Equal sizes show that nothing beyond the table's keys is stored.
    EXPECT_EQ(classic->Styles().size(), std::size(cases));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        auto fg = ParseColor(c.fg);
        auto bg = ParseColor(c.bg);
        ASSERT_TRUE(fg && bg);
        EXPECT_EQ(classic->Style(c.key), St(*fg, *bg, c.attrs));
    }
}

// ---- lookup and resolution ----

TEST_F(UserThemes, OneSyntaxEntryColoursEverySyntaxKeyAndNothingElse) {
    // Checks that unknown top-level keys and unknown fields are skipped, and that one "syntax"
    // entry covers every "syntax." key through fallback.
    Write("only-syntax", R"(
author = "ignored, like every key the format does not know"
[colors]
syntax = { fg = "red", shade = "ignored" }
)");
    ThemePtr t = MustLoad("only-syntax");
    EXPECT_EQ(t->Name(), "only-syntax");  // no `name`: the file's name
    EXPECT_EQ(t->Description(), "");
    for (std::string_view key : AllKeys()) {
        SCOPED_TRACE(key);
        bool syntax = key.starts_with("syntax.");
        // Red is palette 9; the background stays the fallback's palette 0 because "syntax" starts
        // from `default`, which this file does not set.
        EXPECT_EQ(t->Style(key), syntax ? St(P(9), P(0)) : FallbackStyle);
    }
}

TEST_F(UserThemes, StyleFallsBackAlongTheDotsToDefault) {
    Write("t", R"(
[colors]
default = { fg = "white", bg = "navy" }
window = { fg = "red" }
"window.frame" = { fg = "lime" }
)");
    ThemePtr t = MustLoad("t");
    const Style def = St(P(15), P(4));
    struct Case {
        std::string_view key;
        Style want;
    };
    // "windows" shares no whole segment with "window" and gets the default; "window." drops its
    // trailing dot and matches "window".
    const Case cases[] = {
        {"window.frame.active", St(P(10), P(4))},
        {"window.title", St(P(9), P(4))},
        {"window", St(P(9), P(4))},
        {"windows", def},
        {"menu.bar", def},
        {"", def},
        {".", def},
        {"window.", St(P(9), P(4))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(t->Style(c.key), c.want);
    }
}

TEST_F(UserThemes, EntriesStartFromTheirParentKeyNotFromTheirOwnInheritedValue) {
    Write("parent", R"(
[colors]
default = { fg = "white", bg = "black" }
"window.frame" = { fg = "red", bg = "blue", bold = true }
bold = { fg = "red", bold = true }
)");
    // The child's entries resolve in this order: button, default, window (depth 0, byte order),
    // then bold.off and window.frame (depth 1).
    Write("child", R"(
inherits = "parent"
[colors]
"window.frame" = { bg = "yellow" }
window = { fg = "lime" }
button = { fg = "aqua" }
default = { bg = "navy" }
"bold.off" = { bold = false, italic = true }
)");
    // Traced: window.frame starts from the child's window (lime on navy) and takes yellow, losing
    // the parent's blue and bold; bold.off starts from the inherited bold (red, bold) and adds
    // italic.
    ThemePtr t = MustLoad("child");
    // window.frame is rebuilt from the child's window, losing the parent's red and bold
    EXPECT_EQ(t->Style("window.frame"), St(P(10), P(11)));
    // keys without dots sorting before `default` start from the inherited one, later keys from
    // this file's
    EXPECT_EQ(t->Style("button"), St(P(14), P(0)));
    // button came before default, so it started from the parent's white on black; window came
    // after, so it sees the child's navy.
    EXPECT_EQ(t->Style("window"), St(P(10), P(4)));
    EXPECT_EQ(t->Style("default"), St(P(15), P(4)));
    // false adds nothing and removes nothing
    EXPECT_EQ(t->Style("bold.off"), St(P(9), P(0), AttrBold | AttrItalic));
    // the parent is untouched by its child
    EXPECT_EQ(MustLoad("parent")->Style("window.frame"), St(P(9), P(12), AttrBold));
}

// Keep-words are case-blind and may carry spaces ("DEFAULT", "-", "", " Default "), named colours
// are trimmed, and upper-case hex is accepted, but capitalised colour names are refused.
TEST_F(UserThemes, ColourWords) {
    Write("parent", R"(
[colors]
default = { fg = "white", bg = "teal" }
)");
    Write("words", R"(
inherits = "parent"
[colors]
upper = { fg = "DEFAULT", bg = "-" }
empty = { fg = "", bg = " Default " }
spaced = { fg = " navy ", bg = "#00FF00" }
)");
    ThemePtr t = MustLoad("words");
    EXPECT_EQ(t->Style("upper"), St(P(15), P(6)));
    EXPECT_EQ(t->Style("empty"), St(P(15), P(6)));
    EXPECT_EQ(t->Style("spaced"), St(P(4), Color::Hex(0x00ff00)));

    std::string path = Write("capital", R"(
[colors]
ok = { fg = "navy" }
"a.b" = { fg = "red", bg = "Navy" }
)");
    // "ok" resolves first at depth 0, so the error is that of "a.b", the first bad entry in
    // resolution order.
    EXPECT_EQ(LoadError("capital"),
              fmt::format(R"(theme: {}: colors."a.b": bg: unknown colour "Navy")", path));
    path = Write("both", R"(
[colors]
x = { fg = "Red", bg = "Navy" }
)");
    // fg is checked before bg, so only the fg error is reported.
    EXPECT_EQ(LoadError("both"),
              fmt::format(R"(theme: {}: colors."x": fg: unknown colour "Red")", path));
}

// ---- names, user files and inheritance ----

TEST_F(UserThemes, NamesThatAreNotFoundOrNotPlain) {
    struct Case {
        std::string_view name, want;
    };
    // Each failure, a malformed name included, is an `ErrNotFound`; names are case-sensitive.
    const Case cases[] = {
        {"", "theme: not found: empty name"},
        {"../x", R"(theme: not found: "../x" is not a plain theme name)"},
        {"a/b", R"(theme: not found: "a/b" is not a plain theme name)"},
        {"a\\b", R"(theme: not found: "a\\b" is not a plain theme name)"},
        {"x..y", R"(theme: not found: "x..y" is not a plain theme name)"},
        {"nosuch", R"(theme: not found: "nosuch")"},
        {"Tavrin-Classic", R"(theme: not found: "Tavrin-Classic")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto t = Load(c.name, dir);
        ASSERT_FALSE(t.has_value());
        EXPECT_EQ(t.error().text, c.want);
        EXPECT_TRUE(Is(t.error(), ErrNotFound));
    }

    // A missing parent is reported inside the child's error chain, not as a bare not-found error.
    std::string path = Write("orphan", R"(inherits = "nosuch")");
    EXPECT_EQ(LoadError("orphan"),
              fmt::format(R"(theme: {}: inherits "nosuch": theme: not found: "nosuch")", path));
}

TEST_F(UserThemes, MonochromeIsAnAliasUnlessTheUserHasOne) {
    EXPECT_EQ(MustLoad("monochrome")->Name(), "Monochrome Dark");
    EXPECT_EQ(MustLoad("monochrome")->Styles(), MustLoad("monochrome-dark")->Styles());
    EXPECT_EQ(std::ranges::count(Available(dir), "monochrome"), 0);

    // The user file is found before the alias applies, so the user's "monochrome" wins.
    Write("monochrome", R"(name = "Mine")");
    EXPECT_EQ(MustLoad("monochrome")->Name(), "Mine");
}

TEST_F(UserThemes, UserClassicReplacesTheDefaultAndEveryThemeBuiltOnIt) {
    // "marker" is set only here, so it shows in every theme that inherits classic, directly or
    // through tavrin-dark or corvane-light.
    Write("tavrin-classic", R"(
name = "My Classic"
[colors]
default = { fg = "black", bg = "white" }
marker = { fg = "red" }
)");
    ThemePtr def = Default(dir);
    EXPECT_EQ(def->Name(), "My Classic");
    EXPECT_EQ(def->Style("menu.bar"), St(P(0), P(15)));
    // The built-in files set all their keys, so the user's shows only where they are silent.
    for (std::string_view name : {"tavrin-dark", "cobalt", "darcula", "intellij-light"}) {
        EXPECT_EQ(MustLoad(name)->Style("marker").Fg, P(9)) << name;
    }
    // This theme inherits nothing, so it never sees the user's classic.
    EXPECT_NE(MustLoad("catppuccin-frappe")->Style("marker").Fg, P(9));
    // Built-in files set every key themselves, so the user's colours never override them.
    EXPECT_EQ(MustLoad("cobalt")->Style("menu.bar"), (*Load("cobalt", ""))->Style("menu.bar"));

    // A broken replacement breaks its heirs, and Default still gives something to draw with.
    std::string path = Write("tavrin-classic", "[colors\n");
    // The broken user file is reported through cobalt's chain, and `Default` then gives the bare
    // fallback theme.
    std::string err = LoadError("cobalt");
    EXPECT_TRUE(err.starts_with(fmt::format(
        R"(theme: embedded cobalt: inherits "tavrin-classic": theme: {}: invalid TOML: line 1)",
        path)))
        << err;
    def = Default(dir);
    EXPECT_EQ(def->Name(), "tavrin-classic");
    EXPECT_EQ(def->Description(), "");
    EXPECT_EQ(def->Styles(), (Theme::StyleMap{{"default", FallbackStyle}}));
}

TEST_F(UserThemes, SelfInheritanceStopsSixteenLevelsDeep) {
    std::string path = Write("loop", R"(inherits = "loop")");
    // Each of the 16 levels of recursion adds one "theme: path: inherits" pair; the 17th load, at
    // depth 16, fails the depth check.
    std::string want;
    for (int i = 0; i < 16; ++i) {
        want += fmt::format(R"(theme: {}: inherits "loop": )", path);
    }
    want += fmt::format("theme: {}: inherits: chain deeper than 16, probably a loop", path);
    EXPECT_EQ(LoadError("loop"), want);
}

TEST_F(UserThemes, SixteenAncestorsAreAllowedSeventeenAreNot) {
    // c0 inherits c1 ... c16 inherits nothing: sixteen ancestors.
    for (int i = 0; i < 16; ++i) {
        // c{i} inherits c{i+1} and sets its own key k{i}, so every level's key can be seen in c0.
        Write(fmt::format("c{}", i),
              fmt::format("inherits = \"c{}\"\n[colors]\nk{} = {{ fg = \"red\" }}\n", i + 1, i));
    }
    Write("c16", "[colors]\nk16 = { fg = \"red\" }\n");
    ThemePtr t = MustLoad("c0");
    // 17 keys, k0 to k16, and "default".
    EXPECT_EQ(t->Styles().size(), 18u);  // k0..k16 and default
    EXPECT_EQ(t->Style("k16").Fg, P(9));

    // Now c0 has seventeen ancestors and fails, while c1, counted from depth 0, has only sixteen
    // and still loads.
    Write("c16", "inherits = \"c17\"\n");
    Write("c17", "");
    EXPECT_TRUE(LoadError("c0").ends_with("inherits: chain deeper than 16, probably a loop"));
    MustLoad("c1");
}

TEST_F(UserThemes, BadFilesNameTheFileAndWhereItWentWrong) {
    struct Case {
        std::string_view name, text, want;  // want follows "theme: <path>: "
    };
    // The line numbers come from the TOML node; type errors found after parsing carry the same
    // "invalid TOML" prefix.
    const Case cases[] = {
        {"syntax", "name = \"x\"\n\n[colors\n", "invalid TOML: line 3"},
        {"type", "name = 5\n", "invalid TOML: line 1: name: expected a string, found an integer"},
        {"entry", "[colors]\n\nbutton = \"red\"\n",
         R"(invalid TOML: line 3: colors."button": expected a table, found a string)"},
        {"attr", "[colors]\n\"a.b\" = { bold = \"yes\" }\n",
         R"(invalid TOML: line 2: colors."a.b".bold: expected a boolean, found a string)"},
        {"colors", "colors = [1]\n",
         "invalid TOML: line 1: colors: expected a table, found an array"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = Write(c.name, c.text);
        std::string err = LoadError(c.name);
        EXPECT_TRUE(err.starts_with(fmt::format("theme: {}: {}", path, c.want))) << err;
    }
}

TEST_F(UserThemes, FilesAreReadAgainOnEveryLoad) {
    // Rewriting the file changes the next load; "x" falls back to default.
    Write("live", "[colors]\ndefault = { fg = \"red\" }\n");
    EXPECT_EQ(MustLoad("live")->Style("x").Fg, P(9));
    Write("live", "[colors]\ndefault = { fg = \"lime\" }\n");
    EXPECT_EQ(MustLoad("live")->Style("x").Fg, P(10));
}

TEST_F(UserThemes, AvailableListsUserFilesOnceAndSkipsDirectories) {
    // An empty user file named like a built-in still appears only once; a capital letter sorts
    // before every built-in name.
    Write("zeta", "");
    Write("cobalt", "");
    Write("Alpha", "");
    std::ofstream(dir + "/notes.txt") << "not a theme";
    std::filesystem::create_directory(dir + "/x.toml");

    // The directory x.toml is left out of the list, yet `loadNamed` still finds it through
    // `lstat`, which gives the read error for x.
    std::vector<std::string> want = Available("");
    want.insert(want.begin(), "Alpha");
    want.push_back("zeta");
    EXPECT_EQ(Available(dir), want);

    // An entry of that name still shadows the built-ins, and loading it says what is wrong.
    EXPECT_EQ(LoadError("x"), fmt::format("theme: read {}/x.toml: is a directory", dir));

    // A missing directory makes the iterator fail at once, leaving only the built-ins.
    EXPECT_EQ(Available(dir + "/missing"), Available(""));
}

}  // namespace
}  // namespace tavrin::theme
