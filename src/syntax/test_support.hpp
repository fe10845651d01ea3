#pragma once

// Helpers for the tests of the syntax module and of the modules that register languages (they
// include gtest, so only test code includes this).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "syntax/cache.hpp"
#include "syntax/class.hpp"
#include "syntax/editable_lines.hpp"
#include "syntax/line_source.hpp"
#include "syntax/registry.hpp"

namespace tavrin::syntax {

inline void PrintTo(const Span& s, std::ostream* os) {
    *os << s.Start << "-" << s.End << " " << String(s.Class);
}

inline void PrintTo(const Language& l, std::ostream* os) { *os << l.String(); }

namespace testhelp {

// Pieces random edits insert: the openers and closers of strings, comments and blocks of the
// languages, line ends, names, and bytes that are not valid UTF-8.
inline const std::vector<std::string>& EditFragments() {
    // clang-format off
    static const std::vector<std::string> pieces = {
        "\n", "\n", "\n", "\r\n", " ", "\t", "x", "foo", "func", "type", "struct", "(", ")", "{",
        "}", "[", "]", "\"", "'", "`", "\\", "/*", "*/", "//", "#", "<!--", "-->", "<", ">",
        "```", "~~~", "---", ":", "=", "$", "${", "<<EOF", "EOF", "- ", "*", "_", "0x1p", "1.5e",
        "é", "\xff", std::string("\0", 1), "\xef\xbb\xbf", "<![CDATA[", "]]>", "|", "&", ";",
    };
    // clang-format on
    return pieces;
}

// Edits `text` at random `edits` times and checks after each edit that what the cache gives for
// the lines a view would draw equals highlighting the whole text; every few edits all lines are
// compared. Half of the run the source reports its changes, half it does not.
// With `fullViews` off, the whole text is compared only at the end, so most edits land in lines
// the cache has never scanned.
inline void CheckIncrementalMatchesFull(const Language& language, std::string_view text, int edits,
                                        uint32_t seed, bool fullViews = true) {
    SCOPED_TRACE("language " + language.String() + ", seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
    EditableLines src(text);
    Cache cache(language);
    const auto& pieces = EditFragments();

    auto compare = [&](int from, int to) {
        LineSpans want = Highlight(language, src.Text());
        ASSERT_EQ(static_cast<int>(want.size()), src.LineCount());
        // Line notices a new revision by itself; a view normally calls Update first.
        if (pick(2) == 0) {
            cache.Update(src);
        }
        for (int i = std::max(from, 0); i < std::min(to, src.LineCount()); ++i) {
            ASSERT_EQ(cache.Line(i), want[static_cast<size_t>(i)]) << "line " << i << " of:\n"
                                                                   << src.Text();
        }
        ASSERT_EQ(cache.LineCount(), src.LineCount());
    };

    cache.Update(src);
    compare(0, fullViews ? src.LineCount() : 1);
    for (int e = 0; e < edits; ++e) {
        src.SetReporting(e < edits / 2);
        src.SetMinimalReports(pick(2) == 0);
        int line0 = static_cast<int>(pick(static_cast<size_t>(src.LineCount())));
        size_t col0 = pick(src.Line(line0).size() + 1);
        int line1 = line0;
        size_t col1 = col0;
        if (pick(3) == 0) {  // delete a stretch, possibly over line ends
            line1 = std::min(src.LineCount() - 1, line0 + static_cast<int>(pick(3)));
            col1 = line1 == line0 ? std::min(src.Line(line1).size(), col0 + pick(12))
                                  : pick(src.Line(line1).size() + 1);
        }
        std::string insert;
        for (size_t n = pick(3); n > 0; --n) {
            insert += pieces[pick(pieces.size())];
        }
        src.Replace(line0, col0, line1, col1, insert);
        if (pick(4) == 0 && e + 1 < edits) {
            continue;  // several edits between two draws
        }

        // A view draws a screenful somewhere; now and then it scrolls everywhere.
        int top = static_cast<int>(pick(static_cast<size_t>(src.LineCount())));
        if ((fullViews && e % 25 == 24) || e + 1 == edits) {
            compare(0, src.LineCount());
        } else {
            compare(top, top + 1 + static_cast<int>(pick(30)));
        }
        if (::testing::Test::HasFatalFailure()) {
            return;
        }
    }
}

}  // namespace testhelp
}  // namespace tavrin::syntax
