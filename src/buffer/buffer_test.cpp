/*
 * Tests the Buffer editing model through tables of cases, most of them building a fresh buffer
 * from text and a cursor with withText, applying one operation, and comparing the text, lines,
 * cursor, selection or columns that come back. The helpers lines and breaks read a buffer back as
 * one string per line and as one letter per line break, so line splitting and each line's
 * remembered CR LF or LF can be compared with expected values. Several tests pair an edit with
 * Undo and Redo to check that history restores exact bytes and break kinds. The column tests check
 * DisplayColumn and RuneColumn against hand-worked numbers and, on very long lines, against an
 * independent walk from the line's start.
 */
#include "buffer/buffer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <random>
#include <vector>

namespace tavrin::buffer {
namespace {

// Reads the buffer back through Line(i); the empty text still gives one empty line, as the SetText
// table expects.
std::vector<std::string> lines(const Buffer& b) {
    std::vector<std::string> out;
    for (int i = 0; i < b.LineCount(); ++i) {
        out.push_back(b.Line(i));
    }
    return out;
}

// The text is set before the cursor because SetText resets the cursor to {0, 0}; the cursor given
// is then clamped into the new text.
Buffer withText(std::string_view text, Position cursor = {}) {
    Buffer b;
    b.SetText(text);
    b.SetCursor(cursor);
    return b;
}

// The kind of each line's break: C for CR LF, L for LF.
std::string breaks(const Buffer& b) {
    std::string out;
    for (int i = 0; i < b.LineCount(); ++i) {
        out.push_back(b.EndsWithCRLF(i) ? 'C' : 'L');
    }
    return out;
}

TEST(SetText, SplitsLinesAndRemembersHowEachLineEnded) {
    using namespace std::string_literals;
    struct Case {
        std::string in;
        std::vector<std::string> lines;
        std::string breaks;
        bool finalNewline;
    };
    // The last case needs the s suffix so the NUL stays inside the std::string; a plain literal
    // would end at it. The empty text reads back as one empty line with an LF kind and no final
    // newline, and a text of one line feed as one empty line with a final newline.
    const Case cases[] = {
        {"a\r\nb\r\n", {"a", "b"}, "CC", true},
        {"a\r\nb\n", {"a", "b"}, "CL", true},
        {"a\nb", {"a", "b"}, "LL", false},
        {"a\r\nb", {"a", "b"}, "CC", false},  // the last line takes the kind before it
        {"", {""}, "L", false},
        {"\n", {""}, "L", true},
        {"a\n\n", {"a", ""}, "LL", true},
        {"a\rb\r", {"a\rb\r"}, "L", false},  // a lone CR is a character
        {"\r\n\n", {"", ""}, "CL", true},
        {"x\0y\n"s, {"x\0y"s}, "L", true},
    };
    for (const Case& c : cases) {
        // PrintToString escapes CRs and NULs, so a failing case shows which input it was.
        SCOPED_TRACE(testing::PrintToString(c.in));
        Buffer b;
        b.SetText(c.in);
        EXPECT_EQ(lines(b), c.lines);
        EXPECT_EQ(breaks(b), c.breaks);
        EXPECT_EQ(b.FinalNewline(), c.finalNewline);
        EXPECT_EQ(b.Text(), c.in) << "written back as it was";
    }
}

// Each line keeps its break through edits; lines split from one take its kind, and undo and
// redo give every line its break back.
TEST(LineBreaks, EditsChangeOnlyTheLinesTheyTouch) {
    struct Case {
        const char* name;
        std::function<void(Buffer&)> edit;
        std::string text;
    };
    // Lines are a (CR LF), b (LF), c (CR LF) and d with no break, so d reports the CR LF of the
    // line before it and gets it written out once a line follows.
    const std::string start = "a\r\nb\nc\r\nd";
    const Case cases[] = {
        {"type in a line",
         [](Buffer& b) {
             b.SetCursor({1, 1}), b.InsertRune(U'x');
         },
         "a\r\nbx\nc\r\nd"},
        {"split a CR LF line",
         [](Buffer& b) {
             b.SetCursor({0, 0}), b.InsertNewlineAndIndent();
         },
         "\r\na\r\nb\nc\r\nd"},
        {"split an LF line",
         [](Buffer& b) {
             b.SetCursor({1, 1}), b.InsertNewlineAndIndent();
         },
         "a\r\nb\n\nc\r\nd"},
        {"paste lines into a CR LF line",
         [](Buffer& b) {
             // The pasted text splits line c, so both new breaks take c's CR LF: the lines become
             // c1, 2 and an empty one, each ending in CR LF, before d.
             b.SetCursor({2, 1}), b.Insert("1\n2\n");
         },
         "a\r\nb\nc1\r\n2\r\n\r\nd"},
        {"join a CR LF line with an LF one: the second's break stays",
         [](Buffer& b) {
             // Column 1 is the end of a, so Delete removes the break and the joined line keeps b's
             // LF.
             b.SetCursor({0, 1}), b.Delete();
         },
         "ab\nc\r\nd"},
        {"join an LF line with a CR LF one",
         [](Buffer& b) {
             // Backspace at column 0 of c joins it onto b, and the joined line keeps c's CR LF, as
             // in the join above.
             b.SetCursor({2, 0}), b.Backspace();
         },
         "a\r\nbc\r\nd"},
        {"delete a line",
         [](Buffer& b) {
             b.SetCursor({1, 0}), b.DeleteLine();
         },
         "a\r\nc\r\nd"},
        {"open a line above",
         [](Buffer& b) {
             // The opened line takes the LF of b, the line it is opened at.
             b.SetCursor({1, 0}), b.InsertLineAbove();
         },
         "a\r\n\nb\nc\r\nd"},
        {"a line after the last takes its would-be break",
         [](Buffer& b) {
             b.SetCursor({3, 1}), b.InsertNewlineAndIndent();
         },
         "a\r\nb\nc\r\nd\r\n"},
        {"replace across lines",
         [](Buffer& b) {
             // The removed span is the CR LF after a, the whole of b and its LF; the joined line
             // keeps c's break.
             b.ReplaceRange({0, 1}, {2, 0}, "-");
         },
         "a-c\r\nd"},
        {"set the text", [](Buffer& b) { b.SetText("x\ny\r\n"); }, "x\ny\r\n"},
    };
    // withText's SetText is itself an undoable step, so the second Undo reaches the empty text;
    // SetCursor adds no step, which is why exactly two Undos and two Redos bracket each case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Buffer b = withText(start);
        c.edit(b);
        EXPECT_EQ(b.Text(), c.text);
        ASSERT_TRUE(b.Undo());
        EXPECT_EQ(b.Text(), start);
        ASSERT_TRUE(b.Undo());
        EXPECT_EQ(b.Text(), "");
        ASSERT_TRUE(b.Redo());
        ASSERT_TRUE(b.Redo());
        EXPECT_EQ(b.Text(), c.text);
    }
}

// rev is read before SelectAll and ends at rev + 1, so selecting does not raise the revision while
// SetText raises it by one.
TEST(SetText, IsAnUndoableChangeThatResetsCursorAndSelection) {
    Buffer b = withText("old\ntext", {1, 2});
    int64_t rev = b.Revision();
    b.SelectAll();
    b.SetText("new");
    EXPECT_EQ(b.Cursor(), (Position{0, 0}));
    EXPECT_FALSE(b.Selection());
    EXPECT_TRUE(b.Modified());
    EXPECT_EQ(b.Revision(), rev + 1);
    ASSERT_TRUE(b.Undo());
    EXPECT_EQ(b.Text(), "old\ntext");
}

// A line before the first goes to the start of the text and a line after the last to its end ({9,
// 0} gives {1, 2}); a line in range only clamps its column to 0..length.
TEST(Cursor, PositionsOutsideTheTextAreClamped) {
    Buffer b = withText("abc\nde");
    struct Case {
        Position in, want;
    };
    const Case cases[] = {
        {{-1, 5}, {0, 0}}, {{9, 0}, {1, 2}}, {{0, 99}, {0, 3}}, {{1, -4}, {1, 0}}, {{1, 1}, {1, 1}},
    };
    for (const Case& c : cases) {
        // One buffer serves all rows, since the clamped result does not depend on the previous
        // cursor.
        b.SetCursor(c.in);
        EXPECT_EQ(b.Cursor(), c.want) << c.in.Line << "," << c.in.Col;
    }
}

TEST(Cursor, Movements) {
    using Move = void (Buffer::*)();
    struct Case {
        const char* name;
        std::string_view text;
        Position from;
        Move move;
        Position want;
    };
    // Columns count runes, not bytes: the emoji is one step and é plus the emoji end at column 2.
    // Up on the first line goes to column 0 and down on the last to its end. From the rows,
    // MoveWordRight passes a run of word runes and then the run after it, so foo.bar goes from 0
    // to 4, and ab followed by two raw bytes stops at 4 before cd.
    const Case cases[] = {
        {"left within line", "ab\ncd", {1, 1}, &Buffer::MoveLeft, {1, 0}},
        {"left from column 0", "ab\ncd", {1, 0}, &Buffer::MoveLeft, {0, 2}},
        {"left at start", "ab", {0, 0}, &Buffer::MoveLeft, {0, 0}},
        {"right at line end", "ab\ncd", {0, 2}, &Buffer::MoveRight, {1, 0}},
        {"right at text end", "ab\ncd", {1, 2}, &Buffer::MoveRight, {1, 2}},
        {"right over astral rune", "\U0001F600x", {0, 0}, &Buffer::MoveRight, {0, 1}},
        {"up on first line", "abc\nd", {0, 2}, &Buffer::MoveUp, {0, 0}},
        {"up clamps column", "a\nbcd", {1, 3}, &Buffer::MoveUp, {0, 1}},
        {"down on last line", "abc\nde", {1, 0}, &Buffer::MoveDown, {1, 2}},
        {"down clamps column", "abcd\nx", {0, 3}, &Buffer::MoveDown, {1, 1}},
        {"line start", "  ab", {0, 3}, &Buffer::MoveLineStart, {0, 0}},
        {"line end", "é\U0001F600", {0, 0}, &Buffer::MoveLineEnd, {0, 2}},
        {"buffer start", "ab\ncd", {1, 1}, &Buffer::MoveBufferStart, {0, 0}},
        {"buffer end", "ab\ncde", {0, 1}, &Buffer::MoveBufferEnd, {1, 3}},
        {"word right over word then punctuation",
         "foo.bar",
         {0, 0},
         &Buffer::MoveWordRight,
         {0, 4}},
        {"word right stops at line end", "foo  ", {0, 1}, &Buffer::MoveWordRight, {0, 5}},
        {"word right at line end crosses", "foo\nbar", {0, 3}, &Buffer::MoveWordRight, {1, 0}},
        {"word left", "foo.bar", {0, 7}, &Buffer::MoveWordLeft, {0, 4}},
        {"word left again", "foo.bar", {0, 4}, &Buffer::MoveWordLeft, {0, 0}},
        {"word left at column 0 crosses", "foo\nbar", {1, 0}, &Buffer::MoveWordLeft, {0, 3}},
        {"word left stops at column 0", "  x", {0, 2}, &Buffer::MoveWordLeft, {0, 0}},
        {"unicode letters and digits are word runes",
         "éa_٣𝑥 b",
         {0, 0},
         &Buffer::MoveWordRight,
         {0, 6}},
        {"an invalid byte is not a word rune",
         "ab\xff\xfe"
         "cd",
         {0, 0},
         &Buffer::MoveWordRight,
         {0, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Buffer b = withText(c.text, c.from);
        (b.*c.move)();
        EXPECT_EQ(b.Cursor(), c.want) << b.Cursor().Line << "," << b.Cursor().Col;
    }
}

TEST(Cursor, ACharacterAndItsMarksAreOneStep) {
    using Move = void (Buffer::*)();
    struct Case {
        const char* name;
        std::string_view text;
        Position from;
        Move move;
        Position want;
    };
    // e with two combining marks is three runes but one cursor step, 0 to 3 either way; a tab or
    // the line start gives a mark nothing to join, so it is a step of its own.
    const Case cases[] = {
        {"right over the marks", "e\u0301\u0323x", {0, 0}, &Buffer::MoveRight, {0, 3}},
        {"left over the marks", "e\u0301\u0323x", {0, 3}, &Buffer::MoveLeft, {0, 0}},
        {"a wide character is one rune", "中文", {0, 0}, &Buffer::MoveRight, {0, 1}},
        {"up lands after the marks", "e\u0301x\nab", {1, 1}, &Buffer::MoveUp, {0, 2}},
        {"a mark after a tab stands alone", "\t\u0301x", {0, 1}, &Buffer::MoveRight, {0, 2}},
        {"a mark at the line start stands alone", "\u0301x", {0, 0}, &Buffer::MoveRight, {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Buffer b = withText(c.text, c.from);
        (b.*c.move)();
        EXPECT_EQ(b.Cursor(), c.want) << b.Cursor().Line << "," << b.Cursor().Col;
    }

    // Delete takes the character with its marks; Backspace one rune, so an accent typed by
    // mistake can go alone.
    Buffer b = withText("e\u0301\u0323x");
    // From column 0 Delete takes all three runes of the marked e, leaving only x.
    b.Delete();
    EXPECT_EQ(b.Line(0), "x");
    b = withText("e\u0301\u0323x", {0, 3});
    // From column 3 Backspace removes only U+0323, the last mark.
    b.Backspace();
    EXPECT_EQ(b.Line(0), "e\u0301x");

    // A double click on an accented word selects its last accent too.
    b = withText("cafe\u0301 x");
    // cafe plus U+0301 is five runes, so the word ends at column 5, not 4.
    b.SelectWord({0, 1});
    EXPECT_EQ(b.Selection(), (Range{{0, 0}, {0, 5}}));
}

// No goal column is kept: from column 5 the short line clamps to 2 and the next MoveDown stays at
// 2.
TEST(Cursor, MovingDownThroughAShortLineLosesTheColumn) {
    Buffer b = withText("abcdef\nab\nabcdef", {0, 5});
    b.MoveDown();
    b.MoveDown();
    EXPECT_EQ(b.Cursor(), (Position{2, 2}));
}

TEST(Cursor, MovesDropTheSelectionUnlessNothingChanges) {
    Buffer b = withText("ab");
    b.SelectAll();
    // The cursor is already at the end, so the move changes nothing and the selection stays;
    // MoveLeft below does move and drops it.
    b.MoveRight();  // already at the end: nothing changes
    EXPECT_EQ(b.Selection(), (Range{{0, 0}, {0, 2}}));
    b.MoveLeft();
    EXPECT_FALSE(b.Selection());
}

TEST(Columns, TabsReachTheNextStopWideCharactersTakeTwoCellsAndMarksNone) {
    struct Case {
        std::string_view line;
        int col, display;
    };
    // A mark with nothing to join, at the line start or after a tab, keeps a cell of its own.
    const Case display[] = {
        {"\tab", 1, 8},           {"\tab", 3, 10},    {"a\tb", 2, 8},
        {"abcdefgh\t", 9, 16},    {"é\tx", 2, 8},     {"\U0001F600世\t", 2, 4},
        {"\U0001F600世\t", 3, 8}, {"ab", 9, 2},       {"ab", -1, 0},
        {"e\u0301x", 2, 1},       {"e\u0301x", 3, 2}, {"\t\u0301x", 2, 9},
        {"\u0301x", 1, 1},        {"a\xff中", 3, 4},
    };
    for (const Case& c : display) {
        Buffer b = withText(c.line);
        EXPECT_EQ(b.DisplayColumn(0, c.col), c.display) << c.line << " col " << c.col;
    }
    struct Back {
        std::string_view line;
        int screen, col;
    };
    // The right half of a wide character gives that character, never the mark after it.
    const Back back[] = {
        {"\tab", 0, 0},           {"\tab", 7, 0},
        {"\tab", 8, 1},           {"\tab", 9, 2},
        {"\tab", 40, 3},          {"a\tb", 3, 1},
        {"é\U0001F600\tx", 1, 1}, {"é\U0001F600\tx", 5, 2},
        {"é\U0001F600\tx", 8, 3}, {"ab", -2, 0},
        {"é\U0001F600\tx", 2, 1}, {"e\u0301x", 0, 0},
        {"e\u0301x", 1, 2},       {"中文", 3, 1},
        {"中文", 4, 2},
    };
    for (const Back& c : back) {
        Buffer b = withText(c.line);
        EXPECT_EQ(b.RuneColumn(0, c.screen), c.col) << c.line << " screen " << c.screen;
    }
    Buffer b = withText("x\n\ty");
    EXPECT_EQ(b.DisplayColumn(7, 1), 8) << "line clamped to the last";
    EXPECT_EQ(b.RuneColumn(-3, 5), 1) << "line clamped to the first";
}

// Lines of tens of kilobytes find their columns from places remembered along them; edits before,
// at and after those places (a split line among them) must leave every column as a walk from
// the line's start gives it.
TEST(Columns, LongLinesAgreeWithAWalkFromTheirStartAfterEdits) {
    // Pieces mix a tab, two- and four-byte characters, a wide character, a base with a mark, ASCII
    // and a lone invalid byte, so edits can make or break joins between neighbours.
    static const std::string pieces[] = {"\t",      "é",   "\U0001F600", "中",
                                         "e\u0301", "abc", "\xff",       "x"};
    for (bool ascii : {true, false}) {
        SCOPED_TRACE(ascii ? "ascii" : "mixed");
        // Fixed seeds make each run reproducible; the ascii run uses only ab and tabs.
        std::mt19937 rng(ascii ? 5 : 6);
        auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
        auto piece = [&] { return ascii ? std::string(pick(2) ? "ab" : "\t") : pieces[pick(8)]; };
        std::string line;
        while (line.size() < 90000) {
            line += piece();
        }
        Buffer b = withText(line + "\nshort");
        for (int step = 0; step < 120; ++step) {
            int len = b.LineLen(0);
            // Edits land at the start, the end, the middle or a random column, with up to two
            // runes replaced (pick(3) is 0 to 2) and the end clamped to the line length.
            int at = std::array{0, len, len / 2, static_cast<int>(pick(len + 1))}[pick(4)];
            std::string text = pick(40) == 0 ? "\n" : piece();
            b.ReplaceRange({0, at}, {0, std::min(len, at + static_cast<int>(pick(3)))}, text);
            // Each rune's first screen column, from the line's start.
            std::string_view s = b.LineView(0);
            std::vector<int> starts{0};
            bool joins = false;
            for (size_t i = 0; i < s.size();) {
                utf8::Decoded d = DecodeRuneOrByte(s.substr(i));
                int c = starts.back();
                starts.push_back(
                    d.rune == U'\t'
                        ? c + 8 - c % 8
                        : c + (s[i] >= 0 && s[i] != '\t' ? 1 : utf8::CellWidth(d.rune, joins)));
                joins = d.rune != U'\t';
                i += d.size;
            }
            // starts holds each rune's first cell plus the line's end, so its size is LineLen plus
            // one.
            ASSERT_EQ(static_cast<int>(starts.size()) - 1, b.LineLen(0));
            for (int k = 0; k < 6; ++k) {
                // The first probe is the line end; the others are random columns, the end
                // included.
                int col = k == 0 ? b.LineLen(0) : static_cast<int>(pick(starts.size()));
                ASSERT_EQ(b.DisplayColumn(0, col), starts[static_cast<size_t>(col)])
                    << "step " << step << " col " << col;
                int screen = static_cast<int>(pick(static_cast<size_t>(starts.back()) + 10));
                auto past = std::upper_bound(starts.begin() + 1, starts.end(), screen);
                // The screen cell runs up to nine past the line's last cell to exercise clamping;
                // upper_bound finds the first start above it and the rune before covers it. With
                // starts {0, 8, 9}, cell 5 gives 0 and cell 20 gives 2, the line end.
                int want = static_cast<int>(past - starts.begin()) - 1;
                ASSERT_EQ(b.RuneColumn(0, screen), want) << "step " << step << " screen " << screen;
                Buffer::ColumnPlace p = b.ColumnPlaceBefore(0, screen);
                ASSERT_LE(p.Cells, screen);
                // The place must lie at or before the cell and on an exact rune start, so a walk
                // from it gives the same columns as a walk from the line's start.
                ASSERT_EQ(p.Cells, starts[static_cast<size_t>(p.Rune)]) << "step " << step;
            }
        }
    }
}

TEST(ReplaceRange, SplicesTextAndReturnsTheEndOfTheInsertion) {
    struct Case {
        const char* name;
        std::string_view text;
        Position start, end;
        std::string_view insert;
        std::string_view want;
        Position cursor;
    };
    const Case cases[] = {
        {"insert in line", "abc", {0, 1}, {0, 1}, "XY", "aXYbc", {0, 3}},
        {"insert lines", "abc", {0, 1}, {0, 1}, "X\nY\nZ", "aX\nY\nZbc", {2, 1}},
        {"insert trailing break", "abc", {0, 3}, {0, 3}, "\n", "abc\n", {1, 0}},
        {"replace across lines", "ab\ncd\nef", {0, 1}, {2, 1}, "-", "a-f", {0, 2}},
        {"reversed ends", "ab\ncd\nef", {2, 1}, {0, 1}, "-", "a-f", {0, 2}},
        {"out of range ends clamp", "ab\ncd", {-5, 3}, {9, 9}, "x", "x", {0, 1}},
        {"column past line end", "ab\ncd", {0, 7}, {1, 0}, "", "abcd", {0, 2}},
        {"CR is not special", "ab", {0, 1}, {0, 1}, "\r\r", "a\r\rb", {0, 3}},
        {"non-ASCII columns", "é\U0001F600世", {0, 1}, {0, 2}, "ü", "éü世", {0, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Buffer b = withText(c.text);
        // SelectAll beforehand shows that ReplaceRange clears an existing selection.
        b.SelectAll();
        Position got = b.ReplaceRange(c.start, c.end, c.insert);
        EXPECT_EQ(b.Text(), c.want);
        EXPECT_EQ(got, c.cursor);
        EXPECT_EQ(b.Cursor(), c.cursor);
        EXPECT_FALSE(b.Selection());
    }
}

TEST(ReplaceRange, TextMayViewTheLinesItReplaces) {
    Buffer b = withText("hello\nworld");
    b.ReplaceRange({0, 0}, {1, 5}, b.LineView(1));
    EXPECT_EQ(b.Text(), "world");
    b.SelectAll();
    b.Insert(b.LineView(0));
    EXPECT_EQ(b.Text(), "world");
}

TEST(Editing, Operations) {
    struct Case {
        const char* name;
        std::string_view text;
        Position cursor;
        std::function<void(Buffer&)> op;
        std::string_view want;
        Position after;
    };
    // std::function holds either a lambda or a member pointer such as &Buffer::Backspace, called
    // with the Buffer. Worked rows: in four spaces and x at column 2 only two spaces of indent are
    // copied, and the two spaces after the cursor move down with x; deleting the middle line
    // clamps column 3 to g's length 1; deleting the last line moves to the line above, clamping
    // column 3 to 2.
    const Case cases[] = {
        {"newline copies indentation",
         "  \tx",
         {0, 4},
         &Buffer::InsertNewlineAndIndent,
         "  \tx\n  \t",
         {1, 3}},
        {"newline cuts indentation at cursor",
         "    x",
         {0, 2},
         &Buffer::InsertNewlineAndIndent,
         "  \n    x",
         {1, 2}},
        {"newline replaces selection",
         "  ab",
         {0, 2},
         [](Buffer& b) {
             b.Extend(&Buffer::MoveLineEnd);
             b.InsertNewlineAndIndent();
         },
         "  \n  ",
         {1, 2}},
        {"backspace joins at column 0",
         "ab\ncd\nef",
         {2, 0},
         &Buffer::Backspace,
         "ab\ncdef",
         {1, 2}},
        {"backspace one rune", "a\U0001F600b", {0, 2}, &Buffer::Backspace, "ab", {0, 1}},
        {"backspace at start", "ab", {0, 0}, &Buffer::Backspace, "ab", {0, 0}},
        {"backspace deletes selection only",
         "abcd",
         {0, 1},
         [](Buffer& b) {
             b.Extend(&Buffer::MoveRight);
             b.Backspace();
         },
         "acd",
         {0, 1}},
        {"delete rune", "abc", {0, 1}, &Buffer::Delete, "ac", {0, 1}},
        {"delete joins at line end", "ab\ncd", {0, 2}, &Buffer::Delete, "abcd", {0, 2}},
        {"delete at text end", "ab\ncd", {1, 2}, &Buffer::Delete, "ab\ncd", {1, 2}},
        {"line above keeps cursor on its text",
         "ab\ncd",
         {1, 1},
         &Buffer::InsertLineAbove,
         "ab\n\ncd",
         {2, 1}},
        {"delete only line", "abc", {0, 2}, &Buffer::DeleteLine, "", {0, 0}},
        {"delete last of three lines",
         "ab\ncd\nefg",
         {2, 3},
         &Buffer::DeleteLine,
         "ab\ncd",
         {1, 2}},
        {"delete middle line", "ab\ncdef\ng", {1, 3}, &Buffer::DeleteLine, "ab\ng", {1, 1}},
        {"insert replaces selection",
         "abcd",
         {0, 3},
         [](Buffer& b) {
             // The cursor at column 3 becomes the anchor, so the selection spans columns 1 to 3
             // and Insert replaces bc.
             b.SetCursorKeepingSelection({0, 1});
             b.Insert("X\nY");
         },
         "aX\nYd",
         {1, 1}},
        {"raw byte rune inserts the byte",
         "ab",
         {0, 1},
         [](Buffer& b) { b.InsertRune(RawByteRune(0xE9)); },
         "a\xe9"
         "b",
         {0, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Buffer b = withText(c.text, c.cursor);
        c.op(b);
        EXPECT_EQ(b.Text(), c.want);
        EXPECT_EQ(b.Cursor(), c.after) << b.Cursor().Line << "," << b.Cursor().Col;
    }
}

TEST(Selection, WordsAndRanges) {
    Buffer b = withText("x a_b9 é\ny");
    // Underscore and digits are word runes, so any column from 2 to 5 selects the whole a_b9.
    for (int col = 2; col < 6; ++col) {
        b.SelectWord({0, col});
        EXPECT_EQ(b.Selection(), (Range{{0, 2}, {0, 6}})) << col;
        EXPECT_EQ(b.SelectedText(), "a_b9");
    }
    b.SelectWord({0, 6});  // a space: the cursor only
    EXPECT_FALSE(b.Selection());
    EXPECT_EQ(b.Cursor(), (Position{0, 6}));
    b.SelectWord({0, 8});  // the line's end
    EXPECT_FALSE(b.Selection());

    b.SetCursor({0, 4});
    b.Extend(&Buffer::MoveDown);
    EXPECT_EQ(b.Selection(), (Range{{0, 4}, {1, 1}}));
    b.Extend(&Buffer::MoveBufferStart);  // past the anchor: the range is ordered
    EXPECT_EQ(b.Selection(), (Range{{0, 0}, {0, 4}}));
    // Moving back onto the anchor leaves an empty range, which counts as no selection, so
    // DeleteSelection returns false and changes nothing.
    b.SetCursorKeepingSelection({0, 4});  // back onto the anchor: empty, no selection
    EXPECT_FALSE(b.Selection());
    EXPECT_FALSE(b.DeleteSelection());
    EXPECT_EQ(b.Text(), "x a_b9 é\ny");
}

TEST(Selection, SelectedTextJoinsWithLineFeedsInACrLfBuffer) {
    Buffer b = withText("ab\r\ncd\r\n");
    b.SelectAll();
    // Selected lines are joined with LF whatever their breaks, yet deleting them leaves one empty
    // line that keeps a CR LF and the final newline.
    EXPECT_EQ(b.SelectedText(), "ab\ncd");
    EXPECT_TRUE(b.DeleteSelection());
    EXPECT_EQ(b.Text(), "\r\n");
}

TEST(InvalidBytes, AreRunesOfTheirOwnAndSurviveEditsAroundThem) {
    Buffer b = withText("caf\xe9 \xc3\n\xff");
    // A lone 0xE9 and a trailing 0xC3 are not valid UTF-8, so each becomes one raw byte rune and
    // the line is six runes long.
    EXPECT_EQ(b.LineRunes(0),
              (std::u32string{U'c', U'a', U'f', RawByteRune(0xE9), U' ', RawByteRune(0xC3)}));
    EXPECT_EQ(b.LineLen(0), 6);
    b.SetCursor({1, 1});
    b.InsertRune(U'!');
    b.SetCursor({0, 4});
    // Deleting the space puts 0xE9 before 0xC3, still not a valid sequence, so they stay two runes
    // and the length drops to 5.
    b.Delete();
    EXPECT_EQ(b.Text(), "caf\xe9\xc3\n\xff!");
    EXPECT_EQ(b.LineLen(0), 5);
}

TEST(InvalidBytes, UndoRestoresTheBytesWhenAnEditJoinsTwoIntoACharacter) {
    // Removing the x makes C3 A9 an é: rune columns shift, the history still restores bytes.
    Buffer b = withText("\xc3x\xa9y");
    b.SetCursor({0, 2});
    // Backspace at column 2 removes x, and C3 A9 now decode as é, so the line is two runes and z
    // goes in at column 1; two Undos still give back the original bytes and the cursor before the
    // Backspace.
    b.Backspace();
    EXPECT_EQ(b.Text(), "\xc3\xa9y");
    EXPECT_EQ(b.LineLen(0), 2);
    b.InsertRune(U'z');
    EXPECT_EQ(b.Text(), "\xc3\xa9zy");
    ASSERT_TRUE(b.Undo());
    ASSERT_TRUE(b.Undo());
    EXPECT_EQ(b.Text(), "\xc3x\xa9y");
    EXPECT_EQ(b.Cursor(), (Position{0, 2}));
    ASSERT_TRUE(b.Redo());
    ASSERT_TRUE(b.Redo());
    EXPECT_EQ(b.Text(), "\xc3\xa9zy");
}

}  // namespace
}  // namespace tavrin::buffer
