#include "platform/cell_buffer.hpp"

#include <gtest/gtest.h>

#include <string>

#include "base/utf8.hpp"

namespace tavrin::platform {
namespace {

// The row as a terminal would show it: "|" for the right half of a wide character, marks after
// their character.
std::string row(const CellBuffer& b, int y = 0) {
    std::string s;
    for (int x = 0; x < b.Width(); ++x) {
        const Cell& c = b.At(x, y);
        if (c.Rune == WideTail) {
            s += '|';
            continue;
        }
        utf8::AppendRune(s, c.Rune);
        for (char32_t m : c.Marks) {
            if (m != 0) {
                utf8::AppendRune(s, m);
            }
        }
    }
    return s;
}

TEST(CellBuffer, AWriteOverEitherHalfOfAWideCharacterBlanksTheOther) {
    struct Case {
        std::string_view name;
        int x;
        char32_t rune;
        std::string_view want;
    };
    // Each case starts from "a中|b" on a row of five.
    const Case cases[] = {
        {"over the left half", 1, U'x', "ax b "},
        {"over the right half", 2, U'x', "a xb "},
        {"a wide one over the right half", 2, U'文', "a 文| "},
        {"a wide one one cell to the left", 0, U'文', "文| b "},
        {"the right half restyled", 2, WideTail, "a中|b "},
        {"a right half with no left half", 4, WideTail, "a中|b "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CellBuffer b(5, 1);
        b.Set(0, 0, U'a', Style{});
        b.Set(1, 0, U'中', Style{});
        b.Set(3, 0, U'b', Style{});
        ASSERT_EQ(row(b), "a中|b ");
        b.Set(c.x, 0, c.rune, Style{}.With(AttrBold));
        EXPECT_EQ(row(b), c.want);
    }
}

TEST(CellBuffer, EdgesNeverHoldHalfAWideCharacter) {
    CellBuffer b(4, 2);
    b.Set(3, 0, U'中', Style{});  // no room for the right half
    EXPECT_EQ(row(b), "    ");

    b.Set(2, 0, U'中', Style{});
    b.FillArea(0, 0, 3, 1, Cell{U'.', Style{}});  // cuts the wide character at its right edge
    EXPECT_EQ(row(b), "... ");

    b.Set(2, 1, U'中', Style{});
    b.Resize(3, 2);  // the right half falls off
    EXPECT_EQ(row(b, 1), "   ");
}

TEST(CellBuffer, MarksJoinTheCharacterUpToTheLimit) {
    CellBuffer b(3, 1);
    b.Set(0, 0, U'e', Style{});
    b.AddMark(0, 0, U'\u0301');
    b.Set(1, 0, U'中', Style{});
    b.AddMark(2, 0, U'\u0323');  // from the right half, to the wide character
    EXPECT_EQ(row(b), "e\u0301中\u0323|");
    for (int i = 0; i < MaxMarks + 2; ++i) {
        b.AddMark(0, 0, U'\u0300');
    }
    EXPECT_EQ(b.At(0, 0).Marks[MaxMarks - 1], U'\u0300');
    b.Set(0, 0, U'x', Style{});  // a new character comes without the old one's marks
    EXPECT_EQ(row(b), "x中\u0323|");
}

}  // namespace
}  // namespace tavrin::platform
