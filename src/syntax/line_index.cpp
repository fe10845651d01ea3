/*
 * Builds the index once from the whole text: for each line the constructor records its start byte,
 * its length in runes and whether it is pure ASCII. position turns a byte offset into (line,
 * column) by first checking the memoised last line and up to three after it, and only then
 * binary-searching the starts. On a non-ASCII line it counts columns onward from the memoised
 * offset when that lies earlier on the same line. AppendSpans routes ForEachPiece's pieces into
 * the output and drops pieces on lines it lacks.
 */
#include "syntax/line_index.hpp"

#include <algorithm>
#include <cstring>

#include "base/utf8.hpp"

namespace tavrin::syntax {

int CountRunes(std::string_view s) {
    int n = 0;
    size_t i = 0;
    while (i < s.size()) {
        // Most text is ASCII: skip it eight bytes at a time.
        while (i + 8 <= s.size()) {
            uint64_t w;
            std::memcpy(&w, s.data() + i, 8);
            // A word with no high bit set in any of its eight bytes is eight one-byte runes.
            if ((w & 0x8080808080808080ULL) != 0) {
                break;
            }
            i += 8;
            n += 8;
        }
        if (i >= s.size()) {
            break;
        }
        if (static_cast<unsigned char>(s[i]) < 0x80) {
            ++i;
        } else {
            // A multi-byte rune advances by the length DecodeRune reports but still counts as one.
            i += utf8::DecodeRune(s.substr(i)).size;
        }
        ++n;
    }
    return n;
}

LineIndex::LineIndex(std::string_view src) : src_(src) {
    size_t start = 0;
    for (;;) {
        // memchr is called only while start lies inside the text; a text ending in a line feed
        // gets a final empty line, e.g. "a\n" gives starts {0, 2}.
        const void* nl = start < src.size()
                             ? std::memchr(src.data() + start, '\n', src.size() - start)
                             : nullptr;
        size_t end = nl != nullptr ? static_cast<size_t>(static_cast<const char*>(nl) - src.data())
                                   : src.size();
        size_t contentEnd = end;
        // A carriage return is dropped only before a line feed, so one at the very end of the text
        // stays in the last line.
        if (nl != nullptr && contentEnd > start && src[contentEnd - 1] == '\r') {
            --contentEnd;
        }
        std::string_view line = src.substr(start, contentEnd - start);
        int runes = CountRunes(line);
        starts_.push_back(start);
        runeLens_.push_back(runes);
        // When the rune count equals the byte length every rune is one byte, so a column is simply
        // the byte distance from the line start.
        ascii_.push_back(static_cast<size_t>(runes) == line.size());
        if (nl == nullptr) {
            break;
        }
        start = end + 1;
    }
}

std::pair<int, int> LineIndex::position(std::ptrdiff_t offset) const {
    if (offset <= 0) {
        return {0, 0};
    }
    size_t off = std::min(static_cast<size_t>(offset), src_.size());
    // Offsets mostly come in order: look at the last line and the few after it first.
    int line = -1;
    // memoLine_ starts at 0, so the first call already takes this path.
    if (memoLine_ < Count() && starts_[static_cast<size_t>(memoLine_)] <= off) {
        for (int l = memoLine_; l < std::min(memoLine_ + 4, Count()); ++l) {
            if (l + 1 == Count() || off < starts_[static_cast<size_t>(l) + 1]) {
                line = l;
                break;
            }
        }
    }
    if (line < 0) {
        auto it = std::upper_bound(starts_.begin(), starts_.end(), off);
        line = static_cast<int>(it - starts_.begin()) - 1;
    }
    size_t lineStart = starts_[static_cast<size_t>(line)];
    int col;
    if (ascii_[static_cast<size_t>(line)]) {
        col = static_cast<int>(off - lineStart);
    } else if (line == memoLine_ && memoOffset_ >= lineStart && memoOffset_ <= off) {
        col = memoCol_ + CountRunes(src_.substr(memoOffset_, off - memoOffset_));
    } else {
        col = CountRunes(src_.substr(lineStart, off - lineStart));
    }
    // The memo is updated on every call that gets this far, ASCII lines included; offsets at or
    // below 0 leave it untouched.
    memoLine_ = line;
    memoOffset_ = off;
    memoCol_ = col;
    return {line, col};
}

void LineIndex::AppendSpans(LineSpans& out, size_t start, size_t end, Class c) const {
    ForEachPiece(start, end, c, [&](int line, const Span& s) {
        if (static_cast<size_t>(line) < out.size()) {
            out[static_cast<size_t>(line)].push_back(s);
        }
    });
}

}  // namespace tavrin::syntax
