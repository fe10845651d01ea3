/*
 * Checks Buffer::Find and Buffer::FindPrevious against tables of cases. run loads each case's text
 * into a fresh Buffer, searches from the case's position, and compares the result with the wanted
 * range after both pass through show. Rendering to a string makes a mismatch print as four numbers
 * or "none". SCOPED_TRACE tags each failure with its case name, since every case shares one
 * EXPECT_EQ.
 */
#include <gtest/gtest.h>

#include <optional>

#include "buffer/buffer.hpp"

namespace tavrin::buffer {
namespace {

// One search: needle is sought in text starting at from; want is nullopt when no match may be
// found.
struct Case {
    const char* name;
    std::string_view text;
    std::string_view needle;
    Position from;
    bool matchCase;
    std::optional<Range> want;
};

std::string show(const std::optional<Range>& r) {
    if (!r) {
        return "none";
    }
    return testing::PrintToString(
        std::vector<int>{r->Start.Line, r->Start.Col, r->End.Line, r->End.Col});
}

void run(const Case& c, bool forward) {
    SCOPED_TRACE(c.name);
    Buffer b;
    b.SetText(c.text);
    auto got = forward ? b.Find(c.needle, c.from, c.matchCase)
                       : b.FindPrevious(c.needle, c.from, c.matchCase);
    EXPECT_EQ(show(got), show(c.want));
}

Range on(int line, int start, int end) { return {{line, start}, {line, end}}; }

TEST(Find, ForwardFromAPositionWithWrapAround) {
    // In the first case, nothing at or after column 5 of "zab zz" matches, so the search wraps to
    // the buffer's start and the first hit is on the from line itself, columns 1 to 3. In "columns
    // count runes", é, 😀 and 世 take one column each, so "ab" spans 3 to 5.
    const Case cases[] = {
        {"wraps to the start of the from line", "x\ny\nzab zz", "ab", {2, 5}, true, on(2, 1, 3)},
        {"a match may start at from", "abab", "ab", {0, 2}, true, on(0, 2, 4)},
        {"first match in line order", "xx\nab ab\nab", "ab", {0, 1}, true, on(1, 0, 2)},
        {"from is clamped", "ab\nab", "ab", {9, 9}, true, on(0, 0, 2)},
        {"absent", "abc\ndef", "cd", {0, 0}, true, std::nullopt},
        {"empty needle", "abc", "", {0, 0}, true, std::nullopt},
        {"a line break never matches", "ab\ncd", "b\nc", {0, 0}, false, std::nullopt},
        {"case differs", "X", "x", {0, 0}, true, std::nullopt},
        {"case ignored", "X", "x", {0, 0}, false, on(0, 0, 1)},
        {"capitals in the needle", "let foo = 1", "Foo", {0, 0}, false, on(0, 4, 7)},
        {"capitals in the needle, case kept", "let foo = 1", "Foo", {0, 0}, true, std::nullopt},
        {"columns count runes", "é😀世ab", "ab", {0, 0}, true, on(0, 3, 5)},
        {"non-ASCII folding", "une ÉCOLE", "école", {0, 0}, false, on(0, 4, 9)},
        {"final sigma folds with sigma", "ΟΔΟΣ", "οδος", {0, 0}, false, on(0, 0, 4)},
        {"Kelvin sign in the needle finds k", "ok", "\u212a", {0, 0}, false, on(0, 1, 2)},
        {"k finds the Kelvin sign", "5 \u212a", "k", {0, 0}, false, on(0, 2, 3)},
        {"astral case pair",
         "x \U00010400\U00010401",
         "\U00010428\U00010429",
         {0, 0},
         false,
         on(0, 2, 4)},
        {"astral without case", "a😀b😀", "😀", {0, 2}, true, on(0, 3, 4)},
        {"a raw byte matches only a raw byte", "\xc3\xa9 \xa9", "\xa9", {0, 0}, true, on(0, 2, 3)},
        {"NUL is a character",
         std::string_view("a\0b", 3),
         std::string_view("\0b", 2),
         {0, 0},
         true,
         on(0, 1, 3)},
    };
    for (const Case& c : cases) {
        run(c, true);
    }
}

TEST(Find, BackwardBeforeAPositionWithWrapAround) {
    // A backward match must end at or before from: in "abab" with from at column 3 the second "ab"
    // would end at 4, so 0 to 2 is returned; with from at 4 the second one fits.
    const Case cases[] = {
        {"match must end before from", "abab", "ab", {0, 3}, true, on(0, 0, 2)},
        {"match may end at from", "abab", "ab", {0, 4}, true, on(0, 2, 4)},
        {"rightmost in an earlier line", "ab ab\nx", "ab", {1, 1}, true, on(0, 3, 5)},
        {"wraps to the end", "ab\ncd\nab cd", "cd", {0, 1}, true, on(2, 3, 5)},
        {"wraps onto the from line", "xx ab", "ab", {0, 2}, true, on(0, 3, 5)},
        {"case ignored", "AB ab AB", "ab", {0, 7}, false, on(0, 3, 5)},
        {"non-ASCII folding", "Straße STRASSE straße", "STRAßE", {0, 21}, false, on(0, 15, 21)},
        {"absent", "abc", "x", {0, 3}, false, std::nullopt},
    };
    for (const Case& c : cases) {
        run(c, false);
    }
}

}  // namespace
}  // namespace tavrin::buffer
