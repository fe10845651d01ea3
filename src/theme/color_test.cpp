/*
 * Table-driven checks of ParseColor and KeepsParentColor. Each case runs under SCOPED_TRACE so a
 * failure names its input, and an ASSERT guards each case before it reads the value or the error,
 * either of which would be invalid on the wrong outcome.
 */
#include "theme/color.hpp"

#include <gtest/gtest.h>

namespace tavrin::theme {
namespace {

using platform::Color;

// Covers the names that follow the palette, fixed-RGB names including cyan and magenta, which are
// not palette-backed, hex digits in mixed case, and trimming of spaces, tabs and newlines.
TEST(ParseColor, NamesAndHex) {
    struct Case {
        std::string_view text;
        Color want;
    };
    const Case cases[] = {
        // the basic names follow the terminal's palette
        {"black", Color::Palette(0)},
        {"maroon", Color::Palette(1)},
        {"navy", Color::Palette(4)},
        {"silver", Color::Palette(7)},
        {"gray", Color::Palette(8)},
        {"grey", Color::Palette(8)},
        {"aqua", Color::Palette(14)},
        {"white", Color::Palette(15)},
        // every other CSS name is a fixed colour, including the synonyms of basic names
        {"aliceblue", Color::Hex(0xf0f8ff)},
        {"cyan", Color::Hex(0x00ffff)},
        {"magenta", Color::Hex(0xff00ff)},
        {"darkslategrey", Color::Hex(0x2f4f4f)},
        {"lightgrey", Color::Hex(0xd3d3d3)},
        {"yellowgreen", Color::Hex(0x9acd32)},
        {"#1a2B3c", Color::Hex(0x1a2b3c)},
        {"#FFFFFF", Color::Hex(0xffffff)},
        {" navy ", Color::Palette(4)},
        {"\t#000000\n", Color::Hex(0x000000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto got = ParseColor(c.text);
        // Stops the case before *got when parsing failed, and prints the error text instead.
        ASSERT_TRUE(got.has_value()) << got.error().text;
        EXPECT_EQ(*got, c.want);
    }
}

// Each rejected text misses both branches of ParseColor: wrong letter case, empty, a keep word,
// too few or too many hex digits, a non-digit, a missing '#', or an inner space. The expected
// message keeps the text untrimmed.
TEST(ParseColor, RejectsAnythingElseQuotingTheTextAsGiven) {
    struct Case {
        std::string_view text, want;
    };
    const Case cases[] = {
        {"Navy", R"(unknown colour "Navy")"},
        {" NAVY ", R"(unknown colour " NAVY ")"},
        {"", R"(unknown colour "")"},
        {"default", R"(unknown colour "default")"},
        {"#12345", R"(unknown colour "#12345")"},
        {"#1234567", R"(unknown colour "#1234567")"},
        {"#12345g", R"(unknown colour "#12345g")"},
        {"# 12345", R"(unknown colour "# 12345")"},
        {"123456", R"(unknown colour "123456")"},
        {"light grey", R"(unknown colour "light grey")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto got = ParseColor(c.text);
        ASSERT_FALSE(got.has_value());
        EXPECT_EQ(got.error().text, c.want);
    }
}

// Checks the keep words in several cases and with surrounding spaces, plus near misses that must
// stay false.
TEST(KeepsParentColor, KeepWordsInAnyCase) {
    for (std::string_view s : {"", "default", "DEFAULT", "Default", "-", " default "}) {
        EXPECT_TRUE(KeepsParentColor(s)) << s;
    }
    for (std::string_view s : {"defaults", "--", "none", "navy"}) {
        EXPECT_FALSE(KeepsParentColor(s)) << s;
    }
}

}  // namespace
}  // namespace tavrin::theme
