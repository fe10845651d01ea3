/*
 * Tests the exception-free JSON layer through its public calls: Check's messages and offsets,
 * StringEnd across many alignments of escapes and bad bytes, Members keeping the input's own
 * bytes, and Parse, Encode, Field and Decode on invalid UTF-8, lone surrogates and values of the
 * wrong kind. Expected results are literal texts, so any change to a message's wording shows up
 * here.
 */
#include "base/json.hpp"

#include <cmath>

#include <gtest/gtest.h>

namespace tavrin::json {
namespace {

TEST(Json, CheckFindsWhatIsWrongAndWhere) {
    struct Case {
        std::string_view text, error;
    };
    // An empty expected error means the text must pass.
    const Case cases[] = {
        {R"( {"a":[1,-2.5e+3,true,null,"\u00e9\n"]} )", ""},
        {"", "json: unexpected end of JSON input"},
        {"{\"a\":1", "json: unexpected end of JSON input"},
        {"{'a':1}",
         "json: invalid character '\\'' looking for beginning of object key string "
         "(offset 1)"},
        {"[1,]", "json: invalid character ']' looking for beginning of value (offset 3)"},
        {"01", "json: invalid character '1' after top-level value (offset 1)"},
        {"\"a\x01\"", "json: invalid character '\\x01' in string literal (offset 2)"},
        {"\"\\x\"", "json: invalid character 'x' in string escape code (offset 2)"},
        {"nul", "json: unexpected end of JSON input"},
        {"{} {}", "json: invalid character '{' after top-level value (offset 3)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Status got = Check(c.text);
        // A failed Status converts to false, so success compares as the empty string.
        EXPECT_EQ(got ? "" : got.error().text, c.error);
    }
    // The depth error must win over the end-of-input error that the unclosed brackets would
    // otherwise give.
    std::string deep(MaxDepth + 1, '[');
    EXPECT_EQ(Check(deep).error().text, "json: exceeded max depth");
    // Past the quick scanner's own depth, and past it with a fault deep inside.
    std::string nested = std::string(100, '[') + "{\"k\":[]}" + std::string(100, ']');
    // A hundred brackets go past the limit of 64 that the quick scanner takes, so this checks the
    // slower path.
    EXPECT_TRUE(Check(nested).has_value());
    // The text is 100 '[' (0 to 99), then {"k":[]} (100 to 107), then ']' from 108. So index 150
    // is a ']' inside the closing run, and a '}' there cannot close an array.
    nested[150] = '}';
    EXPECT_EQ(Check(nested).error().text,
              "json: invalid character '}' after array element (offset 150)");
}

// Strings are scanned many bytes a step: every escape and every bad byte is placed at each
// offset around the step's boundaries, and the string is also cut short right after it.
TEST(Json, StringEndAtEveryOffset) {
    struct Case {
        std::string_view piece;
        bool good;
    };
    const Case cases[] = {
        {"\\n", true},  {"\\\"", true},     {"\\\\", true}, {"\\u00e9", true}, {"\xc3\xa9", true},
        {"\xff", true}, {"\\u12g4", false}, {"\\x", false}, {"\x01", false},   {"\n", false},
    };
    for (const Case& c : cases) {
        // Moving the piece through 40 offsets puts it on either side of any step boundary the
        // scanner uses.
        for (size_t at = 0; at < 40; ++at) {
            SCOPED_TRACE(fmt::format("{} at {}", Quote(c.piece), at));
            // The layout is a quote, `at` letters a, the piece, 20 letters b, and a closing quote.
            std::string text =
                "\"" + std::string(at, 'a') + std::string(c.piece) + std::string(20, 'b') + "\"";
            EXPECT_EQ(StringEnd(text, 0), c.good ? text.size() : std::string_view::npos);
            EXPECT_EQ(Check(text).has_value(), c.good);
            // The cut ends just after the piece, with no closing quote, so even good pieces must
            // give npos.
            std::string cut = text.substr(0, 1 + at + c.piece.size());
            EXPECT_EQ(StringEnd(cut, 0), std::string_view::npos);
        }
    }
    std::string early = "\"" + std::string(17, 'a') + "\"" + std::string(20, 'b') + "\"";
    // The quote at index 18 closes the string, and 19 is just past it; the bytes after it are not
    // looked at.
    EXPECT_EQ(StringEnd(early, 0), 19u);
}

TEST(Json, MembersKeepThePeersBytes) {
    auto got = Members(R"( {"id" : "7", "params":{ "x" : [1, 2] },"k\"ey":null} )");
    ASSERT_TRUE(got.has_value()) << got.error().text;
    ASSERT_EQ(got->size(), 3u);
    EXPECT_EQ((*got)[0].key, "id");
    EXPECT_EQ((*got)[0].value, "\"7\"");
    // The value keeps its inner white space exactly as it was sent.
    EXPECT_EQ((*got)[1].value, R"({ "x" : [1, 2] })");
    EXPECT_EQ((*got)[2].key, "k\"ey");
    EXPECT_EQ((*got)[2].value, "null");
    EXPECT_EQ(Members("[1]").error().text, "json: the value is not an object");
    // Bytes after the object make the whole text fail.
    EXPECT_FALSE(Members(R"({"a":1}x)").has_value());
}

TEST(Json, ReadsAndWritesWithoutThrowing) {
    // Bytes that are not UTF-8 read and write as U+FFFD instead of failing.
    auto v = Parse("{\"s\":\"a\xff\"}");
    ASSERT_TRUE(v.has_value()) << v.error().text;
    // EF BF BD is the UTF-8 encoding of U+FFFD.
    EXPECT_EQ((*v)["s"], "a\xef\xbf\xbd");
    EXPECT_EQ(Encode(Value("b\xfe")).value_or(""), "\"b\xef\xbf\xbd\"");
    // So do escapes of lone surrogates, which the syntax allows; a pair stays one character.
    auto lone = Parse(R"({"s":["a\ud800b","\udc00\\","\ud83d\ude00","\ud83d"],"\udfff":1})");
    ASSERT_TRUE(lone.has_value()) << lone.error().text;
    EXPECT_EQ((*lone)["s"], Value({"a\uFFFDb", "\uFFFD\\", "\U0001F600", "\uFFFD"}));
    auto members = Members(R"({"\udfff":1})");
    ASSERT_TRUE(members.has_value());
    EXPECT_EQ(members->at(0).key, "\uFFFD");
    EXPECT_EQ(Encode(Value(std::nan(""))).error().text,
              "json: unsupported value: a number that is not finite");

    Value obj = Parse(R"({"n":1.5,"i":7,"s":"x","l":[1,"a"],"z":null})").value();
    int i = 0;
    std::string s;
    EXPECT_TRUE(Field(obj, "i", i));
    EXPECT_EQ(i, 7);
    s = "kept";
    EXPECT_TRUE(Field(obj, "z", s));  // null leaves the field alone
    EXPECT_TRUE(Field(obj, "absent", s));
    EXPECT_EQ(s, "kept");
    // 1.5 has a fraction, so it cannot go into an int.
    EXPECT_EQ(Field(obj, "n", i).error().text, "member \"n\": json: a number is not an integer");
    EXPECT_EQ(Field(obj, "i", s).error().text, "member \"i\": json: a number is not a string");
    std::vector<int> list;
    EXPECT_EQ(Field(obj, "l", list).error().text,
              "member \"l\": element 1: json: a string is not an integer");
    std::int64_t big = 0;
    // This number is 2^64 - 1, which is larger than any int64_t, so Decode must fail.
    EXPECT_FALSE(Decode(Parse("18446744073709551615").value(), big).has_value());
}

}  // namespace
}  // namespace tavrin::json
