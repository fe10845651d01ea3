// The built editor on terminals of eight colours (TERM=xterm, and TERM=screen, tmux's default),
// read back with its colours: every cell keeps a background of the theme's, and what the theme
// sets apart (a disabled menu item, the selection, the current line) stays apart.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/utf8.hpp"
#include "testkit/model_terminal.hpp"
#include "testkit/temp_dir.hpp"
#include "testkit/tmux.hpp"

namespace tavrin {
namespace {

using platform::Style;
using testkit::ShellQuote;
using testkit::Tmux;

constexpr int width = 100;
constexpr int height = 30;

// The pane as tmux holds it, colours included, replayed into a model terminal.
testkit::ModelTerminal shown(Tmux& t) {
    testkit::ModelTerminal term(width, height);
    std::string out = t.Run({"capture-pane", "-p", "-e", "-N", "-t", "t"}).value_or("");
    size_t start = 0;
    for (int y = 0; y < height && start < out.size(); ++y) {
        size_t nl = out.find('\n', start);
        std::string row = out.substr(start, nl - start);
        start = nl == std::string::npos ? out.size() : nl + 1;
        auto st = term.Feed(fmt::format("\x1b[{};1H", y + 1) + row);
        EXPECT_TRUE(st) << "row " << y << ": " << (st ? "" : st.error().text);
    }
    return term;
}

// Where `text` starts on the screen; (-1, -1) when it is not shown.
std::pair<int, int> find(const testkit::ModelTerminal& term, std::string_view text) {
    std::u32string want = utf8::ToU32(text);
    for (int y = 0; y < height; ++y) {
        std::u32string row;
        for (int x = 0; x < width; ++x) {
            row.push_back(term.At(x, y).Rune);
        }
        if (size_t x = row.find(want); x != std::u32string::npos) {
            return {static_cast<int>(x), y};
        }
    }
    return {-1, -1};
}

Style styleAt(const testkit::ModelTerminal& term, std::string_view text, int offset = 0) {
    auto [x, y] = find(term, text);
    EXPECT_GE(x, 0) << "not on the screen: " << text;
    return x < 0 ? Style{} : term.At(x + offset, y).style;
}

// Every cell in colours of the eight an xterm has, none in the terminal's own defaults.
void expectEightColoursEverywhere(const testkit::ModelTerminal& term) {
    int holes = 0;
    int beyond = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            Style s = term.At(x, y).style;
            holes += s.Fg.IsDefault() || s.Bg.IsDefault();
            beyond += s.Fg.Value >= 8 || s.Bg.Value >= 8;
        }
    }
    EXPECT_EQ(holes, 0) << "cells in the terminal's default colours";
    EXPECT_EQ(beyond, 0) << "cells in colours an 8-colour terminal lacks";
}

TEST(ColorsEndToEnd, EightColourTerminalsKeepEveryStyleVisible) {
    if (!Tmux::Available()) {
        GTEST_SKIP() << "tmux is not installed";
    }
    for (std::string term : {"xterm", "screen"}) {
        SCOPED_TRACE("TERM=" + term);
        testkit::TempDir dir;
        dir.WriteFile("main.go", "package main\n\nfunc main() {\n\tprintln(\"hi\")\n}\n");
        std::string cmd = fmt::format("TERM={} COLORTERM= {} -no-lsp main.go", term,
                                      ShellQuote(TAVRIN_EDITOR_BINARY));
        Tmux t(width, height, cmd, dir.Path());
        ASSERT_TRUE(t.WaitForText("package main")) << t.Screen();

        // The cursor on "func main() {", its first word selected.
        t.SendKeys({"Down", "Down", "S-Right", "S-Right", "S-Right", "S-Right"});
        ASSERT_TRUE(Tmux::Eventually([&] {
            testkit::ModelTerminal s = shown(t);
            auto [x, y] = find(s, "func main");
            return x >= 0 && s.At(x, y).style != s.At(x + 5, y).style;
        })) << t.Screen();
        testkit::ModelTerminal text = shown(t);
        expectEightColoursEverywhere(text);
        Style selected = styleAt(text, "func main");
        Style current = styleAt(text, "func main", 5);  // "main", not selected
        Style other = styleAt(text, "package main", 8);
        EXPECT_NE(selected.Bg, current.Bg) << "the selection on the current line";
        EXPECT_NE(current.Bg, other.Bg) << "the current line";
        for (Style s : {selected, current, other}) {
            EXPECT_NE(s.Fg, s.Bg);
        }

        // No project settings yet: their menu item is disabled, beside an enabled one.
        t.SendKeys({"M-o"});
        ASSERT_TRUE(t.WaitForText("Project settings")) << t.Screen();
        testkit::ModelTerminal menu = shown(t);
        expectEightColoursEverywhere(menu);
        Style disabled = styleAt(menu, "Project settings", 2);
        Style enabled = styleAt(menu, "Line numbers", 2);
        EXPECT_NE(disabled, enabled) << "a disabled item looks like an enabled one";
        EXPECT_EQ(disabled.Bg, enabled.Bg);
        EXPECT_NE(disabled.Fg, disabled.Bg);
    }
}

}  // namespace
}  // namespace tavrin
