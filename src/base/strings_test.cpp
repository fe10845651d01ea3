/*
 * Checks the trimming, hex-digit and line-splitting helpers on their edges. These are empty input,
 * Unicode spaces only TrimSpace removes, bytes beside the hex ranges and empty lines.
 */
#include "base/strings.hpp"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

TEST(Strings, TrimTakesASCIISpaceAndTrimSpaceUnicodeSpaceToo) {
    struct Case {
        std::string_view in, trim, trimSpace;
    };
    const Case cases[] = {
        {"", "", ""},
        {" \t\r\n\v\f", "", ""},
        {"  a b  ", "a b", "a b"},
        {"\u00a0x\u2003", "\u00a0x\u2003", "x"},  // no-break and em spaces
        {"\n\u3000 y \u3000", "\u3000 y \u3000", "y"},
        {"\xff ", "\xff", "\xff"},  // invalid bytes are text, not space
    };
    for (const Case& c : cases) {
        // SCOPED_TRACE attaches the input to any failure from both checks below.
        SCOPED_TRACE(c.in);
        EXPECT_EQ(Trim(c.in), c.trim);
        EXPECT_EQ(TrimSpace(c.in), c.trimSpace);
    }
}

TEST(Strings, HexValue) {
    EXPECT_EQ(HexValue('0'), 0);
    EXPECT_EQ(HexValue('9'), 9);
    EXPECT_EQ(HexValue('a'), 10);
    EXPECT_EQ(HexValue('F'), 15);
    // Each byte sits just outside a digit or letter range, such as '/' before '0' and '`' before
    // 'a', or is a space or NUL.
    for (char c : {'g', 'G', '/', ':', '@', '`', ' ', '\0'}) {
        EXPECT_EQ(HexValue(c), -1) << int(c);
    }
}

TEST(Strings, SplitLinesKeepsEmptyLines) {
    EXPECT_EQ(SplitLines(""), (std::vector<std::string>{""}));
    EXPECT_EQ(SplitLines("a\n\nb"), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(SplitLines("a\n"), (std::vector<std::string>{"a", ""}));
}

}  // namespace
}  // namespace tavrin
