#include <algorithm>
#include <cstring>
#include <string>

#include "buffer/buffer.hpp"

namespace tavrin::buffer {

namespace {

// Stretches of unedited lines longer than this are searched line by line only, so that the
// scratch copy for case-insensitive search stays small.
constexpr size_t maxLoweredStretch = size_t{1} << 20;

char32_t foldRune(char32_t r) { return IsRawByte(r) ? r : utf8::Fold(r); }

char asciiLower(char c) {
    return static_cast<char>(c + ((static_cast<unsigned char>(c - 'A') < 26) << 5));
}

// Finds a needle within single lines. Case-sensitive search compares bytes (memmem), since equal
// runes are equal bytes. Case-insensitive search compares simple case folds rune by rune, which
// keeps a match exactly as many runes long as the needle; when every fold of the needle is ASCII
// an ASCII line is searched as lower-cased bytes, and when one is not, an ASCII line cannot match
// at all (ASCII folds to ASCII). The same byte search over a whole stretch of unedited lines
// tells at once that none of its ASCII lines matches, which is how most of a large file is
// passed over. Scratch space is reused from line to line.
class Matcher {
public:
    Matcher(std::string_view needle, bool matchCase) : matchCase_(matchCase), needle_(needle) {
        for (size_t i = 0; i < needle.size();) {
            auto d = DecodeRuneOrByte(needle.substr(i));
            if (IsRawByte(d.rune)) {
                needleValid_ = false;
            }
            char32_t f = foldRune(d.rune);
            folded_.push_back(f);
            foldedAscii_ = foldedAscii_ && f < 0x80;
            i += d.size;
        }
        if (foldedAscii_) {
            for (char32_t f : folded_) {
                asciiFolded_.push_back(static_cast<char>(f));
            }
        }
    }

    size_t Runes() const { return folded_.size(); }

    // Whether no ASCII line within `bytes` (lines with the line breaks between them) can hold a
    // match: each such line's bytes, or their lower-cased form, lie within them.
    bool MissesAsciiIn(std::string_view bytes) {
        if (matchCase_) {
            return memmem(bytes.data(), bytes.size(), needle_.data(), needle_.size()) == nullptr;
        }
        if (!foldedAscii_) {
            return true;  // see First
        }
        if (bytes.size() > maxLoweredStretch) {
            return false;
        }
        return lowered(bytes.data(), bytes.size()).find(asciiFolded_) == std::string_view::npos;
    }

    // Rune column of the leftmost match starting at or after rune column `from`.
    std::optional<size_t> First(const LineRec& line, size_t from) {
        if (matchCase_) {
            auto at = firstBytes(line, ByteOffset(line, from), line.Size());
            return at ? std::optional(RuneIndex(line, *at)) : std::nullopt;
        }
        if (line.Ascii()) {
            if (!foldedAscii_) {
                return std::nullopt;
            }
            std::string_view hay = lowered(line, from, line.Size());
            size_t at = hay.find(asciiFolded_);
            return at == std::string_view::npos ? std::nullopt : std::optional(from + at);
        }
        const std::u32string& hay = foldedRunes(line, from, line.Runes());
        auto it = std::search(hay.begin(), hay.end(), folded_.begin(), folded_.end());
        if (it == hay.end()) {
            return std::nullopt;
        }
        return from + static_cast<size_t>(it - hay.begin());
    }

    // Rune column of the rightmost match lying wholly before rune column `limit`.
    std::optional<size_t> Last(const LineRec& line, size_t limit) {
        if (matchCase_) {
            auto at = lastBytes(line, ByteOffset(line, limit));
            return at ? std::optional(RuneIndex(line, *at)) : std::nullopt;
        }
        if (line.Ascii()) {
            if (!foldedAscii_) {
                return std::nullopt;
            }
            std::string_view hay = lowered(line, 0, limit);
            size_t at = hay.rfind(asciiFolded_);
            return at == std::string_view::npos ? std::nullopt : std::optional(at);
        }
        const std::u32string& hay = foldedRunes(line, 0, limit);
        auto it = std::find_end(hay.begin(), hay.end(), folded_.begin(), folded_.end());
        if (it == hay.end()) {
            return std::nullopt;
        }
        return static_cast<size_t>(it - hay.begin());
    }

private:
    // Byte offset of the first whole-rune match within bytes [from, limit).
    std::optional<size_t> firstBytes(const LineRec& line, size_t from, size_t limit) const {
        const char* hay = line.data;
        size_t n = needle_.size();
        while (from + n <= limit) {
            auto p = static_cast<const char*>(
                memmem(hay + from, limit - from, needle_.data(), needle_.size()));
            if (p == nullptr) {
                return std::nullopt;
            }
            auto at = static_cast<size_t>(p - hay);
            if (onBoundaries(line, at, at + n)) {
                return at;
            }
            from = at + 1;
        }
        return std::nullopt;
    }

    std::optional<size_t> lastBytes(const LineRec& line, size_t limit) const {
        std::optional<size_t> best;
        size_t from = 0;
        while (auto at = firstBytes(line, from, limit)) {
            best = at;
            from = *at + 1;
        }
        return best;
    }

    // Whether bytes [start, end) of the line are whole runes. Always so when every rune is one
    // byte, or when line and needle are both valid UTF-8; a raw byte of either could otherwise
    // match a piece of a longer character.
    bool onBoundaries(const LineRec& line, size_t start, size_t end) const {
        if (line.OneBytePerRune() || (line.valid && needleValid_)) {
            return true;
        }
        std::string_view s = line.Bytes();
        size_t i = 0;
        while (i < start) {
            i += DecodeRuneOrByte(s.substr(i)).size;
        }
        if (i != start) {
            return false;
        }
        while (i < end) {
            i += DecodeRuneOrByte(s.substr(i)).size;
        }
        return i == end;
    }

    // Bytes [from, to) of an ASCII line, lower-cased.
    std::string_view lowered(const LineRec& line, size_t from, size_t to) {
        return lowered(line.data + from, to - from);
    }
    std::string_view lowered(const char* src, size_t n) {
        if (scratch_.size() < n) {
            scratch_.resize(std::max(n, scratch_.size() * 2));
        }
        char* dst = scratch_.data();
        for (size_t i = 0; i < n; ++i) {
            dst[i] = asciiLower(src[i]);
        }
        return {dst, n};
    }

    // Runes [from, to) of a line, folded.
    const std::u32string& foldedRunes(const LineRec& line, size_t from, size_t to) {
        runes_.clear();
        std::string_view s = line.Bytes();
        size_t i = ByteOffset(line, from);
        for (size_t k = from; k < to; ++k) {
            auto d = DecodeRuneOrByte(s.substr(i));
            runes_.push_back(foldRune(d.rune));
            i += d.size;
        }
        return runes_;
    }

    bool matchCase_;
    std::string_view needle_;
    bool needleValid_ = true;
    std::u32string folded_;
    bool foldedAscii_ = true;
    std::string asciiFolded_;
    std::string scratch_;
    std::u32string runes_;
};

Range matchAt(size_t line, size_t col, size_t runes) {
    int l = static_cast<int>(line);
    int c = static_cast<int>(col);
    return {{l, c}, {l, c + static_cast<int>(runes)}};
}

bool searchable(std::string_view needle) {
    return !needle.empty() && needle.find('\n') == std::string_view::npos;
}

}  // namespace

std::optional<Range> Buffer::Find(std::string_view needle, Position from, bool matchCase) const {
    if (!searchable(needle)) {
        return std::nullopt;
    }
    Position f = clamp(from);
    auto first = static_cast<size_t>(f.Line);
    Matcher m(needle, matchCase);
    std::optional<Range> found;
    auto lookFrom = [&](size_t startLine, size_t startCol) {
        return [&, startLine, startCol](size_t i, const LineRec& line) {
            if (auto col = m.First(line, i == startLine ? startCol : 0)) {
                found = matchAt(i, *col, m.Runes());
                return true;
            }
            return false;
        };
    };
    auto misses = [&](std::string_view bytes) { return m.MissesAsciiIn(bytes); };
    if (lines_.Scan(first, lines_.Count(), misses, lookFrom(first, static_cast<size_t>(f.Col)))) {
        return found;
    }
    // Wrapped: each line whole, so the start of the `from` line is covered too.
    lines_.Scan(0, first + 1, misses, lookFrom(0, 0));
    return found;
}

std::optional<Range> Buffer::FindPrevious(std::string_view needle, Position from,
                                          bool matchCase) const {
    if (!searchable(needle)) {
        return std::nullopt;
    }
    Position f = clamp(from);
    auto first = static_cast<size_t>(f.Line);
    Matcher m(needle, matchCase);
    std::optional<Range> found;
    auto look = [&](size_t limitLine, size_t limitCol) {
        return [&, limitLine, limitCol](size_t i, const LineRec& line) {
            size_t limit = i == limitLine ? limitCol : line.Runes();
            if (auto col = m.Last(line, limit)) {
                found = matchAt(i, *col, m.Runes());
                return true;
            }
            return false;
        };
    };
    auto misses = [&](std::string_view bytes) { return m.MissesAsciiIn(bytes); };
    if (lines_.ScanBack(0, first + 1, misses, look(first, static_cast<size_t>(f.Col)))) {
        return found;
    }
    size_t n = lines_.Count();
    lines_.ScanBack(0, n, misses, look(n - 1, lines_.At(n - 1).Runes()));
    return found;
}

}  // namespace tavrin::buffer
