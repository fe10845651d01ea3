/*
 * Implements LineScanner's cursor moves and span emission, the quoted-string and block-comment
 * helpers built on them, and the UTF-8 decoding that turns text into rune lines. runesAt and
 * findRunes compare a UTF-8 needle rune by rune against an already decoded line, so needles need
 * no separate decoding. Advance clamps and Emit drops empty ranges, so the helpers can compute
 * ends freely and still leave the scanner inside the line. splitLines and DecodeLine produce the
 * rune lines that scanners and WordSet lookups work on.
 */
#include "syntax/line_scanner.hpp"

#include <algorithm>

#include "base/utf8.hpp"

namespace tavrin::syntax {
namespace {

// Whether the runes of `want` (UTF-8) stand at column `at` of `line`.
bool runesAt(std::u32string_view line, int at, std::string_view want) {
    if (at < 0) {
        return false;
    }
    size_t col = static_cast<size_t>(at);
    size_t i = 0;
    while (i < want.size()) {
        auto [r, n] = utf8::DecodeRune(want.substr(i));
        // A needle that would run past the end of the line fails here rather than reading beyond
        // it.
        if (col >= line.size() || line[col] != r) {
            return false;
        }
        ++col;
        i += n;
    }
    return true;
}

// The first column at or after `from` where `want` stands, or -1.
int findRunes(std::u32string_view line, int from, std::string_view want) {
    // A plain scan from each column, costing about line length times needle length.
    for (int i = std::max(from, 0); i < static_cast<int>(line.size()); ++i) {
        if (runesAt(line, i, want)) {
            return i;
        }
    }
    return -1;
}

}  // namespace

bool LineScanner::HasPrefix(int offset, std::string_view want) const {
    return runesAt(line_, pos_ + offset, want);
}

// The upper bound is never below 0, which keeps std::clamp's low <= high rule; with pos 2, length
// 6 and n 10 the result is 6.
void LineScanner::Advance(int n) { pos_ = std::clamp(pos_ + n, 0, std::max(Len(), pos_)); }

void LineScanner::SkipSpaces() {
    while (pos_ < Len() &&
           (line_[static_cast<size_t>(pos_)] == ' ' || line_[static_cast<size_t>(pos_)] == '\t')) {
        ++pos_;
    }
}

void LineScanner::Emit(int start, int end, Class c) {
    if (start < end) {
        spans_.push_back(Span{start, end, c});
    }
}

void LineScanner::Take(int n, Class c) {
    int start = pos_;
    Advance(n);
    Emit(start, pos_, c);
}

void LineScanner::TakeRest(Class c) {
    int start = pos_;
    pos_ = std::max(pos_, Len());
    Emit(start, pos_, c);
}

void TakeQuoted(LineScanner& s, char32_t quote, Class c) {
    int start = s.Pos();
    int len = s.Len();
    const std::u32string_view& line = s.Line();
    int i = start + 1;
    while (i < len) {
        char32_t r = line[static_cast<size_t>(i)];
        // A backslash skips the next rune only if one exists, so a final backslash is an ordinary
        // rune and the string runs to the end.
        if (r == '\\' && i + 1 < len) {
            i += 2;
            continue;
        }
        if (r == quote) {
            // Advancing by the distance from start puts Pos() just behind the closing quote.
            s.Advance(i + 1 - start);
            s.Emit(start, s.Pos(), c);
            return;
        }
        ++i;
    }
    s.TakeRest(c);
}

bool OpenBlockComment(LineScanner& s, std::string_view opener, std::string_view closer, Class c) {
    int start = s.Pos();
    int openLen = static_cast<int>(utf8::RuneCount(opener));
    // The search begins behind the opener, so a closer that overlaps it, as "-->" does inside
    // "<!-->", is not found.
    int at = findRunes(s.Line(), start + openLen, closer);
    if (at < 0) {
        s.TakeRest(c);
        return false;
    }
    s.Advance(at + static_cast<int>(utf8::RuneCount(closer)) - start);
    s.Emit(start, s.Pos(), c);
    return true;
}

bool FinishBlockComment(LineScanner& s, std::string_view closer, Class c) {
    int at = findRunes(s.Line(), 0, closer);
    if (at < 0) {
        s.TakeRest(c);
        return false;
    }
    int end = at + static_cast<int>(utf8::RuneCount(closer));
    // The move is relative to Pos(), wherever the caller left it.
    s.Advance(end - s.Pos());
    // The found span always starts at column 0, while the not-found span starts at Pos().
    s.Emit(0, end, c);
    return true;
}

WordSet::WordSet(std::initializer_list<std::string_view> words) {
    for (std::string_view w : words) {
        std::u32string runes;
        // Words are decoded the same way as lines, so lookups compare runes with runes.
        DecodeLine(w, runes);
        words_.insert(std::move(runes));
    }
}

void DecodeLine(std::string_view line, std::u32string& out) {
    out.clear();
    out.reserve(line.size());
    size_t i = 0;
    while (i < line.size()) {
        auto b = static_cast<unsigned char>(line[i]);
        // ASCII bytes are copied directly without calling the decoder.
        if (b < 0x80) {
            out.push_back(b);
            ++i;
            continue;
        }
        auto [r, n] = utf8::DecodeRune(line.substr(i));
        out.push_back(r);
        i += n;
    }
}

std::vector<std::u32string> splitLines(std::string_view text) {
    std::vector<std::u32string> lines;
    size_t start = 0;
    for (;;) {
        size_t nl = text.find('\n', start);
        // With no line feed left, the npos length takes the rest of the text.
        std::string_view line = text.substr(start, nl == std::string_view::npos ? nl : nl - start);
        // Only one carriage return is removed: "\xff\r\r" keeps one.
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        DecodeLine(line, lines.emplace_back());
        if (nl == std::string_view::npos) {
            break;
        }
        // A text ending in a line feed thus gets a final empty line.
        start = nl + 1;
    }
    return lines;
}

}  // namespace tavrin::syntax
