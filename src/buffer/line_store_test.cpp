#include <gtest/gtest.h>

#include <string_view>

#include "buffer/line_store.hpp"

namespace tavrin::buffer {
namespace {

// Replacements that would leave a line over the limit are refused; each line the text makes is
// measured, with the head joining its first line and the tail its last.
TEST(FitsLines, MeasuresEveryLineTheReplacementLeaves) {
    struct Case {
        const char* name;
        size_t head;
        std::string_view text;
        size_t tail;
        bool want;
    };
    const Case cases[] = {
        {"one line at the limit", 3, "abcd", 3, true},
        {"one line over it", 3, "abcde", 3, false},
        {"head and first line at the limit", 6, "abcd\nx", 0, true},
        {"head and first line over it", 7, "abcd\nx", 0, false},
        {"last line and tail at the limit", 0, "x\nabcd", 6, true},
        {"last line and tail over it", 0, "x\nabcd", 7, false},
        {"a middle line at the limit", 9, "\n0123456789\n", 9, true},
        {"a middle line over it", 9, "\n0123456789a\n", 9, false},
        {"many short lines", 9, "\nab\ncd\nef\n", 9, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FitsLines(c.head, c.text, c.tail, 10), c.want);
    }
}

}  // namespace
}  // namespace tavrin::buffer
