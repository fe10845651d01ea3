/*
 * Tests that sentinels survive twenty layers of Wrap by identity rather than by text, that
 * Expected carries either a value or a wrapped message, and that Quote escapes quotes, control
 * bytes, invalid UTF-8 and invisible runes while keeping printable non-ASCII text.
 */
#include "base/error.hpp"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

constexpr Sentinel ErrThing{"pkg: thing"};
constexpr Sentinel ErrOther{"pkg: thing"};  // same text, different identity

TEST(Error, WrapKeepsSentinelThroughAnyDepth) {
    Error e = MakeError(ErrThing, "\"x\"");
    for (int i = 0; i < 20; ++i) {
        e = Wrap("level", e);
    }
    EXPECT_TRUE(Is(e, ErrThing));
    EXPECT_FALSE(Is(e, ErrOther));
    EXPECT_TRUE(e.text.starts_with("level: level: "));
    EXPECT_TRUE(e.text.ends_with("pkg: thing: \"x\""));
    // A plain message with the sentinel's text has a null kind, so Is is false.
    EXPECT_FALSE(Is(MakeError("pkg: thing"), ErrThing));
}

TEST(Error, ExpectedCarriesValueOrError) {
    auto f = [](bool ok) -> Expected<int> {
        if (!ok) {
            return Fail(Wrap("buffer: save a.go", MakeError("permission denied")));
        }
        return 7;
    };
    ASSERT_TRUE(f(true));
    EXPECT_EQ(*f(true), 7);
    ASSERT_FALSE(f(false));
    EXPECT_EQ(f(false).error().text, "buffer: save a.go: permission denied");
}

TEST(Quote, EscapesLikeGo) {
    struct Case {
        std::string_view in, want;
    };
    const Case cases[] = {
        {"", R"("")"},
        {"plain", R"("plain")"},
        {"a\"b\\c", R"("a\"b\\c")"},
        {"tab\there\n", R"("tab\there\n")"},
        {"\x01", R"("\x01")"},
        {"\xff", R"("\xff")"},
        {"größe", R"("größe")"},
        {"\u200b", R"("\u200b")"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Quote(c.in), c.want) << c.in;
    }
}

}  // namespace
}  // namespace tavrin
