/*
 * Checks the UTF-8 layer on hand-built byte sequences: decoding of valid and malformed forms, and
 * encoder round trips. It also covers classes and case mapping past ASCII, and the cell widths
 * StringWidth and PrefixInCells add up.
 */
#include "base/utf8.hpp"

#include <gtest/gtest.h>

#include "base/error.hpp"

namespace tavrin::utf8 {
namespace {

TEST(Utf8, DecodeAlwaysAdvancesAndRejectsMalformedForms) {
    struct Case {
        std::string_view in;
        char32_t rune;
        size_t size;
    };
    // The NUL case needs an explicit length, since a view of the bare literal would stop at the
    // NUL; it shows NUL decodes as a valid one-byte rune.
    const Case cases[] = {
        {"a", 'a', 1},
        {"\xc3\xa9", U'é', 2},
        {"\xe2\x82\xac", U'€', 3},
        {"\xf0\x9f\x98\x80", U'\U0001F600', 4},
        {"\xc0\xaf", RuneError, 1},          // overlong
        {"\xed\xa0\x80", RuneError, 1},      // surrogate
        {"\xf4\x90\x80\x80", RuneError, 1},  // above U+10FFFF
        {"\xe2\x82", RuneError, 1},          // truncated
        {"\x80", RuneError, 1},              // stray continuation
        {std::string_view("\0", 1), 0, 1},
    };
    for (const Case& c : cases) {
        auto d = DecodeRune(c.in);
        EXPECT_EQ(d.rune, c.rune) << Quote(c.in);
        EXPECT_EQ(d.size, c.size) << Quote(c.in);
    }
    // The emoji's four bytes lie within the look-back from the end, so the whole rune is found.
    EXPECT_EQ(DecodeLastRune("a\xf0\x9f\x98\x80").rune, U'\U0001F600');
    // A continuation byte with no lead before it is one invalid byte.
    EXPECT_EQ(DecodeLastRune("a\x80").size, 1u);
}

TEST(Utf8, EncodeRoundTripsEveryPlane) {
    // The values sit at each encoded-length boundary, so every branch of AppendRune and RuneLen is
    // crossed.
    for (char32_t r :
         {U'\0', U'a', U'\u07ff', U'\u0800', U'\uffff', U'\U00010000', U'\U0010ffff'}) {
        std::string s = EncodeRune(r);
        EXPECT_EQ(s.size(), RuneLen(r));
        EXPECT_EQ(DecodeRune(s).rune, r);
    }
    // A lone surrogate encodes as RuneError's three bytes.
    EXPECT_EQ(EncodeRune(0xD800), "\xef\xbf\xbd");
    // The eight bytes give four runes: 'a', the invalid byte, 'é' and the emoji.
    EXPECT_EQ(RuneCount("a\xffé\U0001F600"), 4u);
}

TEST(Utf8, ClassesAndCaseBeyondAscii) {
    EXPECT_TRUE(IsLetter(U'ß'));
    EXPECT_TRUE(IsLetter(U'日'));
    EXPECT_FALSE(IsLetter(U'_'));
    EXPECT_TRUE(IsDigit(U'٣'));
    EXPECT_FALSE(IsDigit(U'x'));
    EXPECT_EQ(ToLower(U'Ä'), U'ä');
    EXPECT_EQ(ToUpper(U'ж'), U'Ж');
    EXPECT_EQ(Fold(U'K'), Fold(U'\u212a'));  // Kelvin sign
    EXPECT_EQ(Fold(U'ς'), Fold(U'Σ'));
    EXPECT_EQ(Fold(U'𐐀'), Fold(U'𐐨'));  // Deseret, outside the BMP
    EXPECT_EQ(Lower("ÀB\xff"), "àb\xff");
}

TEST(Utf8, WidthsAreTheCellsATerminalGives) {
    struct Case {
        char32_t rune;
        int width;
    };
    const Case cases[] = {
        {U'a', 1},      {U'~', 1},        {U'é', 1},          {U'€', 1},
        {U'中', 2},     {U'Ａ', 2},       {U'\U0001F600', 2}, {U'\u3000', 2},  // ideographic space
        {U'\u0301', 0}, {U'\u200b', 0},   {U'\u200d', 0},     {U'\ufe0f', 0},
        {U'\t', 1},     {U'\x01', 1},     {U'\x7f', 1},       {U'\x85', 1},  // drawn as U+FFFD
        {0xDC80, 1},    {MaxRune + 1, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Width(c.rune), c.width) << std::hex << static_cast<uint32_t>(c.rune);
    }
}

TEST(Utf8, StringWidthKeepsMarksWithTheirCharacter) {
    struct Case {
        std::string_view text;
        int width;
    };
    const Case cases[] = {
        {"", 0},
        {"abc", 3},
        {"中文x", 5},
        {"e\u0301te\u0301", 3},
        {"\u0301x", 2},  // a mark with nothing to join takes a cell of its own
        {"\U0001F600\ufe0f", 2},
        {"a\xff"
         "b",
         3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StringWidth(c.text), c.width) << Quote(c.text);
    }
}

TEST(Utf8, PrefixInCellsNeverSplitsACharacterFromItsMarks) {
    struct Case {
        std::string_view text;
        int cells;
        std::string_view prefix;
        int width;
    };
    // The second wide character does not fit in the last cell.
    const Case cases[] = {
        {"abc", 2, "ab", 2},           {"中文", 3, "中", 2}, {"中文", 1, "", 0},
        {"e\u0301x", 1, "e\u0301", 1}, {"ab", 5, "ab", 2},   {"ab", 0, "", 0},
    };
    for (const Case& c : cases) {
        // The width starts at -1, a value the call never writes, so an unset width fails the
        // check.
        int w = -1;
        EXPECT_EQ(PrefixInCells(c.text, c.cells, &w), c.prefix) << Quote(c.text) << c.cells;
        EXPECT_EQ(w, c.width) << Quote(c.text) << c.cells;
    }
}

}  // namespace
}  // namespace tavrin::utf8
