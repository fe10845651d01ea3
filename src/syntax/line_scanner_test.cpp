/*
 * Tests LineScanner's cursor and emission rules, the quoted-string and block-comment helpers, the
 * ASCII-only character classes, WordSet decoding, and how splitLines and ScanLines hand the carry
 * from line to line. Every expected column is a rune index, not a byte offset.
 */
#include "syntax/line_scanner.hpp"

#include <gtest/gtest.h>

#include "syntax/test_support.hpp"

namespace tavrin::syntax {
namespace {

TEST(LineScanner, MovesWithinTheLineAndEmitsOnlyNonEmptyRanges) {
    std::u32string line = U"  ab=\u00e9";
    LineScanner s(line);
    // Peek returns 0 for columns outside the line, here one before column 0.
    EXPECT_EQ(s.Peek(-1), 0u);
    s.SkipSpaces();
    EXPECT_EQ(s.Pos(), 2);
    EXPECT_TRUE(s.HasPrefix(0, "ab="));
    EXPECT_TRUE(s.HasPrefix(3, "\xc3\xa9"));
    // é is the last rune, at column 5, so "éx" would need a column 6.
    EXPECT_FALSE(s.HasPrefix(3, "\xc3\xa9x"));  // would run past the end
    // IsLetter stops at '=', giving the span [2, 4).
    s.TakeWhile(ClassIdentifier, IsLetter);
    s.Take(1, ClassOperator);
    // An empty range and an inverted range are both dropped.
    s.Emit(3, 3, ClassString);
    s.Emit(4, 2, ClassString);
    // The advance is clamped to the line length of 6.
    s.Advance(10);
    EXPECT_TRUE(s.AtEnd());
    EXPECT_EQ(s.Pos(), 6);
    EXPECT_EQ(s.Peek(0), 0u);
    s.TakeRest(ClassComment);  // nothing left
    EXPECT_EQ(s.Spans(), (std::vector<Span>{{2, 4, ClassIdentifier}, {4, 5, ClassOperator}}));
}

TEST(LineScanner, QuotedStringsAndBlockCommentsStopAtTheLineEnd) {
    struct Case {
        std::u32string_view line;
        std::vector<Span> want;
        int pos;
    };
    const Case quoted[] = {
        {U"'a\\'b' x", {{0, 6, ClassString}}, 6},
        {U"'ab\\\\' x", {{0, 6, ClassString}}, 6},
        {U"'ab\\", {{0, 4, ClassString}}, 4},  // a final backslash escapes nothing
        {U"'ab", {{0, 3, ClassString}}, 3},
    };
    for (const Case& c : quoted) {
        LineScanner s(c.line);
        TakeQuoted(s, '\'', ClassString);
        EXPECT_EQ(s.Spans(), c.want);
        EXPECT_EQ(s.Pos(), c.pos);
    }

    LineScanner open(U"x <!-->y");
    open.Advance(2);
    // The opener covers columns 2 to 5 and the search starts at 6, where "-->" cannot be found, so
    // the span runs to column 8.
    EXPECT_FALSE(OpenBlockComment(open, "<!--", "-->", ClassComment));  // "-->" overlaps the opener
    EXPECT_EQ(open.Spans(), (std::vector<Span>{{2, 8, ClassComment}}));

    LineScanner closed(U"/**/z");
    EXPECT_TRUE(OpenBlockComment(closed, "/*", "*/", ClassComment));
    // The closer is searched from column 2, found there, and Pos() ends behind it at 4.
    EXPECT_EQ(closed.Pos(), 4);

    LineScanner finish(U"a */ b");
    EXPECT_TRUE(FinishBlockComment(finish, "*/", ClassComment));
    EXPECT_EQ(finish.Spans(), (std::vector<Span>{{0, 4, ClassComment}}));
    EXPECT_EQ(finish.Pos(), 4);

    LineScanner still(U"still inside");
    EXPECT_FALSE(FinishBlockComment(still, "*/", ClassComment));
    EXPECT_EQ(still.Spans(), (std::vector<Span>{{0, 12, ClassComment}}));
}

TEST(LineScanner, CharacterClassesAreAsciiOnly) {
    EXPECT_TRUE(IsLetter('_'));
    EXPECT_FALSE(IsLetter(U'\u00e9'));
    EXPECT_FALSE(IsDigit(U'\u0663'));
    EXPECT_TRUE(IsPunctuationRune('.'));
    EXPECT_FALSE(IsPunctuationRune(0));
    EXPECT_TRUE(IsOperatorRune('?'));
    EXPECT_FALSE(IsOperatorRune('.'));
    WordSet words = wordSet({"if", "\xc3\xa9t\xc3\xa9"});
    EXPECT_TRUE(words.Contains(U"\u00e9t\u00e9"));
    EXPECT_FALSE(words.Contains(U"i"));
}

TEST(ScanLines, SplitsLinesAndPassesTheCarryOn) {
    EXPECT_EQ(splitLines(""), std::vector<std::u32string>{U""});
    // The invalid byte becomes U+FFFD, only one carriage return per line is dropped, and the final
    // line feed leaves an empty last line.
    EXPECT_EQ(splitLines("a\r\n\xff\r\r\n"), (std::vector<std::u32string>{U"a", U"\ufffd\r", U""}));

    // The carry counts the lines above; each line reports it as its span's length.
    auto scan = [](std::u32string_view line, const int& above) {
        LineScanner s(line);
        // Emit does not check against the line length, so the one-rune third line gets [0, 2); on
        // the first line the range is empty and nothing is emitted.
        s.Emit(0, above, ClassNumber);
        return std::pair{std::move(s).Spans(), above + 1};
    };
    // The first line receives int{}, which is 0.
    EXPECT_EQ(ScanLines<int>("a\nb\nc", scan),
              (LineSpans{{}, {{0, 1, ClassNumber}}, {{0, 2, ClassNumber}}}));
}

}  // namespace
}  // namespace tavrin::syntax
