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

// The class the first span covering column `col` gives it, or -1.
inline int ClassAt(const std::vector<Span>& spans, int col) {
    for (const Span& s : spans) {
        if (s.Start <= col && col < s.End) {
            return s.Class;
        }
    }
    return -1;
}

// As CheckIncrementalMatchesFull for a text with lines long enough to be coloured a stretch at a
// time: most edits land in the long lines, and after each a view looks at a stretch of one of
// them somewhere along it, whose colours must be those of a full highlight; now and then every
// line is compared whole.
inline void CheckLongLinesMatchFull(const Language& language, std::string_view text, int edits,
                                    uint32_t seed) {
    SCOPED_TRACE("language " + language.String() + ", seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
    EditableLines src(text);
    Cache cache(language);
    cache.Update(src);
    const auto& pieces = EditFragments();
    auto longest = [&] {
        int best = 0;
        for (int i = 1; i < src.LineCount(); ++i) {
            if (src.Line(i).size() > src.Line(best).size()) {
                best = i;
            }
        }
        return best;
    };
    for (int e = 0; e < edits; ++e) {
        int line =
            pick(4) == 0 ? static_cast<int>(pick(static_cast<size_t>(src.LineCount()))) : longest();
        size_t size = src.Line(line).size();
        // Edits cluster, as typing does, but jump now and then.
        size_t at = pick(3) == 0 ? pick(size + 1) : std::min(size, size / 3 + pick(200));
        size_t end = pick(3) == 0 ? std::min(size, at + pick(6)) : at;
        std::string insert;
        for (size_t n = pick(3); n > 0; --n) {
            std::string piece = pieces[pick(pieces.size())];
            if (piece.find('\n') == std::string::npos || pick(8) == 0) {
                insert += piece;
            }
        }
        src.Replace(line, at, line, end, insert);
        if (pick(4) == 0) {
            continue;  // several edits between two draws
        }
        LineSpans want = Highlight(language, src.Text());
        if (e % 40 == 39 || e + 1 == edits) {
            for (int i = 0; i < src.LineCount(); ++i) {
                ASSERT_EQ(cache.Line(i), want[static_cast<size_t>(i)])
                    << "edit " << e << " line " << i;
            }
            continue;
        }
        int l = longest();
        const std::vector<Span>& full = want[static_cast<size_t>(l)];
        int runes = full.empty() ? 0 : full.back().End;
        int from = pick(3) == 0 ? static_cast<int>(pick(static_cast<size_t>(runes) + 1))
                                : std::max(0, runes / 3 + static_cast<int>(pick(400)) - 200);
        int to = from + 1 + static_cast<int>(pick(150));
        std::vector<Span> got = cache.Line(l, from, to);
        for (int col = from; col < to; ++col) {
            ASSERT_EQ(ClassAt(got, col), ClassAt(full, col)) << "edit " << e << " column " << col;
        }
        // The line below the long one begins in the state the long one leaves.
        if (l + 1 < src.LineCount()) {
            ASSERT_EQ(cache.Line(l + 1), want[static_cast<size_t>(l + 1)]) << "edit " << e;
        }
    }
}

}  // namespace testhelp
}  // namespace tavrin::syntax
