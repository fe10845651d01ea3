#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "editor/test_support.hpp"
#include "golang/highlight.hpp"
#include "ui/draw.hpp"

namespace tavrin::editor {
namespace {

using testhelp::Fixture;
using testkit::Lines;

TEST(Draw, GutterMarksTextCurrentLineSelectionAndScrollBars) {
    Fixture f("a\xff\x01\n\tx\nhello\nw\nend", 12, 6);
    f.view->SetMarks({{0, MarkError}, {3, MarkWarning}, {4, MarkNone}});
    f.buf.SetCursor({2, 2});
    f.buf.SetCursorKeepingSelection({4, 0});

    // The invalid byte shows as U+FFFD (the control character is the screen writer's to make
    // safe); the tab as spaces to column 8;
    // the selected line breaks of lines 3 and 4 as one selected cell each, none on line 5.
    EXPECT_EQ(f.Chars(), Lines({
                             "1×a�\x01      ▲",
                             "2         x▓",
                             "3 hello    ░",
                             "4!w        ░",
                             "5 end      ▼",
                             "◄▓░░░░░░░░░►",
                         }));
    EXPECT_EQ(f.Styles(), Lines({
                              "nEtttttttttx",
                              "nttttttttttx",
                              "ntttSSSStttr",
                              "nWSStttttttr",
                              "nt#ccccccccx",
                              "xxrrrrrrrrrx",
                          }));
    EXPECT_TRUE(f.screen.CursorVisible());
    EXPECT_EQ(f.screen.CursorX(), 2);
    EXPECT_EQ(f.screen.CursorY(), 4);
}

TEST(Draw, GutterFollowsTheLineCountAndLineNumbersCanBeOff) {
    struct Case {
        const char* name;
        int lines;
        bool numbers;
        std::string row0;
    };
    const Case cases[] = {
        {"nine lines: one digit and the mark column", 9, true, "1×a    "},
        {"ten lines: two digits", 10, true, " 1×a   "},
        {"no line numbers: no gutter and no marks", 10, false, "a      "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = "a";
        for (int i = 1; i < c.lines; ++i) {
            text += "\nb";
        }
        Fixture f(text, 8, 4);
        f.view->SetLineNumbers(c.numbers);
        f.view->SetMarks({{0, MarkError}});
        f.view->SetFocused(false);
        f.Draw();
        EXPECT_EQ(f.screen.Row(0).substr(0, c.row0.size()), c.row0);
    }
}

TEST(Draw, LongLineScrollsLeftToKeepTheCursorInSight) {
    std::string line;
    for (int i = 0; i < 200; ++i) {
        line.push_back(static_cast<char>('a' + i % 26));
    }
    // One line: a gutter of 2 and the scroll bar leave a text area 80 wide.
    Fixture f(line, 83, 3);
    f.Draw();
    EXPECT_EQ(f.view->LeftColumn(), 0);
    EXPECT_EQ(f.screen.CellAt(1, 2).Rune, ui::scrollThumbRune);

    f.buf.SetCursor({0, 150});
    f.Draw();
    EXPECT_EQ(f.view->LeftColumn(), 71);
    EXPECT_EQ(f.screen.Row(0).substr(2, 80), line.substr(71, 80));
    EXPECT_EQ(f.screen.CursorX(), 2 + 150 - 71);
    int thumb = 1 + ui::thumbOffset(71, 80, 200, 81);
    EXPECT_GT(thumb, 1);
    EXPECT_EQ(f.screen.CellAt(thumb, 2).Rune, ui::scrollThumbRune);

    f.buf.SetCursor({0, 3});
    f.Draw();
    EXPECT_EQ(f.view->LeftColumn(), 3);
}

TEST(Draw, ScrollingStopsWhereTheCursorWouldLeaveTheView) {
    std::string text = "0";
    for (int i = 1; i < 30; ++i) {
        text += "\n" + std::to_string(i);
    }
    Fixture f(text, 10, 6);  // five text rows
    f.buf.SetCursor({12, 0});
    f.Draw();
    EXPECT_EQ(f.view->TopLine(), 8);  // the cursor's line is the last row

    f.view->ScrollBy(-3);
    f.Draw();
    EXPECT_EQ(f.view->TopLine(), 8);
    f.view->ScrollBy(3);
    f.Draw();
    EXPECT_EQ(f.view->TopLine(), 11);
    f.view->ScrollTo(1000);
    EXPECT_EQ(f.view->TopLine(), 29);
    f.Draw();
    EXPECT_EQ(f.view->TopLine(), 12);
    EXPECT_EQ(f.screen.Row(0).substr(0, 5), "13 12");
}

TEST(Draw, TabsAndTheCursorAfterThem) {
    Fixture f("\tx", 14, 3);
    f.buf.SetCursor({0, 1});
    EXPECT_EQ(f.Chars(), Lines({
                             "1         x  ▲",
                             "             ▼",
                             "◄▓░░░░░░░░░░░►",
                         }));
    EXPECT_EQ(f.view->CursorStatus(), "1:2");
    EXPECT_EQ(f.view->CursorScreenPosition(), (ScreenCell{2 + 8, 0}));
    EXPECT_EQ(f.screen.CursorX(), 10);
    EXPECT_EQ(f.screen.StyleAt(10, 0), f.theme.Style("editor.cursor"));
}

TEST(Draw, WideAndCombiningCharactersTakeTheCellsATerminalGivesThem) {
    // Runes: / / space 中 文 space e U+0301 ! — ten cells.
    Fixture f("// 中文 e\u0301!\nx😀y", 14, 4);
    f.buf.SetCursor({0, 8});
    EXPECT_EQ(f.Chars(), Lines({
                             "1 // 中文 e\u0301! ▲",
                             "2 x😀y       ▓",
                             "             ▼",
                             "◄▓░░░░░░░░░░░►",
                         }));
    EXPECT_EQ(f.screen.CursorX(), 2 + 9);
    EXPECT_EQ(f.screen.StyleAt(11, 0), f.theme.Style("editor.cursor"));

    // On a wide character the cursor covers it whole.
    f.buf.SetCursor({0, 3});
    f.Draw();
    EXPECT_EQ(f.screen.CursorX(), 2 + 3);
    EXPECT_EQ(f.screen.Row(0), "1 // 中文 e\u0301! ▲");
    EXPECT_EQ(f.screen.StyleAt(5, 0), f.theme.Style("editor.cursor"));
    EXPECT_EQ(f.view->CursorStatus(), "1:4");
}

TEST(Draw, AWideCharacterCutByTheEdgeOrTheScrollShowsAsBlanks) {
    // Ten wide characters and an a: 21 cells in a text area of 11.
    Fixture f("中文中文中文中文中文a", 14, 3);
    f.buf.SetCursor({0, 0});
    f.Draw();
    EXPECT_EQ(f.screen.Row(0), "1 中文中文中 ▲");  // the sixth would cross the scroll bar

    f.buf.SetCursor({0, 11});
    f.Draw();
    EXPECT_EQ(f.view->LeftColumn(), 11);
    EXPECT_EQ(f.screen.Row(0), "1  中文中文a ▲");  // the sixth's right half is at column 11
    EXPECT_EQ(f.screen.CursorX(), 2 + 21 - 11);

    // The character under the cursor comes into view whole, never half.
    f.buf.SetCursor({0, 5});
    f.Draw();
    EXPECT_EQ(f.view->LeftColumn(), 10);
    EXPECT_EQ(f.screen.Row(0).substr(0, 5), "1 文");
    f.buf.SetCursor({0, 10});
    f.Draw();
    EXPECT_EQ(f.view->LeftColumn(), 10);
    EXPECT_EQ(f.screen.Row(0), "1 文中文中文a▲");
}

TEST(Draw, UnfocusedViewShowsNoCursor) {
    Fixture f("abc\ndef", 10, 4);
    f.buf.SetCursor({1, 1});
    f.view->SetFocused(false);
    EXPECT_EQ(f.Styles(), Lines({
                              "nttttttttx",
                              "ntcccccccx",
                              "tttttttttx",
                              "xxrrrrrrrx",
                          }));
    EXPECT_FALSE(f.screen.CursorVisible());
}

TEST(Draw, SyntaxColoursKeepTheirForegroundOnTheCurrentLineBand) {
    golang::Register();
    Fixture f("package main\n\nfunc f() {}", 16, 5, "main.go");
    ASSERT_EQ(f.view->Language().Name(), "go");
    f.buf.SetCursor({2, 11});
    std::string styles = f.Styles();
    std::string row0 = styles.substr(0, 16);
    std::string row2 = styles.substr(2 * 17, 16);
    EXPECT_EQ(row0.substr(2, 8), "kkkkkkkt");  // "package " on a plain line
    EXPECT_EQ(row2.substr(2, 5), "KKKKc");     // "func " on the current line
}

// A line of a hundred kilobytes shown at its end is laid out and coloured from places
// remembered along it; after edits at its end, in its middle and at its start (which move every
// column after them) it must show what a fresh view of the same text shows.
TEST(Draw, ALongLineAtItsEndShowsAsAFreshViewAfterEdits) {
    golang::Register();
    std::string line = "var t = []any{";
    while (line.size() < 100000) {
        line += "f(1), \"s/*\", '中', `raw`,\tx /* c */, ";
    }
    std::string text = "package main\n" + line + "}\n";
    Fixture f(text, 40, 5, "main.go");
    auto atEnd = [&] { f.buf.SetCursor({1, f.buf.LineLen(1)}); };
    const std::vector<std::function<void()>> steps = {
        [&] { atEnd(); },
        [&] { f.Type(U"中\tz"); },
        [&] {
            f.buf.SetCursor({1, f.buf.LineLen(1) / 2});
            f.Type(U"\"q");  // a string opened mid-line runs on to the end
            atEnd();
        },
        [&] {
            f.buf.SetCursor({1, 5});
            f.Type(U"\t世");
            atEnd();
        },
        [&] { f.Type(U"/*"); },
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        steps[i]();
        std::string chars = f.Chars();
        std::string styles = f.Styles();
        Fixture fresh(f.buf.Text(), 40, 5, "main.go");
        fresh.buf.SetCursor(f.buf.Cursor());
        EXPECT_EQ(fresh.Chars(), chars) << "step " << i;
        EXPECT_EQ(fresh.Styles(), styles) << "step " << i;
        EXPECT_NE(chars.find("x /* c */"), std::string::npos) << chars;  // the line's end
    }
}

TEST(Highlight, FollowsEditsThroughTheViewAndOutsideIt) {
    golang::Register();
    std::string text = "package main\n\n";
    for (int i = 0; i < 60; ++i) {
        text += "var v" + std::to_string(i) + " = \"s\" // c\n";
    }
    Fixture f(text, 30, 12, "main.go");
    f.buf.SetCursor({30, 0});
    f.Draw();

    // Each step changes the text somehow; afterwards the view must colour exactly as a fresh
    // view of the same text does.
    const std::vector<std::function<void()>> steps = {
        [&] { f.Type(U"/*"); },   // opens a comment
        [&] { f.view->Undo(); },  // and closes it again
        [&] { f.view->Redo(); },
        [&] {
            f.buf.SetCursor({10, 0});
            f.Type(U"x := `");
        },  // above the view
        [&] {
            f.Key(platform::Key::Enter);
            f.Type(U"`raw");
        },
        [&] {
            f.buf.ReplaceRange({2, 0}, {5, 0}, "x := `\n\n");
        },  // by the application
        [&] {
            f.view->SelectAll();
            f.view->Cut();
            f.view->Paste();
        },
        [&] {
            f.buf.SetCursor({31, 0});
            f.view->DeleteLine();
        },
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        steps[i]();
        f.buf.SetCursor({31, 0});
        f.view->ScrollTo(25);
        std::string got = f.Styles();

        Fixture fresh(f.buf.Text(), 30, 12, "main.go");
        fresh.buf.SetCursor({31, 0});
        fresh.view->ScrollTo(25);
        EXPECT_EQ(got, fresh.Styles());
    }
}

}  // namespace
}  // namespace tavrin::editor
