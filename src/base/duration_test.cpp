/*
 * Table-driven tests for ParseDuration and FormatDuration: texts accepted with their nanosecond
 * counts, texts refused outright, and durations whose formatted text must match and parse back to
 * the same count.
 */
#include "base/duration.hpp"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

using std::chrono::nanoseconds;

TEST(Duration, ParsesUnitsFractionsAndSequences) {
    struct Case {
        std::string_view text;
        int64_t nanos;
    };
    // The last two cases are the ends of int64: 9223372036854775808 nanoseconds reaches the limit
    // 2^63, which only the negative sign may take.
    const Case cases[] = {
        {"0", 0},
        {"-0", 0},
        {"0s", 0},
        {"500ms", 500'000'000},
        {"2s", 2'000'000'000},
        {"+2s", 2'000'000'000},
        {"-1s", -1'000'000'000},
        {"1.5s", 1'500'000'000},
        {".5s", 500'000'000},
        {"5.s", 5'000'000'000},
        {"1h30m", 5'400'000'000'000},
        {"1m0.5s", 60'500'000'000},
        {"3us", 3'000},
        {"3\u00b5s", 3'000},
        {"3\u03bcs", 3'000},
        {"7ns", 7},
        {"0.1h", 360'000'000'000},
        {"9223372036854775807ns", INT64_MAX},
        {"-9223372036854775808ns", INT64_MIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto d = ParseDuration(c.text);
        ASSERT_TRUE(d.has_value());
        EXPECT_EQ(d->count(), c.nanos);
    }
}

TEST(Duration, RefusesTextsThatAreNotDurations) {
    // "2s3" fails because its trailing 3 has no unit, "1.2.3s" because the unit name after "1.2"
    // is empty at the second point, and "99999999999999999999h" because the digits overflow.
    for (std::string_view text : {"", "2", "-", "s", ".s", "2x", "2 s", "1.2.3s", "2s3",
                                  "9223372036854775808ns", "99999999999999999999h"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(ParseDuration(text).has_value());
    }
}

TEST(Duration, FormatsShortestExactTextThatParsesBack) {
    struct Case {
        int64_t nanos;
        std::string_view text;
    };
    // INT64_MIN formats through its magnitude 2^63 ns = 9223372036.854775808s, which splits into
    // 2562047h, 47m and 16s.
    const Case cases[] = {
        {0, "0s"},
        {7, "7ns"},
        {1'500, "1.5\u00b5s"},
        {500'000'000, "500ms"},
        {2'000'000'000, "2s"},
        {1'500'000'000, "1.5s"},
        {60'000'000'000, "1m0s"},
        {5'400'000'000'000, "1h30m0s"},
        {-1'500'000'000, "-1.5s"},
        {INT64_MIN, "-2562047h47m16.854775808s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FormatDuration(nanoseconds{c.nanos}), c.text);
        // Each formatted text must also parse back, so the pair checks the round trip and not only
        // the spelling.
        auto back = ParseDuration(c.text);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(back->count(), c.nanos);
    }
}

}  // namespace
}  // namespace tavrin
