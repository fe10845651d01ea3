#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

#include "syntax/class.hpp"
#include "syntax/registry.hpp"

namespace tavrin::syntax {

// Maps byte offsets of a text to (line, rune column) positions, for highlighters that tokenize
// the whole text and need to place byte ranges on lines. Borrows the text: it must outlive the
// index. Not safe for concurrent use (it remembers the last position it computed).
class LineIndex {
public:
    explicit LineIndex(std::string_view src);

    // The number of lines: the line feeds plus one.
    int Count() const { return static_cast<int>(starts_.size()); }

    // Appends the byte range [start, end) with class c to `out`, split at line ends: one span on
    // each line the range touches, none for empty pieces. Columns never reach past a line's last
    // rune, so a carriage return before a line feed is never coloured. Lines that `out` does not
    // have are skipped. Ranges are cheapest in ascending order.
    void AppendSpans(LineSpans& out, size_t start, size_t end, Class c) const;

    // The pieces AppendSpans would append for [start, end), each as f(line, span), without an
    // output to check lines against.
    template <class F>
    void ForEachPiece(size_t start, size_t end, Class c, F&& f) const {
        auto [firstLine, firstCol] = position(static_cast<std::ptrdiff_t>(start));
        auto [lastLine, lastCol] = position(static_cast<std::ptrdiff_t>(end));
        auto piece = [&](int line, int from, int to) {
            to = std::min(to, RuneLen(line));
            if (from < to) {
                f(line, Span{from, to, c});
            }
        };
        if (firstLine == lastLine) {
            piece(firstLine, firstCol, lastCol);
            return;
        }
        piece(firstLine, firstCol, RuneLen(firstLine));
        for (int line = firstLine + 1; line < lastLine; ++line) {
            piece(line, 0, RuneLen(line));
        }
        piece(lastLine, 0, lastCol);
    }

    // The line that holds byte `offset` and the number of runes between the line's start and
    // the offset. Offsets below 0 give (0, 0); larger ones are limited to the text's length.
    std::pair<int, int> position(std::ptrdiff_t offset) const;

    // The length of line i in runes, without its line feed and a carriage return before it.
    int RuneLen(int line) const { return runeLens_[static_cast<size_t>(line)]; }

private:
    std::string_view src_;
    std::vector<size_t> starts_;
    std::vector<int> runeLens_;
    std::vector<bool> ascii_;  // whether a line is pure ASCII, so its columns are byte counts
    // The last position computed, from which the next one on the same line continues: tokens
    // come in order, and counting from the line start each time would be quadratic on a long
    // line.
    mutable size_t memoOffset_ = 0;
    mutable int memoLine_ = 0;
    mutable int memoCol_ = 0;
};

// Counts the runes of `s` as the highlighters do: each byte that is not valid UTF-8 is one rune.
int CountRunes(std::string_view s);

}  // namespace tavrin::syntax
