/*
 * Checks the drawing layer on a small Canvas that renders the screen as strings: Chars gives the
 * runes row by row, and Styles gives one letter per cell for the theme style there, with _ where
 * nothing was drawn. Cases cover Rect arithmetic, Painter.Sub clipping and placement, wide and
 * combined runes, shading, and the frame, shadow, hot-key and scroll-bar helpers, most of them as
 * tables run under SCOPED_TRACE.
 */
#include "ui/draw.hpp"

#include <gtest/gtest.h>

#include "base/utf8.hpp"
#include "ui/test_theme.hpp"

namespace tavrin::ui {
namespace {

using testhelp::Canvas;
using testkit::Lines;

TEST(Rect, Operations) {
    Rect a{2, 3, 10, 5};
    // Right and Bottom are one past the last cell and Contains is half-open, so (11,7) is in and
    // (12,7) is not.
    EXPECT_EQ(a.Right(), 12);
    EXPECT_EQ(a.Bottom(), 8);
    EXPECT_TRUE(a.Contains(2, 3));
    EXPECT_TRUE(a.Contains(11, 7));
    EXPECT_FALSE(a.Contains(12, 7));
    EXPECT_FALSE(a.Contains(11, 8));
    EXPECT_TRUE((Rect{0, 0, 0, 5}).IsEmpty());
    EXPECT_TRUE((Rect{0, 0, 5, -1}).IsEmpty());

    EXPECT_EQ(a.Intersect({8, 6, 10, 10}), (Rect{8, 6, 4, 2}));
    EXPECT_EQ(a.Intersect({20, 1, 3, 3}), (Rect{20, 3, 0, 0}));  // apart: larger X and Y
    EXPECT_EQ(a.Intersect({12, 3, 3, 3}), (Rect{12, 3, 0, 0}));  // touching edges do not overlap
    EXPECT_EQ(a.Inset(1, 2), (Rect{3, 5, 8, 1}));
    EXPECT_EQ(a.Move(-2, 1), (Rect{0, 4, 10, 5}));
    // Centering halves with integer division: X = 10 + (11-4)/2 = 13 and Y = 10 + (8-3)/2 = 12; a
    // rectangle wider than its host gets X = (4-9)/2 = -2.
    EXPECT_EQ((Rect{0, 0, 4, 3}).CenteredIn({10, 10, 11, 8}), (Rect{13, 12, 4, 3}));
    EXPECT_EQ((Rect{0, 0, 9, 3}).CenteredIn({0, 0, 4, 4}), (Rect{-2, 0, 9, 3}));

    Rect outer{0, 1, 80, 23};
    // ClampInto shifts a rectangle inside: a right edge of 85 comes back to 80, giving X 70, and a
    // bottom of 26 comes back to 24, giving Y 18; a rectangle larger than outer becomes outer.
    EXPECT_EQ((Rect{75, 20, 10, 6}).ClampInto(outer), (Rect{70, 18, 10, 6}));
    EXPECT_EQ((Rect{-5, -5, 10, 6}).ClampInto(outer), (Rect{0, 1, 10, 6}));
    EXPECT_EQ((Rect{5, 5, 100, 30}).ClampInto(outer), outer);
}

TEST(Painter, SubUsesScreenRectanglesAndOnlyNarrowsTheClip) {
    Canvas c(10, 5);
    Painter outer = c.Painter().Sub({2, 1, 6, 3});
    // Partly outside the parent: only the overlap can be drawn, at the sub's own origin.
    Painter inner = outer.Sub({6, 2, 5, 5});
    // inner keeps its own origin and size; its clip is the overlap of {6,2,5,5} with outer's
    // {2,1,6,3}: columns 6-7, rows 2-3.
    EXPECT_EQ(inner.Size(), (Rect{0, 0, 5, 5}));
    EXPECT_EQ(inner.Clip(), (Rect{6, 2, 2, 2}));
    inner.Fill(inner.Size(), U'#', {});
    outer.SetCell(0, 0, U'o', {});
    outer.SetCell(-1, 0, U'x', {});  // left of the clip
    EXPECT_EQ(c.Chars(), Lines({
                             "          ",
                             "  o       ",
                             "      ##  ",
                             "      ##  ",
                             "          ",
                         }));
    EXPECT_EQ(inner.CellAt(0, 0).Rune, U'#');
    EXPECT_EQ(inner.CellAt(3, 0), platform::Cell{});  // outside the clip reads as blank

    inner.ShowCursor(1, 1);
    c.screen.Show();
    EXPECT_TRUE(c.screen.CursorVisible());
    EXPECT_EQ(c.screen.CursorX(), 7);
    EXPECT_EQ(c.screen.CursorY(), 3);

    // A sub placed wholly outside gets an empty clip: drawing through it does nothing and its
    // cursor stays hidden.
    Painter none = outer.Sub({20, 20, 4, 4});
    EXPECT_TRUE(none.Clip().IsEmpty());
    none.Clear({});
    none.Text(0, 0, "hidden", {});
    none.ShowCursor(0, 0);
    c.screen.Show();
    EXPECT_FALSE(c.screen.CursorVisible());
    EXPECT_EQ(c.Chars(0, 2, 10, 1), "      ##  ");
}

TEST(Painter, TextAndTextLimited) {
    struct Case {
        std::string_view name;
        int width;
        std::string_view drawn;
        int next;
    };
    // TextLimited fills at most width cells, ending in … when the text is longer, and returns x +
    // width; with no room it draws nothing and returns x.
    const Case cases[] = {
        {"longer than the width", 4, " abc…   ", 5},
        {"exactly the width", 6, " abcdef ", 7},
        {"no room", 0, "        ", 1},
        {"negative room", -3, "        ", 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Canvas c(8, 1);
        int next = c.Painter().TextLimited(1, 0, k.width, "abcdef", {});
        EXPECT_EQ(next, k.next);
        EXPECT_EQ(c.Chars(), k.drawn);
    }
    Canvas c(8, 1);
    // Text reports where it ended even when the clip cut it.
    EXPECT_EQ(c.Painter().Text(5, 0, "héllo", {}), 10);
    EXPECT_EQ(c.Chars(), "     hél");
}

TEST(Painter, WideCharactersTakeTwoCellsAndMarksNone) {
    struct Case {
        std::string_view name;
        int x, width;  // width < 0: Text, else TextLimited
        std::string_view text;
        std::string_view drawn;
        int next;
    };
    // next is the column after the text. 中文x takes 2+2+1 = 5 cells, e plus a combining acute takes
    // one, and a mark with nothing before it takes a cell of its own. In 4 cells 中文字 keeps only 中,
    // padded by a space, since 文 would leave no cell for the ellipsis.
    const Case cases[] = {
        {"wide", 0, -1, "中文x", "中文x   ", 5},
        {"combining", 1, -1, "e\u0301te\u0301", " e\u0301te\u0301    ", 4},
        {"a mark with nothing to join keeps a cell", 0, -1, "\u0301x", "\u0301x      ", 2},
        {"a wide one cut by the clip", 7, -1, "a中", "       a", 10},
        {"fits exactly", 0, 4, "中文", "中文    ", 4},
        {"the ellipsis after a whole wide one", 0, 4, "中文字", "中 …    ", 4},
        {"marks go with their letter", 0, 3, "e\u0301e\u0301e\u0301e\u0301", "e\u0301e\u0301…     ",
         3},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Canvas c(8, 1);
        int next = k.width < 0 ? c.Painter().Text(k.x, 0, k.text, {})
                               : c.Painter().TextLimited(k.x, 0, k.width, k.text, {});
        EXPECT_EQ(next, k.next);
        EXPECT_EQ(c.Chars(), k.drawn);
    }

    // A clip edge through a wide character: each half inside shows a space, nothing outside
    // is touched.
    Canvas c(8, 1);
    Painter p = c.Painter();
    p.Fill(p.Size(), U'.', {});
    Painter inner = p.Sub({2, 0, 4, 1});
    // 中 at inner -1 covers screen columns 1-2 and 文 at 3 covers 5-6. Their halves inside the clip
    // (2 and 5) become spaces, and the halves outside keep their dots.
    inner.SetCell(-1, 0, U'中', {});
    inner.SetCell(3, 0, U'文', {});
    EXPECT_EQ(c.Chars(), ".. .. ..");
    inner.Text(1, 0, "字", {});
    EXPECT_EQ(c.Chars(), ".. 字 ..");
}

TEST(Painter, ShadeKeepsRunesAndTakesTheStyle) {
    Canvas c(4, 1);
    Painter p = c.Painter();
    p.Text(0, 0, "abcd", c.theme.Style("window.body"));
    p.Shade({1, 0, 2, 1}, c.theme.Style("shadow"));
    EXPECT_EQ(c.Chars(), "abcd");
    // b is window.body and s is shadow: the runes stay and only the style changes.
    EXPECT_EQ(c.Styles(), "bssb");

    p.Text(0, 0, "中e\u0301", c.theme.Style("window.body"));
    p.Shade({0, 0, 4, 1}, c.theme.Style("shadow"));
    EXPECT_EQ(c.Chars(), "中e\u0301d");
}

TEST(Frame, SingleDoubleAndDegenerate) {
    Canvas c(16, 4);
    Painter p = c.Painter();
    platform::Style st = c.theme.Style("dialog.frame");
    DrawFrame(p, {0, 0, 4, 3}, FrameSingle, st);
    DrawFrame(p, {5, 0, 5, 4}, FrameDouble, st);
    DrawFrame(p, {11, 0, 2, 2}, FrameSingle, st);  // corners only
    DrawFrame(p, {14, 0, 2, 1}, FrameSingle, st);  // too low: nothing
    DrawFrame(p, {14, 1, 1, 3}, FrameSingle, st);  // too narrow: nothing
    EXPECT_EQ(c.Chars(), Lines({
                             "┌──┐ ╔═══╗ ┌┐   ",
                             "│  │ ║   ║ └┘   ",
                             "└──┘ ║   ║      ",
                             "     ╚═══╝      ",
                         }));
    // R is dialog.frame; the gaps at columns 4 and 10 and the three undrawn cells stay _.
    EXPECT_EQ(c.Styles(0, 0, 16, 1), "RRRR_RRRRR_RR___");
}

TEST(Frame, ShadowFallsRightAndBelowOnWhatLiesBeneath) {
    Canvas c(10, 5);
    Painter p = c.Painter();
    p.Fill(p.Size(), U'░', c.theme.Style("desktop"));
    Rect box{1, 0, 5, 3};
    // The shadow goes first and the box is filled over it; the desktop's ░ stays under the shadow
    // and only its style turns to s.
    DrawShadow(p, box, c.theme.Style("shadow"));
    p.Fill(box, U' ', c.theme.Style("dialog.body"));
    EXPECT_EQ(c.Chars(), Lines({
                             "░     ░░░░",
                             "░     ░░░░",
                             "░     ░░░░",
                             "░░░░░░░░░░",
                             "░░░░░░░░░░",
                         }));
    // A 2-wide strip right of the box runs from row 1 to row 3, and row 3 is shaded from column 3
    // to 7.
    EXPECT_EQ(c.Styles(), Lines({
                              "DBBBBBDDDD",
                              "DBBBBBssDD",
                              "DBBBBBssDD",
                              "DDDsssssDD",
                              "DDDDDDDDDD",
                          }));
}

TEST(HotKey, SplitHotKey) {
    struct Case {
        std::string_view label, text;
        char32_t key;
        int index;
    };
    // index counts runes of text, a trailing tilde marks nothing, only the first marker counts,
    // and É is stored lower-cased.
    const Case cases[] = {
        {"~F~ile", "File", U'f', 0},
        {"Save ~a~s", "Save as", U'a', 5},
        {"E~x~it", "Exit", U'x', 1},
        {"Exit~", "Exit", 0, -1},
        {"Plain", "Plain", 0, -1},
        {"a~~b", "ab", U'b', 1},  // a doubled tilde is no tilde, only markers
        {"~É~tat", "État", U'é', 0},
        {"~A~ and ~B~", "A and B", U'a', 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        HotKey got = SplitHotKey(k.label);
        EXPECT_EQ(got.Text, k.text);
        EXPECT_EQ(got.Key, k.key);
        EXPECT_EQ(got.Index, k.index);
        EXPECT_EQ(LabelWidth(k.label), utf8::StringWidth(k.text));
    }
    // 文 2 + 件 2 + space 1 + e 1 + combining mark 0 = 6.
    EXPECT_EQ(LabelWidth("~文~件 e\u0301"), 6);
    Canvas c(8, 1);
    EXPECT_EQ(DrawLabel(c.Painter(), 0, 0, "文~件~x", c.theme.Style("menu.item"),
                        c.theme.Style("menu.shortcut")),
              5);
    EXPECT_EQ(c.Chars(), "文件x   ");
    // The hot 件 is wide, so both of its cells take menu.shortcut (h); DrawLabel returns 2+2+1 = 5.
    EXPECT_EQ(c.Styles(), "eehhe___");
    EXPECT_EQ(PlainLabel("Ca~n~cel"), "Cancel");
    EXPECT_TRUE(MatchesHotKey("Ca~n~cel", U'N'));
    EXPECT_TRUE(MatchesHotKey("Ca~n~cel", U'n'));
    EXPECT_FALSE(MatchesHotKey("Ca~n~cel", U'c'));
    EXPECT_FALSE(MatchesHotKey("Cancel", U'c'));
}

TEST(HotKey, DrawLabelMarksTheHotLetter) {
    Canvas c(12, 1);
    int next = DrawLabel(c.Painter(), 1, 0, "Save ~a~s", c.theme.Style("menu.item"),
                         c.theme.Style("menu.shortcut"));
    EXPECT_EQ(next, 8);
    EXPECT_EQ(c.Chars(), " Save as    ");
    EXPECT_EQ(c.Styles(), "_eeeeehe____");
}

TEST(ScrollBar, ThumbPosition) {
    struct Case {
        std::string_view name;
        int height, position, span, total;
        std::string_view column;  // top to bottom
    };
    // With 6 rows the track is 4 cells and the thumb cell is position*3/(total-span): 8 gives
    // 24/16 = 1, 16 gives 3, and 90 gives 16, held at 3. When everything fits or the track is one
    // cell, the thumb stays at the top; 2 rows give arrows only, and 1 row draws nothing.
    const Case cases[] = {
        {"at the top", 6, 0, 4, 20, "▲▓░░░▼"},
        {"in the middle", 6, 8, 4, 20, "▲░▓░░▼"},
        {"at the end", 6, 16, 4, 20, "▲░░░▓▼"},
        {"past the end is held in the track", 6, 90, 4, 20, "▲░░░▓▼"},
        {"everything fits", 6, 0, 10, 3, "▲▓░░░▼"},
        {"one-cell track", 3, 15, 2, 30, "▲▓▼"},
        {"only arrows", 2, 5, 1, 10, "▲▼"},
        {"too low to draw", 1, 0, 1, 10, " "},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Canvas c(1, k.height);
        DrawVScrollBar(c.Painter(), 0, 0, k.height, k.position, k.span, k.total,
                       c.theme.Style("scrollbar"), c.theme.Style("scrollbar.thumb"));
        std::string column = c.Chars();
        std::erase(column, '\n');
        EXPECT_EQ(column, k.column);
    }
    // Line numbers of a long buffer times the track height do not overflow.
    EXPECT_EQ(thumbOffset(2'000'000'000, 10, 2'000'000'010, 50), 49);
}

TEST(ScrollBar, HorizontalWithStyles) {
    Canvas c(7, 1);
    DrawHScrollBar(c.Painter(), 0, 0, 7, 5, 10, 20, c.theme.Style("scrollbar"),
                   c.theme.Style("scrollbar.thumb"));
    // The track is 5 cells, and 5*4/(20-10) = 2 puts the thumb at column 3. x is scrollbar.thumb,
    // which is also used for the arrows, and r is the track.
    EXPECT_EQ(c.Chars(), "◄░░▓░░►");
    EXPECT_EQ(c.Styles(), "xrrxrrx");
}

}  // namespace
}  // namespace tavrin::ui
