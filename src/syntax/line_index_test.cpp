#include "syntax/line_index.hpp"

#include <gtest/gtest.h>

#include "syntax/test_support.hpp"

namespace tavrin::syntax {
namespace {

TEST(LineIndex, PositionsCountRunesAndClampOffsets) {
    std::string text =
        "\xc3\xa9=1\r\nab\xff"
        "c\n";  // é=1 CR LF, a b <invalid byte> c LF
    LineIndex idx(text);
    ASSERT_EQ(idx.Count(), 3);
    EXPECT_EQ(idx.RuneLen(0), 3);
    EXPECT_EQ(idx.RuneLen(1), 4);
    EXPECT_EQ(idx.RuneLen(2), 0);
    struct Case {
        std::ptrdiff_t offset;
        std::pair<int, int> want;
    };
    const Case cases[] = {
        {-5, {0, 0}}, {0, {0, 0}}, {2, {0, 1}}, {3, {0, 2}},  // "=" is column 1
        {6, {1, 0}},  {9, {1, 3}}, {8, {1, 2}}, {11, {2, 0}}, {100, {2, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(idx.position(c.offset), c.want) << c.offset;
    }
}

TEST(LineIndex, AppendSpansSplitsRangesAtLineEnds) {
    // A token over three lines: the rest of the first, the whole middle, the start of the last.
    std::string text =
        "x = `ab\r\ncd\n\xc3\xa9"
        "f` y";
    LineIndex idx(text);
    LineSpans out(static_cast<size_t>(idx.Count()));
    idx.AppendSpans(out, 4, text.size() - 2, ClassString);
    EXPECT_EQ(out,
              (LineSpans{{{4, 7, ClassString}}, {{0, 2, ClassString}}, {{0, 3, ClassString}}}));

    // An empty middle line gets no span, nor does a last line the range ends at column 0.
    text = "/*\n\n*/\nz";
    LineIndex idx2(text);
    LineSpans out2(static_cast<size_t>(idx2.Count()));
    idx2.AppendSpans(out2, 0, 6, ClassComment);
    idx2.AppendSpans(out2, 3, 7, ClassComment);  // ends right behind the line feed
    EXPECT_EQ(
        out2,
        (LineSpans{{{0, 2, ClassComment}}, {}, {{0, 2, ClassComment}, {0, 2, ClassComment}}, {}}));

    // Lines the output does not have are skipped.
    LineSpans shorter(1);
    idx2.AppendSpans(shorter, 0, 9, ClassComment);
    EXPECT_EQ(shorter, (LineSpans{{{0, 2, ClassComment}}}));
}

TEST(LineIndex, LongLineOfManyRangesStaysLinear) {
    // 200k ranges on one 1 MB line with non-ASCII runes: quadratic column counting would take
    // minutes here.
    std::string text;
    for (int i = 0; i < 200000; ++i) {
        text += "\xc3\xa9xy ";
    }
    LineIndex idx(text);
    LineSpans out(1);
    for (size_t off = 0; off < text.size(); off += 5) {
        idx.AppendSpans(out, off, off + 4, ClassIdentifier);
    }
    ASSERT_EQ(out[0].size(), 200000u);
    EXPECT_EQ(out[0].back(), (Span{799996, 799999, ClassIdentifier}));
}

}  // namespace
}  // namespace tavrin::syntax
