#include "theme/reduce.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "platform/output_writer.hpp"
#include "testkit/model_terminal.hpp"

namespace tavrin::platform {
void PrintTo(const Style& s, std::ostream* os);  // theme_test.cpp
}

namespace tavrin::theme {
namespace {

using platform::ColorMode;
using platform::Style;

// Styles a user must be able to tell from the style drawn beside them.
struct Pair {
    std::string_view what, key, beside;
};
// clang-format off
constexpr Pair pairs[] = {
    {"selection",                  "editor.selection",    "editor.text"},
    {"selection on current line",  "editor.selection",    "editor.currentline"},
    {"current line",               "editor.currentline",  "editor.text"},
    {"cursor on current line",     "editor.cursor",       "editor.currentline"},
    {"disabled menu item",         "menu.disabled",       "menu.item"},
    {"highlighted menu item",      "menu.selected",       "menu.item"},
    {"hot letter of a menu item",  "menu.shortcut",       "menu.item"},
    {"active window frame",        "window.frame.active", "window.frame.inactive"},
    {"active window title",        "window.title.active", "window.title.inactive"},
    {"focused button",             "button.focused",      "button"},
    {"focused input line",         "input.focused",       "input"},
    {"focused check box",          "checkbox.focused",    "checkbox"},
    {"selected list row",          "list.selected",       "list"},
    {"list row without focus",     "list.unfocused",      "list"},
    {"selected tree row",          "tree.selected",       "tree.text"},
    {"tree row without focus",     "tree.unfocused",      "tree.text"},
    {"directory in the tree",      "tree.directory",      "tree.text"},
    {"selected completion",        "completion.selected", "completion.item"},
    {"key of a status item",       "statusbar.key",       "statusbar"},
    {"scroll-bar thumb",           "scrollbar.thumb",     "scrollbar"},
};
// clang-format on

std::string modeName(ColorMode m) {
    switch (m) {
        case ColorMode::Ansi8: return "8 colours";
        case ColorMode::Ansi16: return "16 colours";
        case ColorMode::Palette256: return "256 colours";
        default: return "other";
    }
}

// Every built-in theme drawn through the output writer of an 8-, 16- and 256-colour terminal and
// replayed in a model of that terminal: each pair side by side, then every style key alone.
// What the terminal ends up showing must keep apart what the theme keeps apart, and never fall
// back to the terminal's default colours where the theme names one.
TEST(ReduceColors, EveryBuiltInThemeStaysDistinctOnSmallPalettes) {
    for (const std::string& name : Available("")) {
        auto loaded = Load(name, "");
        ASSERT_TRUE(loaded) << name;
        const Theme& full = **loaded;
        for (ColorMode mode : {ColorMode::Ansi8, ColorMode::Ansi16, ColorMode::Palette256}) {
            SCOPED_TRACE(fmt::format("{} at {}", name, modeName(mode)));
            ThemePtr reduced = ReduceColors(*loaded, mode);
            EXPECT_EQ(reduced->Name(), full.Name());

            const int rows = static_cast<int>(std::max(std::size(pairs), AllKeys().size()));
            platform::CellBuffer frame(3, rows);
            for (size_t i = 0; i < std::size(pairs); ++i) {
                frame.Set(0, static_cast<int>(i), U'x', reduced->Style(pairs[i].key));
                frame.Set(1, static_cast<int>(i), U'x', reduced->Style(pairs[i].beside));
            }
            for (size_t i = 0; i < AllKeys().size(); ++i) {
                frame.Set(2, static_cast<int>(i), U'x', reduced->Style(AllKeys()[i]));
            }
            platform::OutputWriter writer(mode);
            std::string bytes;
            writer.Render(frame, {}, bytes);
            testkit::ModelTerminal term(3, rows);
            ASSERT_TRUE(term.Feed(bytes)) << term.Feed(bytes).error().text;

            for (size_t i = 0; i < std::size(pairs); ++i) {
                const Pair& p = pairs[i];
                Style want = full.Style(p.key);
                Style wantBeside = full.Style(p.beside);
                if (want == wantBeside) {
                    continue;  // the theme draws them alike
                }
                Style got = term.At(0, static_cast<int>(i)).style;
                Style gotBeside = term.At(1, static_cast<int>(i)).style;
                if (want.Bg != wantBeside.Bg) {
                    EXPECT_NE(got.Bg, gotBeside.Bg) << p.what << ": the background is lost";
                } else {
                    EXPECT_NE(got, gotBeside) << p.what << ": looks like " << p.beside;
                }
            }
            for (size_t i = 0; i < AllKeys().size(); ++i) {
                std::string_view key = AllKeys()[i];
                Style want = full.Style(key);
                Style got = term.At(2, static_cast<int>(i)).style;
                if (want.Fg != want.Bg) {
                    EXPECT_NE(got.Fg, got.Bg) << key << ": text the colour of its background";
                }
                EXPECT_EQ(got.Bg.IsDefault(), want.Bg.IsDefault()) << key;
                EXPECT_EQ(got.Fg.IsDefault(), want.Fg.IsDefault()) << key;
                EXPECT_EQ(got.Attrs, want.Attrs) << key;
            }
        }
    }
}

// A theme already within the terminal's colours is left as it is, and true colour changes
// nothing at all.
TEST(ReduceColors, LeavesWhatTheTerminalCanShow) {
    auto classic = Load("tavrin-classic", "");
    ASSERT_TRUE(classic);
    EXPECT_EQ(ReduceColors(*classic, ColorMode::TrueColor), *classic);
    ThemePtr at16 = ReduceColors(*classic, ColorMode::Ansi16);
    for (std::string_view key : {"menu.item", "menu.disabled", "editor.selection", "button"}) {
        EXPECT_EQ(at16->Style(key), (*classic)->Style(key)) << key;
    }
    // Classic's navy-ish current line is RGB; a 16-colour terminal shows it as black, which
    // still differs from the navy text background.
    EXPECT_EQ(at16->Style("editor.currentline").Bg, platform::Color::Palette(0));
}

}  // namespace
}  // namespace tavrin::theme
