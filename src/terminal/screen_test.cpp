/*
 * Tests of Screen that drive it only through its public calls and check the visible rows,
 * scroll-back, cursor, pending-wrap flag and cell styles. Rows are compared as text from the
 * testhelp helpers, which drop trailing blanks, so an expected row lists only what was written and
 * "" means a blank row. Most tests are tables of cases; each case builds a new Screen and fills it
 * the same way, so no case sees another's state. Put and FillNumbered are the shared ways of
 * writing text.
 */
#include "terminal/screen.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "terminal/test_support.hpp"

namespace tavrin::terminal {
namespace {

using platform::Color;
using platform::Style;
using testhelp::Padded;
using testhelp::Rows;
using testhelp::RowText;
using testhelp::ScrollbackRows;

void Put(Screen& s, std::string_view text) {
    for (char c : text) {
        // The cast goes through unsigned char so that a byte above 0x7F becomes a code point from
        // 0x80 to 0xFF, not a negative char widened to a huge char32_t.
        s.WriteRune(static_cast<unsigned char>(c));
    }
}

// Rows "r0", "r1", ... written one per screen row, the cursor left on the last row.
void FillNumbered(Screen& s) {
    for (int r = 0; r < s.Height(); ++r) {
        // Each row is reached with MoveTo rather than a line feed, so filling never scrolls and
        // the scroll-back stays empty.
        s.MoveTo(r, 0);
        Put(s, "r" + std::to_string(r));
    }
}

// Writing exactly as many characters as the row is wide leaves the cursor on column 4 with a wrap
// pending, not on the next row.
TEST(ScreenWrap, LastColumnWaitsForTheNextCharacter) {
    Screen s(5, 3);
    Put(s, "abcde");
    EXPECT_EQ(s.Cursor(), (Cursor{0, 4}));
    EXPECT_TRUE(s.WrapPending());

    // The copy checks that a carriage return clears the pending wrap: "X" overwrites column 0 of
    // row 0 instead of starting row 1.
    Screen cr = s;
    cr.CarriageReturn();
    Put(cr, "X");
    EXPECT_EQ(Rows(cr), Padded({"Xbcde"}, 3));

    // The next printable character does wrap: "f" goes to row 1, column 0, and the cursor then
    // sits on column 1.
    Put(s, "f");
    EXPECT_EQ(Rows(s), Padded({"abcde", "f"}, 3));
    EXPECT_EQ(s.Cursor(), (Cursor{1, 1}));

    // Wrapping on the bottom row scrolls.
    Screen bottom(3, 2);
    // On a 3x2 screen "abc" fills row 0 and "def" fills row 1; "g" then wraps past the bottom,
    // which scrolls "abc" into the scroll-back.
    Put(bottom, "abcdefg");
    EXPECT_EQ(Rows(bottom), (std::vector<std::string>{"def", "g"}));
    EXPECT_EQ(ScrollbackRows(bottom), (std::vector<std::string>{"abc"}));
}

TEST(ScreenWrap, WithAutoWrapOffTheLastColumnIsOverwritten) {
    // Both write paths must behave the same. With auto-wrap off, every character after "abcd"
    // lands on column 4, so the last one written, 'j', is what remains there.
    for (bool fast : {false, true}) {
        SCOPED_TRACE(fast ? "WriteASCII" : "WriteRune");
        Screen s(5, 2);
        s.SetAutoWrap(false);
        if (fast) {
            s.WriteASCII("abcdefgh");
            s.WriteASCII("ij");
        } else {
            Put(s, "abcdefghij");
        }
        EXPECT_EQ(Rows(s), Padded({"abcdj"}, 2));
        EXPECT_EQ(s.Cursor(), (Cursor{0, 4}));
    }
}

TEST(ScreenWrap, WriteASCIIMatchesWriteRune) {
    // The fast path must agree with the character path across row ends and scrolling.
    std::string text(37, 'x');
    for (size_t i = 0; i < text.size(); ++i) {
        text[i] = static_cast<char>('a' + i % 26);
    }
    for (int start : {0, 3, 6}) {
        Screen slow(7, 3), fast(7, 3);
        slow.MoveTo(0, start);
        fast.MoveTo(0, start);
        Put(slow, text);
        // Splitting at byte 5 makes one WriteASCII call stop in the middle of a row and the next
        // one resume there.
        fast.WriteASCII(text.substr(0, 5));
        fast.WriteASCII(text.substr(5));
        EXPECT_EQ(Rows(fast), Rows(slow));
        EXPECT_EQ(ScrollbackRows(fast), ScrollbackRows(slow));
        EXPECT_EQ(fast.Cursor(), slow.Cursor());
        EXPECT_EQ(fast.WrapPending(), slow.WrapPending());
    }
}

TEST(ScreenCursor, MovesClampAndTabStopsAtTheEdge) {
    Screen s(20, 5);
    // MoveTo clamps each coordinate on its own: row -3 becomes 0 and column 99 becomes 19.
    s.MoveTo(-3, 99);
    EXPECT_EQ(s.Cursor(), (Cursor{0, 19}));
    s.MoveBy(1 << 30, -(1 << 30));
    EXPECT_EQ(s.Cursor(), (Cursor{4, 0}));
    // Adding 2147483647 to row 4 would overflow an int if summed before clamping; the cursor must
    // land on the corner (4, 19).
    s.MoveBy(2147483647, 2147483647);  // must not overflow
    EXPECT_EQ(s.Cursor(), (Cursor{4, 19}));
    s.CarriageReturn();
    // Backspace on column 0 stays on column 0.
    s.Backspace();
    EXPECT_EQ(s.Cursor(), (Cursor{4, 0}));
    // Tab stops fall every TabWidth (8) columns: 0 to 8 to 16. The next stop, 24, lies beyond the
    // 20 columns, so the third tab stops on the last column, 19.
    s.Tab();
    EXPECT_EQ(s.Cursor().Col, 8);
    s.Tab();
    EXPECT_EQ(s.Cursor().Col, 16);
    s.Tab();
    EXPECT_EQ(s.Cursor().Col, 19);
}

// The cursor is saved at (4, 9) in red. After shrinking to 6x3 it is restored clamped to (2, 5),
// and the saved style comes back with it.
TEST(ScreenCursor, SaveAndRestoreKeepStyleAndClamp) {
    Screen s(10, 5);
    Style red = Style{}.Foreground(Color::Palette(1));
    s.SetStyle(red);
    s.MoveTo(4, 9);
    s.SaveCursor();
    s.SetStyle({});
    s.Resize(6, 3);
    s.RestoreCursor();
    EXPECT_EQ(s.Cursor(), (Cursor{2, 5}));
    EXPECT_EQ(s.Style(), red);
}

// On a 12-row screen with region rows 5..10, row 11 lies below the region. A line feed on the
// screen's last row outside the region neither moves the cursor nor scrolls.
TEST(ScreenScroll, LineFeedBelowTheRegionDoesNotScroll) {
    Screen s(10, 12);
    FillNumbered(s);
    s.SetScrollRegion(5, 10);
    s.MoveTo(11, 0);
    s.LineFeed();
    EXPECT_EQ(s.Cursor(), (Cursor{11, 0}));
    EXPECT_EQ(Rows(s)[5], "r5");
    EXPECT_EQ(s.ScrollbackLen(), 0);

    // On the region's bottom row it scrolls only the region.
    s.MoveTo(10, 0);
    // On the region's bottom row (10), "r5" leaves the region and is discarded, because the region
    // does not start at row 0. Rows 6..10 move up, row 10 is blank, and "r11" is untouched.
    s.LineFeed();
    EXPECT_EQ(Rows(s), (std::vector<std::string>{"r0", "r1", "r2", "r3", "r4", "r6", "r7", "r8",
                                                 "r9", "r10", "", "r11"}));
    // And a reverse line feed on its top row scrolls it back down.
    s.MoveTo(5, 0);
    s.ReverseLineFeed();
    EXPECT_EQ(Rows(s)[5], "");
    EXPECT_EQ(Rows(s)[6], "r6");
    EXPECT_EQ(Rows(s)[10], "r10");
}

// With the region 0..2, "r0" and "r1" enter the scroll-back, "r2" moves to row 0 and rows 1 and 2
// are blank, while "r3" and "r4" below the region stay. With the region 1..4, "r1" and "r2" are
// discarded.
TEST(ScreenScroll, OnlyARegionAtTheTopFeedsTheScrollback) {
    struct Case {
        std::string_view name;
        int top, bottom;
        std::vector<std::string> scrollback;
        std::vector<std::string> rows;
    };
    // clang-format off
    const Case cases[] = {
        {"whole screen", 0, 4, {"r0", "r1"}, {"r2", "r3", "r4", "", ""}},
        {"top at row 0", 0, 2, {"r0", "r1"}, {"r2", "", "", "r3", "r4"}},
        {"top at row 1", 1, 4, {}, {"r0", "r3", "r4", "", ""}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Screen s(4, 5);
        FillNumbered(s);
        s.SetScrollRegion(c.top, c.bottom);
        s.ScrollUp(2);
        EXPECT_EQ(ScrollbackRows(s), c.scrollback);
        EXPECT_EQ(Rows(s), c.rows);
    }
}

// ScrollDown(99) is limited to the region's three rows, so rows 1..3 become blank and rows 0 and 4
// keep their text.
TEST(ScreenScroll, CountsAreLimitedToTheRegion) {
    Screen s(4, 5);
    FillNumbered(s);
    s.SetScrollRegion(1, 3);
    s.ScrollDown(99);
    EXPECT_EQ(Rows(s), (std::vector<std::string>{"r0", "", "", "", "r4"}));
    // Counts of -1 and 0 must leave row 4, which is outside the region, as it was.
    s.ScrollUp(-1);
    s.ScrollUp(0);
    EXPECT_EQ(Rows(s)[4], "r4");
}

TEST(ScreenScroll, ScrollbackKeepsTheNewestRowsInOrder) {
    Screen s(6, 2);
    // Each pass scrolls the bottom row up: the first two passes push out the two blank starting
    // rows, and pass k pushes out the number written in pass k-2. In all, "0" to "2000" leave the
    // screen after the blanks, and the limit keeps the newest 2000, "1" to "2000".
    for (int i = 0; i < DefaultScrollback + 1 + 2; ++i) {
        s.MoveTo(1, 0);
        s.LineFeed();
        Put(s, std::to_string(i));
    }
    // 2003 rows left the screen (two blank ones first); only the newest 2000 remain.
    ASSERT_EQ(s.ScrollbackLen(), DefaultScrollback);
    EXPECT_EQ(RowText(s.ScrollbackLine(0)), "1");
    EXPECT_EQ(RowText(s.ScrollbackLine(1)), "2");
    EXPECT_EQ(RowText(s.ScrollbackLine(DefaultScrollback - 1)), "2000");
    EXPECT_EQ(Rows(s), (std::vector<std::string>{"2001", "2002"}));

    // Lowering the limit keeps the newest rows: 3 leaves "1998" to "2000".
    s.SetMaxScrollback(3);
    EXPECT_EQ(ScrollbackRows(s), (std::vector<std::string>{"1998", "1999", "2000"}));
    // With a limit of 0, a row that scrolls off is not kept at all.
    s.SetMaxScrollback(0);
    s.LineFeed();
    EXPECT_EQ(s.ScrollbackLen(), 0);
}

// The cursor sits at (1, 3). The counts include the cursor's cell: "display to end" blanks columns
// 3..6 of row 1 (4 cells) and all 7 cells of row 2, 11 in all; "display to start" blanks row 0 (7)
// and columns 0..3 of row 1 (4). EraseChars(99) blanks only the 4 cells up to the row's end.
TEST(ScreenErase, BlanksTakeTheCurrentStyle) {
    Style blue = Style{}.Background(Color::Palette(4));
    struct Case {
        std::string_view name;
        void (*op)(Screen&);
        std::vector<std::string> rows;
        int styledCells;  // cells of the current style afterwards
    };
    // clang-format off
    const Case cases[] = {
        {"display to end", [](Screen& s) { s.EraseDisplay(EraseToEnd); }, {"abcdefg", "abc", ""},
         4 + 7},
        {"display to start", [](Screen& s) { s.EraseDisplay(EraseToStart); },
         {"", "    efg", "abcdefg"}, 7 + 4},
        {"display all", [](Screen& s) { s.EraseDisplay(EraseAll); }, {"", "", ""}, 21},
        {"line to end", [](Screen& s) { s.EraseLine(EraseToEnd); }, {"abcdefg", "abc", "abcdefg"},
         4},
        {"line to start", [](Screen& s) { s.EraseLine(EraseToStart); },
         {"abcdefg", "    efg", "abcdefg"}, 4},
        {"line all", [](Screen& s) { s.EraseLine(EraseAll); }, {"abcdefg", "", "abcdefg"}, 7},
        {"chars", [](Screen& s) { s.EraseChars(2); }, {"abcdefg", "abc  fg", "abcdefg"}, 2},
        {"chars past the end", [](Screen& s) { s.EraseChars(99); },
         {"abcdefg", "abc", "abcdefg"}, 4},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Screen s(7, 3);
        for (int r = 0; r < 3; ++r) {
            s.MoveTo(r, 0);
            Put(s, "abcdefg");
        }
        s.MoveTo(1, 3);
        s.SetStyle(blue);
        c.op(s);
        EXPECT_EQ(Rows(s), c.rows);
        EXPECT_EQ(s.Cursor(), (Cursor{1, 3}));
        int styled = 0;
        for (int r = 0; r < 3; ++r) {
            for (const Cell& cell : s.Line(r)) {
                styled += cell.style == blue ? 1 : 0;
            }
        }
        EXPECT_EQ(styled, c.styledCells);
    }
}

// Examples: inserting 2 at (2, 1) turns "r2" into "r  2". Inserting a line at row 2 pushes "r4"
// off the region's bottom and loses it, while "r5" below the region stays. Deleting 7 lines at row
// 3 blanks only rows 3 and 4, the rest of the region.
TEST(ScreenEdit, InsertAndDeleteCharsAndLines) {
    struct Case {
        std::string_view name;
        Cursor at;
        void (*op)(Screen&);
        std::vector<std::string> rows;
    };
    // Rows "r0".."r5" of width 6 with the scroll region on rows 1..4. None of these moves the
    // cursor or touches the scroll-back.
    // clang-format off
    const Case cases[] = {
        {"insert chars", {2, 1}, [](Screen& s) { s.InsertChars(2); },
         {"r0", "r1", "r  2", "r3", "r4", "r5"}},
        {"delete chars", {2, 1}, [](Screen& s) { s.DeleteChars(1); },
         {"r0", "r1", "r", "r3", "r4", "r5"}},
        {"delete chars, n below 1 counts as 1", {2, 0}, [](Screen& s) { s.DeleteChars(-4); },
         {"r0", "r1", "2", "r3", "r4", "r5"}},
        {"insert lines", {2, 1}, [](Screen& s) { s.InsertLines(1); },
         {"r0", "r1", "", "r2", "r3", "r5"}},
        {"insert lines past the region", {2, 1}, [](Screen& s) { s.InsertLines(9); },
         {"r0", "r1", "", "", "", "r5"}},
        {"delete lines", {2, 1}, [](Screen& s) { s.DeleteLines(1); },
         {"r0", "r1", "r3", "r4", "", "r5"}},
        {"delete lines past the region", {3, 0}, [](Screen& s) { s.DeleteLines(7); },
         {"r0", "r1", "r2", "", "", "r5"}},
        {"lines outside the region", {5, 0}, [](Screen& s) {
             // Row 5 lies below the region 1..4, so both calls leave every row as it was.
             s.DeleteLines(1);
             s.InsertLines(1);
         },
         {"r0", "r1", "r2", "r3", "r4", "r5"}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Screen s(6, 6);
        FillNumbered(s);
        s.SetScrollRegion(1, 4);
        s.MoveTo(c.at.Row, c.at.Col);
        c.op(s);
        EXPECT_EQ(Rows(s), c.rows);
        EXPECT_EQ(s.Cursor(), c.at);
        EXPECT_EQ(s.ScrollbackLen(), 0);
    }
}

// After "abcdefg", column 5 has only 2 cells to the row's end. Inserting 5 there blanks those 2
// cells and pushes nothing past the edge, leaving "abcde".
TEST(ScreenEdit, InsertingNearTheEdgeBlanksTheRestOfTheRow) {
    Screen s(7, 1);
    Put(s, "abcdefg");
    s.MoveTo(0, 5);
    s.InsertChars(5);
    EXPECT_EQ(RowText(s.Line(0)), "abcde");
    s.MoveTo(0, 1);
    // Deleting 99 characters from column 1 blanks the rest of the row.
    s.DeleteChars(99);
    EXPECT_EQ(RowText(s.Line(0)), "a");
}

// Each case starts with the cursor at (7, 7) on a 10-row screen. An accepted region homes the
// cursor to (0, 0). A bottom equal to or above the top extends the region to row 9. A top on or
// beyond row 9 gives the full screen and leaves the cursor where it was.
TEST(ScreenRegion, SetScrollRegionRules) {
    struct Case {
        std::string_view name;
        int top, bottom;
        int wantTop, wantBottom;
        bool homes;
    };
    // clang-format off
    const Case cases[] = {
        {"ordinary", 2, 5, 2, 5, true},
        {"equal rows extend to the last", 3, 3, 3, 9, true},
        {"bottom above top extends to the last", 5, 2, 5, 9, true},
        {"clamped", -4, 40, 0, 9, true},
        {"top on the last row", 9, 9, 0, 9, false},
        {"top beyond the last row", 12, 20, 0, 9, false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Screen s(10, 10);
        s.MoveTo(7, 7);
        s.SetScrollRegion(c.top, c.bottom);
        EXPECT_EQ(s.ScrollTop(), c.wantTop);
        EXPECT_EQ(s.ScrollBottom(), c.wantBottom);
        EXPECT_EQ(s.Cursor(), (c.homes ? Cursor{0, 0} : Cursor{7, 7}));
    }
}

TEST(ScreenAlternate, RoundTripRestoresThePrimaryScreenExactly) {
    Screen s(6, 3);
    for (int i = 0; i < 5; ++i) {
        Put(s, "line" + std::to_string(i));
        s.CarriageReturn();
        s.LineFeed();
    }
    Style green = Style{}.Foreground(Color::Palette(2)).With(platform::AttrBold);
    s.SetStyle(green);
    Put(s, "ab");
    auto rows = Rows(s);
    auto scrollback = ScrollbackRows(s);
    Cursor cursor = s.Cursor();

    // Switching shows a blank alternate screen with the cursor at home and no scroll-back.
    s.UseAlternate(true);
    EXPECT_TRUE(s.Alternate());
    EXPECT_EQ(Rows(s), Padded({}, 3));
    EXPECT_EQ(s.Cursor(), (Cursor{0, 0}));
    EXPECT_EQ(s.ScrollbackLen(), 0);
    s.SetStyle({});
    for (int i = 0; i < 10; ++i) {  // rows scrolled off the alternate screen are not kept
        Put(s, "alt");
        s.CarriageReturn();
        s.LineFeed();
    }
    EXPECT_EQ(s.ScrollbackLen(), 0);
    // A second switch to the alternate screen while it is shown must not clear it, so "alt" is
    // still on row 0.
    s.UseAlternate(true);  // already on: nothing happens
    EXPECT_EQ(Rows(s)[0], "alt");

    // Leaving restores the rows, the scroll-back, the cursor and the style in effect when the
    // switch was made. Cell (2, 0) checks that the cells' own styles came back too.
    s.UseAlternate(false);
    EXPECT_EQ(Rows(s), rows);
    EXPECT_EQ(ScrollbackRows(s), scrollback);
    EXPECT_EQ(s.Cursor(), cursor);
    EXPECT_EQ(s.Style(), green);
    EXPECT_EQ(s.Line(2)[0].style, green);
}

TEST(ScreenAlternate, ResetReturnsToABlankPrimaryScreen) {
    Screen s(5, 3);
    Put(s, "primary text");
    s.SetStyle(Style{}.Background(Color::Palette(3)));
    s.SaveCursor();
    s.SetAutoWrap(false);
    s.SetCursorVisible(false);
    s.SetApplicationCursor(true);
    s.UseAlternate(true);
    Put(s, "alt");
    // Reset is called while the alternate screen is shown. It must return to a blank primary
    // screen, restore the default modes and scroll-back limit, and clear the saved cursor.
    s.Reset();
    EXPECT_FALSE(s.Alternate());
    EXPECT_EQ(Rows(s), Padded({}, 3));
    EXPECT_EQ(s.ScrollbackLen(), 0);
    EXPECT_EQ(s.Style(), Style{});
    EXPECT_EQ(s.Line(0)[0].style, Style{});
    EXPECT_TRUE(s.AutoWrap());
    EXPECT_TRUE(s.CursorVisible());
    EXPECT_FALSE(s.ApplicationCursor());
    EXPECT_EQ(s.MaxScrollback(), DefaultScrollback);
    s.MoveTo(2, 2);
    // RestoreCursor lands on (0, 0), not on the position saved before Reset.
    s.RestoreCursor();
    EXPECT_EQ(s.Cursor(), (Cursor{0, 0}));
    // Leaving the alternate screen afterwards must not bring anything back.
    s.UseAlternate(false);
    EXPECT_EQ(Rows(s), Padded({}, 3));
}

// When the screen shrinks from 24 to 20 rows, top rows go into the scroll-back only as far as
// needed to keep the cursor's row visible. A cursor on row 23 sends "r0" to "r3" there and ends on
// row 19. A cursor on row 10 keeps "r0" to "r19", and rows 20..23 are gone. A cursor on row 21
// drops 2 rows. Each case also resets the region to the full new screen.
TEST(ScreenResize, DropsFromTheTopOnlyToKeepTheCursorRow) {
    struct Case {
        std::string_view name;
        int cursorRow;
        std::vector<std::string> scrollback;
        std::string firstRow, lastRow;
        int wantRow;
    };
    // clang-format off
    const Case cases[] = {
        {"cursor on the last row", 23, {"r0", "r1", "r2", "r3"}, "r4", "r23", 19},
        {"cursor in the middle", 10, {}, "r0", "r19", 10},
        {"cursor just below the new height", 21, {"r0", "r1"}, "r2", "r21", 19},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Screen s(8, 24);
        FillNumbered(s);
        s.SetScrollRegion(0, 10);
        s.MoveTo(c.cursorRow, 2);
        s.Resize(8, 20);
        EXPECT_EQ(s.Height(), 20);
        EXPECT_EQ(ScrollbackRows(s), c.scrollback);
        EXPECT_EQ(Rows(s).front(), c.firstRow);
        EXPECT_EQ(Rows(s).back(), c.lastRow);
        EXPECT_EQ(s.Cursor(), (Cursor{c.wantRow, 2}));
        EXPECT_EQ(s.ScrollTop(), 0);
        EXPECT_EQ(s.ScrollBottom(), 19);
    }
}

TEST(ScreenResize, CropsAndPadsRowsButNotTheScrollback) {
    Screen s(6, 3);
    Put(s, "abcdef");
    s.CarriageReturn();
    s.LineFeed();
    Put(s, "ghijkl");
    s.CarriageReturn();
    s.LineFeed();
    // The screen now holds "ghijkl" and two blank rows, with the cursor on row 2, column 0.
    // "abcdef" alone is in the scroll-back.
    s.LineFeed();  // "abcdef" scrolls off
    ASSERT_EQ(ScrollbackRows(s), (std::vector<std::string>{"abcdef"}));
    EXPECT_FALSE(s.WrapPending());

    Style bg = Style{}.Background(Color::Palette(5));
    s.SetStyle(bg);
    // Narrowing to 3 columns crops "ghijkl" to "ghi". Growing to 4 rows adds a blank row at the
    // bottom rather than bringing "abcdef" back.
    s.Resize(3, 4);
    EXPECT_EQ(Rows(s), (std::vector<std::string>{"ghi", "", "", ""}));
    EXPECT_EQ(s.ScrollbackLine(0).size(), 6u);
    EXPECT_EQ(s.Cursor(), (Cursor{2, 0}));
    // Widening pads each row with blanks in the current style, so cell (0, 4) has the bg style.
    s.Resize(5, 4);
    EXPECT_EQ(RowText(s.Line(0)), "ghi");
    EXPECT_EQ(s.Line(0)[4].style, bg);  // padding is blank in the current style
    for (const auto& row : {s.Line(0), s.Line(3)}) {
        EXPECT_EQ(row.size(), 5u);
    }
    // A width of 0 and a height of -2 are clamped to a 1x1 screen.
    s.Resize(0, -2);
    EXPECT_EQ(s.Width(), 1);
    EXPECT_EQ(s.Height(), 1);
}

TEST(ScreenResize, WithTheAlternateScreenShownThePrimaryIsResizedToo) {
    Screen s(6, 4);
    FillNumbered(s);
    Style primary = Style{}.Background(Color::Palette(6));
    s.SetStyle(primary);
    s.MoveTo(3, 5);
    s.UseAlternate(true);
    s.SetStyle({});
    Put(s, "alt");
    s.MoveTo(3, 0);

    // The alternate cursor on row 3 of a 2-row screen drops the alternate screen's top two rows,
    // and the cursor lands on row 1.
    s.Resize(4, 2);  // the alternate screen drops its top rows; nothing is kept of them
    EXPECT_EQ(s.ScrollbackLen(), 0);
    EXPECT_EQ(s.Cursor(), (Cursor{1, 0}));
    s.Resize(8, 3);

    // The primary screen keeps "r0" and "r1". Its cursor (3, 5) is clamped by the 4x2 step to (1,
    // 3) and stays there after the screen grows to 8x3. The new cells take the primary screen's
    // style.
    s.UseAlternate(false);
    EXPECT_EQ(Rows(s), (std::vector<std::string>{"r0", "r1", ""}));
    EXPECT_EQ(s.Cursor(), (Cursor{1, 3}));  // limited by the smallest size in between
    EXPECT_EQ(s.Line(0)[7].style, primary);
    EXPECT_EQ(s.Line(2)[0].style, primary);
    EXPECT_EQ(s.ScrollbackLen(), 0);
}

TEST(ScreenWide, ResizeNeverKeepsHalfAWideCharacter) {
    Screen s(4, 2);
    for (char32_t r : {U'a', U'b', U'\u4e2d'}) {
        s.WriteRune(r);
    }
    s.MoveTo(1, 0);
    s.WriteRune(U'\u4e2d');
    // On 3 columns, the wide character in columns 2..3 of row 0 loses its tail, so its head
    // becomes a space and the row reads "ab". Row 1's wide character in columns 0..1 still fits.
    s.Resize(3, 2);
    EXPECT_EQ(Rows(s), (std::vector<std::string>{"ab", "\u4e2d"}));
    // On 1 column, row 1 keeps only the head of its wide character, which becomes a space, so the
    // row is blank.
    s.Resize(1, 2);
    EXPECT_EQ(Rows(s), (std::vector<std::string>{"a", ""}));
    // A one-column screen has no room for a wide character at all.
    s.MoveTo(1, 0);
    s.WriteRune(U'\u4e2d');
    EXPECT_EQ(RowText(s.Line(1)), "");
}

}  // namespace
}  // namespace tavrin::terminal
