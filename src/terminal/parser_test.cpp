/*
 * Table-driven tests for the parser. Each Case feeds one byte stream to a fresh 10x4 screen and
 * compares the text rows, the cursor and, optionally, further checks on styles, modes, title and
 * bell. One test collects the answers to queries through OnReply. The last test replays every
 * case, and the recorded sessions, in random-sized chunks. It compares a full Dump, taken after a
 * probe, with the result of a single write, so a sequence split across writes must end the same as
 * one written whole.
 */
#include "terminal/parser.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>
#include <random>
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
using testhelp::ScrollbackRows;

// A macro rather than a constant, so adjacent string literals concatenate it into each input.
#define CSI "\033["

// The size of the screen every Case runs on.
constexpr int W = 10, H = 4;

// One byte stream fed to a fresh 10x4 screen, and what it must leave behind.
struct Case {
    // Shown through SCOPED_TRACE when a case fails.
    std::string_view name;
    std::string input;
    // Padded fills the rows up to H, so a case lists only its leading non-empty rows.
    std::vector<std::string> rows;  // padded with empty rows
    Cursor cursor;
    // Left null, the case checks only rows and cursor.
    std::function<void(Parser&)> check = nullptr;
};

// The style of one cell; the column is not bounds-checked, so callers keep it below W.
Style At(Parser& p, int row, int col) {
    return p.Screen().Line(row)[static_cast<size_t>(col)].style;
}

// Palette entry 1, the colour that SGR 31 gives in these cases.
const Style red = Style{}.Foreground(Color::Palette(1));

std::vector<Case> Cases() {
    // clang-format off
    return {
        // --- text, wrapping and C0 controls ---
        {"text and CR LF", "ab\r\ncd", {"ab", "cd"}, {1, 2}},
        {"a character after the last column wraps first", "0123456789X", {"0123456789", "X"},
         {1, 1}},
        {"CR after exactly the width stays on the row", "0123456789\rA", {"A123456789"}, {0, 1}},
        {"lines scroll into the scroll-back", "1\r\n2\r\n3\r\n4\r\n5", {"2", "3", "4", "5"},
         {3, 1},
         [](Parser& p) {
             // Five lines on a 4-row screen push exactly one line, "1", into the scroll-back.
             EXPECT_EQ(ScrollbackRows(p.Screen()), (std::vector<std::string>{"1"}));
         }},
        {"backspace stops at column 0; tabs stop at the last column", "\b\ba\tb\tc\td",
         {"a       bd"}, {0, 9}},
        {"LF, VT and FF feed lines without returning", "a\nb\vc\fd", {"a", " b", "  c", "   d"},
         {3, 4}},
        {"DEL and controls without a meaning are ignored", "a\x7f" "b\x01\x1c\x1f" "c",
         {"abc"}, {0, 3}},
        {"BEL rings without moving", "a\007", {"a"}, {0, 1},
         [](Parser& p) {
             // The first TakeBell reports the bell and clears it, so the second finds nothing.
             EXPECT_TRUE(p.TakeBell());
             EXPECT_FALSE(p.TakeBell());
         }},

        // --- UTF-8 ---
        {"multi-byte characters take one cell, wide ones two", "\u00e9\u20ac\U0001F600x",
         {"\u00e9\u20ac\U0001F600x"}, {0, 5}},
        {"each byte of no valid prefix is one replacement at once", "\xff\xfe\xc0\x80" "A",
         {"\uFFFD\uFFFD\uFFFD\uFFFDA"}, {0, 5}},
        {"overlong forms, surrogates and values past U+10FFFF are invalid",
         "\xe0\x80\xaf|\xed\xa0\x80|\xf4\x90\x80\x80",
         {"\uFFFD\uFFFD\uFFFD|\uFFFD\uFFFD\uFFFD|\uFFFD\uFFFD", "\uFFFD\uFFFD"}, {1, 2}},
        {"an encoded replacement character is a character", "\xef\xbf\xbd", {"\uFFFD"}, {0, 1}},
        {"a character cut short by ASCII is replaced, and the ASCII kept", "\xe2" "A" "\x82\xac",
         {"\uFFFDA\uFFFD\uFFFD"}, {0, 4}},
        {"a character cut short by ESC is replaced", "\xe2\x82" CSI "mx",
         {"\uFFFD\uFFFDx"}, {0, 3}},
        // --- wide characters and combining marks ---
        {"a wide character with one cell left wraps first", "123456789\u4e2d",
         {"123456789", "\u4e2d"}, {1, 2}},
        {"overwriting half of a wide character blanks the other half",
         "\u4e2d\u4e2d" CSI "1Gx" CSI "4Gy\r\na\u4e2d" CSI "3G\u4e2d", {"x  y", "a \u4e2d"},
         {1, 4}},
        {"a wide character ending the row leaves the wrap pending", "12345678\u4e2d\u0301",
         {"12345678\u4e2d\u0301"}, {0, 9},
         [](Parser& p) {
             // "12345678" fills columns 0 to 7 and the wide character takes 8 and 9. The cursor
             // therefore stays on column 9 with the wrap pending, and the combining mark joins the
             // wide character without wrapping.
             EXPECT_TRUE(p.Screen().WrapPending());
             // Column 9 holds the right half of the wide character.
             EXPECT_EQ(p.Screen().Line(0)[9].Rune, WideTail);
         }},
        {"combining marks join their base, composed where one character stands for both",
         "e\u0301x\u0302\u0302\u0302" CSI "2;1H\u0301z", {"\u00e9x\u0302\u0302", "z"}, {1, 1}},
        {"erasing or deleting through a wide character blanks all of it",
         "\u4e2d\u4e2d\u4e2d" CSI "2G" CSI "X\r\n\u4e2d\u4e2dab" CSI "2;2H" CSI "P",
         {"  \u4e2d\u4e2d", " \u4e2dab"}, {1, 1}},
        {"C1 controls encoded in UTF-8 are not text", "a\xc2\x9b" "1mb\xc2\x85", {"a1mb"},
         {0, 4}},

        // --- cursor movement ---
        {"an empty first parameter is the default", CSI ";5Hx", {"    x"}, {0, 5}},
        {"CSI 0 A moves like CSI A", "\n\n\n" CSI "0A" CSI "Ax", {"", "x"}, {1, 1}},
        {"moves clamp to the screen", CSI "99;99Hx", {"", "", "", "         x"}, {3, 9}},
        {"huge counts saturate", CSI "2;2H" CSI "99999999999999999999999C" CSI
         "99999999999999999999A" CSI "99999999999999999999999999999999999999;0Hx",
         {"", "", "", "x"}, {3, 1}},
        {"next line, previous line, column and row", CSI "2;5H" CSI "Ea" CSI "2Fb" CSI "7Gc" CSI
         "4dd",
         {"b     c", "", "a", "       d"}, {3, 8}},
        {"positions ignore the scroll region", CSI "2;3r" CSI "4;1Hx", {"", "", "", "x"}, {3, 1}},
        {"save and restore with ESC 7 and 8 keep the style",
         CSI "31mab\0337" CSI "0m" CSI "3;3H\0338c", {"abc"}, {0, 3},
         [](Parser& p) { EXPECT_EQ(At(p, 0, 2), red); }},
        {"save and restore with CSI s and u", "ab" CSI "s" CSI "3;3H" CSI "uc", {"abc"}, {0, 3}},
        {"index, next line and reverse index", "a\033Db\033Ec\033M\033Md", {"ad", " b", "c"},
         {0, 2}},
        {"reverse index on the top row scrolls down", "a\033M", {"", "a"}, {0, 1}},

        // --- erasing, inserting, deleting ---
        {"erase in line: to end, to start, all",
         "0123456789\r\n0123456789\r\n0123456789" CSI "1;5H" CSI "K" CSI "2;5H" CSI "1K" CSI
         "3;5H" CSI "2K",
         {"0123", "     56789"}, {2, 4}},
        {"erase in display to end", "aaaa\r\naaaa\r\naaaa\r\naaaa" CSI "2;3H" CSI "J",
         {"aaaa", "aa"}, {1, 2}},
        {"erase in display to start", "aaaa\r\naaaa\r\naaaa\r\naaaa" CSI "2;3H" CSI "1J",
         {"", "   a", "aaaa", "aaaa"}, {1, 2}},
        {"CSI 3 J clears the screen and keeps the scroll-back", "1\r\n2\r\n3\r\n4\r\n5" CSI "3J",
         {}, {3, 1},
         [](Parser& p) {
             // Only the fifth line scrolled, so the history holds exactly "1" after the screen is
             // cleared.
             EXPECT_EQ(ScrollbackRows(p.Screen()), (std::vector<std::string>{"1"}));
         }},
        {"erased cells take the background", CSI "44m" CSI "2J", {}, {0, 0},
         [](Parser& p) { EXPECT_EQ(At(p, 3, 9).Bg, Color::Palette(4)); }},
        {"erase, insert and delete characters", "abcdef" CSI "3G" CSI "2X\r\nabcdef" CSI "3G" CSI
         "2@\r\nabcdef" CSI "2G" CSI "P",
         {"ab  ef", "ab  cdef", "acdef"}, {2, 1}},
        {"insert and delete lines", "1\r\n2\r\n3\r\n4" CSI "2H" CSI "L" CSI "4H" CSI "2M",
         {"1", "", "2"}, {3, 0}},
        {"scroll up and down", "1\r\n2\r\n3\r\n4" CSI "S" CSI "2T", {"", "", "2", "3"}, {3, 1},
         [](Parser& p) {
             // Four lines fill the screen without scrolling. CSI S then moves "1" into the
             // scroll-back. CSI 2T inserts two blank rows at the top, and the rows pushed off the
             // bottom are not added to the history.
             EXPECT_EQ(ScrollbackRows(p.Screen()), (std::vector<std::string>{"1"}));
         }},

        // --- scroll region ---
        {"a line feed at the region's bottom scrolls only the region",
         "1\r\n2\r\n3\r\n4" CSI "2;3r" CSI "3H\n", {"1", "3", "", "4"}, {2, 0},
         [](Parser& p) { EXPECT_EQ(p.Screen().ScrollbackLen(), 0); }},
        {"reverse index at the region's top", "1\r\n2\r\n3\r\n4" CSI "2;3r" CSI "2H\033M",
         {"1", "", "2", "4"}, {1, 0}},
        {"CSI r resets the region", "1\r\n2\r\n3\r\n4" CSI "2;3r" CSI "r" CSI "4H\n",
         {"2", "3", "4", ""}, {3, 0}},

        // --- private modes ---
        {"several modes in one sequence", CSI "?1;7h" CSI "?25;7l0123456789AB",
         {"012345678B"}, {0, 9},
         [](Parser& p) {
             // "?1;7h" turns application cursor and auto-wrap on, and "?25;7l" hides the cursor
             // and turns auto-wrap off. With no wrap, A and then B overwrite column 9.
             EXPECT_TRUE(p.Screen().ApplicationCursor());
             EXPECT_FALSE(p.Screen().CursorVisible());
             EXPECT_FALSE(p.Screen().AutoWrap());
         }},
        {"modes without parameters or unknown ones do nothing", CSI "?h" CSI "?l" CSI "?2004h" CSI
         "?1l",
         {}, {0, 0},
         [](Parser& p) {
             // The empty sets and resets leave the defaults: auto-wrap on, cursor visible, main
             // screen.
             EXPECT_TRUE(p.Screen().AutoWrap());
             EXPECT_TRUE(p.Screen().CursorVisible());
             EXPECT_FALSE(p.Screen().Alternate());
         }},
        {"setting auto-wrap clears the pending wrap", "0123456789" CSI "?7hx", {"012345678x"},
         {0, 9}},
        {"1049 saves the cursor and restores it on return",
         "ab" CSI "31m" CSI "?1049halt" CSI "0m" CSI "?1049lc", {"abc"}, {0, 3},
         [](Parser& p) {
             // Entering 1049 saved column 2 with the red style. Leaving it restores both, so "c"
             // is red although CSI 0m ran on the alternate screen.
             EXPECT_EQ(At(p, 0, 2), red);
             EXPECT_FALSE(p.Screen().Alternate());
         }},
        {"47 and 1047 switch screens; 1048 saves and restores",
         "ab" CSI "?47hx" CSI "?47l" CSI "?1047hy" CSI "?1048h" CSI "3;3H" CSI "?1048lz", {"yz"},
         {0, 2}, [](Parser& p) { EXPECT_TRUE(p.Screen().Alternate()); }},

        // --- graphic rendition ---
        {"attributes and the 16 colours", CSI "1;3;4;5;7;9;31;42mA" CSI "91;102mB", {"AB"},
         {0, 2},
         [](Parser& p) {
             // 31 and 42 select palette 1 and 2, and parameters 1, 3, 4, 5, 7 and 9 map to the six
             // attributes below.
             Style a = At(p, 0, 0);
             EXPECT_EQ(a.Fg, Color::Palette(1));
             EXPECT_EQ(a.Bg, Color::Palette(2));
             EXPECT_EQ(a.Attrs, platform::AttrBold | platform::AttrItalic |
                                    platform::AttrUnderline | platform::AttrBlink |
                                    platform::AttrReverse | platform::AttrStrikethrough);
             // The bright forms 91 and 102 select palette 9 and 10.
             EXPECT_EQ(At(p, 0, 1).Fg, Color::Palette(9));
             EXPECT_EQ(At(p, 0, 1).Bg, Color::Palette(10));
         }},
        {"attributes and colours off again",
         CSI "1;2;3;4;6;7;9;31;41m" CSI "22;23;24;25;27;29;39;49mA", {"A"}, {0, 1},
         [](Parser& p) { EXPECT_EQ(At(p, 0, 0), Style{}); }},
        {"CSI m and CSI 0 m reset", CSI "1;31mA" CSI "mB" CSI "4mC" CSI "0mD", {"ABCD"}, {0, 4},
         [](Parser& p) {
             // B follows a bare CSI m and D follows CSI 0 m; both reset to the default style.
             EXPECT_EQ(At(p, 0, 1), Style{});
             EXPECT_EQ(At(p, 0, 3), Style{});
         }},
        {"256 colours wrap modulo 256", CSI "38;5;300;48;5;17mA", {"A"}, {0, 1},
         [](Parser& p) {
             // 300 modulo 256 is 44.
             EXPECT_EQ(At(p, 0, 0).Fg, Color::Palette(44));
             EXPECT_EQ(At(p, 0, 0).Bg, Color::Palette(17));
         }},
        {"24-bit colours", CSI "38;2;10;20;30;48;2;256;257;1;1mA", {"A"}, {0, 1},
         [](Parser& p) {
             // The background takes 256, 257 and 1 as red, green and blue, giving 0, 1 and 1
             // modulo 256. The trailing 1 is then read as bold.
             EXPECT_EQ(At(p, 0, 0).Fg, Color::RGB(10, 20, 30));
             EXPECT_EQ(At(p, 0, 0).Bg, Color::RGB(0, 1, 1));
             EXPECT_TRUE(At(p, 0, 0).Has(platform::AttrBold));
         }},
        {"an incomplete extended colour changes nothing", CSI "31m" CSI "38;2;10;20mA" CSI
         "4;48;5mB" CSI "0;38mC",
         {"ABC"}, {0, 3},
         [](Parser& p) {
             // "38;2;10;20" lacks its blue, so A stays red. "4;48;5" underlines, but its colour
             // part changes nothing. "0;38" resets, and the lone 38 adds nothing.
             EXPECT_EQ(At(p, 0, 0), red);
             EXPECT_EQ(At(p, 0, 1), red.With(platform::AttrUnderline));
             EXPECT_EQ(At(p, 0, 2), Style{});
         }},
        {"an unknown colour kind is skipped", CSI "38;7;1mA", {"A"}, {0, 1},
         [](Parser& p) { EXPECT_EQ(At(p, 0, 0), Style{}.With(platform::AttrBold)); }},
        {"sequences with other private markers or intermediates are ignored whole",
         CSI ">4;1mA" CSI "=5u" CSI ">1u" CSI "<1u" CSI "1 m" CSI "=3$m" CSI "2 qB" CSI ">2J" CSI
         "!p",
         {"AB"}, {0, 2},
         [](Parser& p) {
             // The style reset, the cursor moves and the erase in these sequences never happen, so
             // both letters keep the default style.
             EXPECT_EQ(At(p, 0, 0), Style{});
             EXPECT_EQ(At(p, 0, 1), Style{});
         }},
        {"colon forms of SGR", CSI "38:2::10:20:30;48:5:17mA" CSI "38:2:1:2:3;4:3mB" CSI
         "4:0;38:5:300mC" CSI "1:2mD",
         {"ABCD"}, {0, 4},
         [](Parser& p) {
             // "38:2::10:20:30" has an empty field before the three components. "38:2:1:2:3"
             // without that field still reads 1, 2, 3. "4:0" turns underline off, "38:5:300" wraps
             // to 44, and "1:2" still sets bold.
             EXPECT_EQ(At(p, 0, 0).Fg, Color::RGB(10, 20, 30));
             EXPECT_EQ(At(p, 0, 0).Bg, Color::Palette(17));
             EXPECT_EQ(At(p, 0, 1).Fg, Color::RGB(1, 2, 3));
             EXPECT_TRUE(At(p, 0, 1).Has(platform::AttrUnderline));
             EXPECT_EQ(At(p, 0, 2).Fg, Color::Palette(44));
             EXPECT_FALSE(At(p, 0, 2).Has(platform::AttrUnderline));
             EXPECT_TRUE(At(p, 0, 3).Has(platform::AttrBold));
         }},
        {"the underline colour consumes its parameters", CSI "58;5;1;4mA" CSI "58;2;1;2;3mB",
         {"AB"}, {0, 2},
         [](Parser& p) {
             // "58;5;1" consumes two values, so the 4 after it underlines. B keeps that underline,
             // and "58;2;1;2;3" consumes its 1, 2, 3, so no bold is set.
             EXPECT_EQ(At(p, 0, 0), Style{}.With(platform::AttrUnderline));
             EXPECT_EQ(At(p, 0, 1), Style{}.With(platform::AttrUnderline));
         }},
        {"a 33rd parameter extends the 32nd",
         CSI "0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;3;1mA", {"A"}, {0, 1},
         [](Parser& p) { EXPECT_EQ(At(p, 0, 0), red); }},

        // --- controls and escapes inside sequences ---
        {"CR, LF and BS take effect inside CSI", "abcd" CSI "\r2Cx\r\n" CSI "1\nBy\b" CSI "\bCz",
         {"abxd", "", "", "yz"}, {3, 2}},
        {"ESC inside CSI starts a new sequence", CSI "31" CSI "1mA", {"A"}, {0, 1},
         [](Parser& p) { EXPECT_EQ(At(p, 0, 0), Style{}.With(platform::AttrBold)); }},
        {"designations drop one byte; unknown escapes are ignored",
         "\033(Bx\033#8y\033%Gz\033Zw\033=v", {"xyzwv"}, {0, 5}},
        {"ESC c resets the screen", "abc" CSI "31m" CSI "?25l\033cd", {"d"}, {0, 1},
         [](Parser& p) {
             // ESC c drops the red style and shows the cursor again, leaving only "d" on the
             // screen.
             EXPECT_EQ(At(p, 0, 0), Style{});
             EXPECT_TRUE(p.Screen().CursorVisible());
         }},

        // --- strings ---
        {"OSC 2 ended by BEL sets the title", "\033]2;title\007", {}, {0, 0},
         [](Parser& p) {
             // The BEL that ends an OSC string is not a ring.
             EXPECT_EQ(p.Title(), "title");
             EXPECT_FALSE(p.TakeBell());
         }},
        {"OSC 0 ended by ST sets the title byte for byte", "\033]0;caf\xc3\xa9 1\033\\", {},
         {0, 0}, [](Parser& p) { EXPECT_EQ(p.Title(), "caf\xc3\xa9 1"); }},
        {"other OSC strings leave the title", "\033]2;kept\007\033]1;name\007\033]8;;x\033\\",
         {}, {0, 0}, [](Parser& p) { EXPECT_EQ(p.Title(), "kept"); }},
        {"controls never reach the title", "\033]2;a\x0e\x01" "b\x7f\xc2\x9b" "c\xff\007", {},
         {0, 0}, [](Parser& p) { EXPECT_EQ(p.Title(), "abc\uFFFD"); }},
        {"an empty title clears it", "\033]2;a\007\033]2;\007", {}, {0, 0},
         [](Parser& p) { EXPECT_EQ(p.Title(), ""); }},
        {"ESC [ inside OSC abandons it for a CSI", "\033]2;x\033[31mA", {"A"}, {0, 1},
         [](Parser& p) {
             // ESC [ abandons the OSC, so the title stays empty and the CSI that follows applies.
             EXPECT_EQ(p.Title(), "");
             EXPECT_EQ(At(p, 0, 0), red);
         }},
        {"DCS, SOS, PM and APC strings are swallowed", "a\033Pq#0;2;0\033\\b\033X1\033\\c\033^"
                                                        "2\033\\d\033_3\007e",
         {"abcde"}, {0, 5}, [](Parser& p) { EXPECT_EQ(p.Title(), ""); }},
        {"a DCS string beginning with 2; sets the title", "\033P2;dcs\033\\", {}, {0, 0},
         [](Parser& p) { EXPECT_EQ(p.Title(), "dcs"); }},
        {"oversized strings are read to their end and dropped",
         "\033]2;" + std::string(maxOSC * 3, 'a') + "\007x\033_G" + std::string(maxOSC * 2, 'b') +
             "\033\\y\033P" + std::string(maxOSC + 1, 'c') + "\033\\z",
         {"xyz"}, {0, 3},
         [](Parser& p) {
             // An oversized title is dropped whole, not cut to maxOSC, and the BEL that ends it
             // does not ring.
             EXPECT_EQ(p.Title(), "");
             EXPECT_FALSE(p.TakeBell());
         }},
        {"CAN and SUB cancel a sequence or a string", CSI "31\x18" "a\033]2;t\x1a" "b", {"ab"},
         {0, 2},
         [](Parser& p) {
             // CAN drops the unfinished "31" and SUB drops the unfinished title; the bytes after
             // each print normally.
             EXPECT_EQ(At(p, 0, 0), Style{});
             EXPECT_EQ(p.Title(), "");
         }},

        // --- what ncurses, dialog and vim rely on ---
        {"REP repeats the last character", "ab" CSI "3b" CSI "b\r\n\u4e2d" CSI "2b", {"abbbbb", "\u4e2d\u4e2d\u4e2d"},
         {1, 6}},
        {"REP before any character does nothing", CSI "5bx", {"x"}, {0, 1}},
        {"DEC special graphics draw lines; SO and SI switch to G1 and back",
         "\033(0lqqk\033(Bq\r\n\033)0x\x0ex\x0fx\r\n\033(0`afgjmntuvwxyz{|}~_",
         {"\u250c\u2500\u2500\u2510q", "x\u2502x",
          "\u25c6\u2592\u00b0\u00b1\u2518\u2514\u253c\u251c\u2524\u2534",
          "\u252c\u2502\u2264\u2265\u03c0\u2260\u00a3\u00b7_"},
         {3, 9}},
        {"saving the cursor keeps the character sets", "\033(0\0337\033(Bq\0338" CSI "Cq", {"q\u2500"},
         {0, 2}},
        {"bracketed paste mode is tracked", CSI "?2004h", {}, {0, 0},
         [](Parser& p) { EXPECT_TRUE(p.Screen().BracketedPaste()); }},
        {"a saved cursor belongs to its screen", "ab\0337" CSI "?1049h" CSI "3;3H\0337" CSI
         "?1049l\0338c",
         {"abc"}, {0, 3}},
        {"the longest OSC string still counts", "\033]2;" + std::string(maxOSC - 2, 't') + "\007",
         {}, {0, 0}, [](Parser& p) { EXPECT_EQ(p.Title(), std::string(maxOSC - 2, 't')); }},
    };
    // clang-format on
}

// Each reply is appended in the order the queries arrive.
TEST(Parser, AnswersQueriesThroughOnReply) {
    Screen screen(W, H);
    Parser parser(screen);
    std::string replies;
    parser.OnReply = [&](std::string_view r) { replies += r; };
    // The cursor on the last column with a wrap pending reports that column.
    parser.Write(CSI "6n" CSI "2;3H" CSI "6n" CSI "c" CSI "0c" CSI ">c" CSI "5n" CSI
                     "4;1H0123456789" CSI "6n" CSI "?6n" CSI "=c" CSI "1c");
    // Home gives 1;1R and 2;3H gives 2;3R. Both c and 0c give ?1;2c, >c gives >0;100;0c and 5n
    // gives 0n. After ten characters on row 4 the cursor waits on column 10 with a pending wrap.
    // ?6n, =c and 1c add nothing.
    EXPECT_EQ(replies, "\033[1;1R\033[2;3R\033[?1;2c\033[?1;2c\033[>0;100;0c\033[0n\033[4;10R");
}

TEST(Parser, ByteStreamsDriveTheScreen) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        Screen screen(W, H);
        Parser parser(screen);
        // Write returns the whole length even for malformed input.
        EXPECT_EQ(parser.Write(c.input), c.input.size());
        EXPECT_EQ(Rows(screen), Padded(c.rows, H));
        EXPECT_EQ(screen.Cursor(), c.cursor);
        // Cases without a check skip it.
        if (c.check) {
            c.check(parser);
        }
    }
}

// Everything observable about a screen and its parser, cell by cell, as text: a mismatch prints
// where the two differ.
std::string Dump(Parser& p) {
    const Screen& s = p.Screen();
    // Each cell prints as its rune in hex, then the kind and value of the foreground and
    // background, then the attributes.
    auto cells = [](std::span<const Cell> row) {
        std::string out;
        for (const Cell& c : row) {
            out += fmt::format("{:x}/{}{:x},{}{:x},{:x} ", static_cast<uint32_t>(c.Rune),
                               static_cast<int>(c.style.Fg.Kind), c.style.Fg.Value,
                               static_cast<int>(c.style.Bg.Kind), c.style.Bg.Value, c.style.Attrs);
        }
        return out;
    };
    // TakeBell clears the flag, so a parser is dumped only once; a second dump would report no
    // bell.
    std::string out = fmt::format(
        "size {}x{} cursor {},{} wrap {} region {}-{} auto {} visible {} app {} alt {} "
        "style {}{:x},{}{:x},{:x} title {} bell {}\n",
        s.Width(), s.Height(), s.Cursor().Row, s.Cursor().Col, s.WrapPending(), s.ScrollTop(),
        s.ScrollBottom(), s.AutoWrap(), s.CursorVisible(), s.ApplicationCursor(), s.Alternate(),
        static_cast<int>(s.Style().Fg.Kind), s.Style().Fg.Value,
        static_cast<int>(s.Style().Bg.Kind), s.Style().Bg.Value, s.Style().Attrs, p.Title(),
        p.TakeBell());
    for (int i = 0; i < s.ScrollbackLen(); ++i) {
        out += "history " + cells(s.ScrollbackLine(i)) + "\n";
    }
    for (int r = 0; r < s.Height(); ++r) {
        out += "row " + cells(s.Line(r)) + "\n";
    }
    return out;
}

// Written after a stream, it brings out what the parser still holds: a pending character or a
// sequence not yet ended shows in how these bytes land.
constexpr std::string_view probe = "\200A7";

// Feeds `input` in chunks of random sizes up to `maxChunk`, then the probe.
std::string FeedSplit(std::string_view input, int width, int height, std::mt19937& rng,
                      size_t maxChunk) {
    Screen screen(width, height);
    Parser parser(screen);
    // Chunk sizes run from 1 to maxChunk, so maxChunk 1 feeds one byte at a time.
    std::uniform_int_distribution<size_t> size(1, maxChunk);
    for (size_t at = 0; at < input.size();) {
        // The last chunk is cut to the bytes that remain.
        size_t n = std::min(size(rng), input.size() - at);
        parser.Write(input.substr(at, n));
        at += n;
    }
    // Both feeds end with the same probe, so a parser left inside a character or a sequence dumps
    // differently.
    parser.Write(probe);
    return Dump(parser);
}

std::string FeedWhole(std::string_view input, int width, int height) {
    Screen screen(width, height);
    Parser parser(screen);
    parser.Write(input);
    parser.Write(probe);
    return Dump(parser);
}

TEST(Parser, SplitWritesGiveTheSameScreenAsWholeOnes) {
    // A fixed seed makes every run split the input at the same places, so a failure reproduces.
    std::mt19937 rng(20240611);
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        std::string whole = FeedWhole(c.input, W, H);
        for (size_t maxChunk : {size_t{1}, size_t{2}, size_t{3}, size_t{7}}) {
            for (int round = 0; round < 4; ++round) {
                // ASSERT stops at the first split that differs, and the message names its chunk
                // size.
                ASSERT_EQ(FeedSplit(c.input, W, H, rng, maxChunk), whole)
                    << "chunks up to " << maxChunk;
            }
        }
    }
    // Recorded sessions run on an 80x24 screen, with chunks up to 1000 bytes as well as single
    // bytes.
    for (const auto& rec : testhelp::LoadRecordings()) {
        SCOPED_TRACE(rec.name);
        std::string whole = FeedWhole(rec.bytes, 80, 24);
        for (size_t maxChunk : {size_t{1}, size_t{5}, size_t{64}, size_t{1000}}) {
            ASSERT_EQ(FeedSplit(rec.bytes, 80, 24, rng, maxChunk), whole)
                << "chunks up to " << maxChunk;
        }
    }
}

}  // namespace
}  // namespace tavrin::terminal
