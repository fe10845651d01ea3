/*
 * Checks, splits and converts JSON text. ValueEnd skips one value with an explicit stack, scanning
 * strings 16 bytes at a time with SSE2 where available; the Scanner runs it first and walks the
 * text again byte by byte only to build an error message with an offset. Check and Parse pass text
 * through the Scanner before the library behind Value builds a tree, and readable rewrites what
 * that library refuses. Members splits a top-level object into raw member texts, and the Decode
 * overloads convert Value to plain types, leaving the target unchanged on null.
 */
#include "base/json.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/utf8.hpp"

namespace tavrin::json {

// Returns the first index at or after i holding a quote, backslash, control byte or byte from 0x80
// up, or text.size() when there is none; the SSE2 loop tests 16 bytes a step and the scalar loop
// finishes the tail with the same test.
size_t PlainEnd(std::string_view text, size_t i) {
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i space = _mm_set1_epi8(0x20);
    while (i + 16 <= text.size()) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
        // Compared as signed bytes, those from 0x80 up are negative: below a space with the
        // control characters.
        __m128i hit =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)),
                         _mm_cmplt_epi8(v, space));
        if (int mask = _mm_movemask_epi8(hit); mask != 0) {
            // The lowest set bit marks the first stopping byte in the block, e.g. mask 0b1000
            // means the byte at i + 3.
            return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
        }
        i += 16;
    }
#endif
    for (; i < text.size(); ++i) {
        auto u = static_cast<unsigned char>(text[i]);
        if (u < 0x20 || u >= 0x80 || u == '"' || u == '\\') {
            break;
        }
    }
    return i;
}

namespace {

// Which bytes may follow a backslash on their own; 'u' takes four hexadecimal digits after it.
constexpr std::array<bool, 256> simpleEscapes = [] {
    std::array<bool, 256> t{};
    for (unsigned char c : std::string_view("\"\\/bfnrt")) {
        t[c] = true;
    }
    return t;
}();

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Passes over the escape whose backslash is at `at`: the index after it, or npos when it is
// not one.
size_t escapeEnd(std::string_view text, size_t at) {
    if (at + 1 >= text.size()) {
        return std::string_view::npos;
    }
    auto e = static_cast<unsigned char>(text[at + 1]);
    if (simpleEscapes[e]) {
        return at + 2;
    }
    if (e != 'u' || at + 6 > text.size()) {
        return std::string_view::npos;
    }
    for (size_t k = at + 2; k < at + 6; ++k) {
        if (!isHexDigit(text[k])) {
            return std::string_view::npos;
        }
    }
    return at + 6;
}

#if defined(__SSE2__)
// Which of the 16 bytes at `at` end a run of a string's plain bytes, as bits: quotes,
// backslashes and control characters. Bytes from 0x80 up pass, as the check takes them.
[[gnu::always_inline]] inline unsigned stringStops(const char* at) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    // min_epu8(v, 0x1f) equals v exactly when the unsigned byte is at most 0x1f, so this marks
    // control characters without catching bytes from 0x80 up.
    __m128i hit = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))),
        _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(0x1f)), v));
    return static_cast<unsigned>(_mm_movemask_epi8(hit));
}
#endif

// StringEnd for any string.
size_t stringEndLong(std::string_view text, size_t i) {
    constexpr size_t npos = std::string_view::npos;
    // p starts after the opening quote at i; the result is the index just past the closing quote,
    // or npos for a control byte, a bad escape or a missing end.
    size_t p = i + 1;
#if defined(__SSE2__)
    while (p + 16 <= text.size()) {
        unsigned mask = stringStops(text.data() + p);
        size_t next = p + 16;
        // Escapes are handled inside the block: documentation has one every few dozen bytes.
        while (mask != 0) {
            size_t at = p + static_cast<size_t>(__builtin_ctz(mask));
            char c = text[at];
            if (c == '"') {
                return at + 1;
            }
            if (c != '\\') {
                return npos;
            }
            size_t after = escapeEnd(text, at);
            if (after == npos) {
                return npos;
            }
            if (after >= p + 16) {
                next = after;
                break;
            }
            // Clears the bits below `after`, so bytes inside the escape just passed, such as the
            // quote in \", are not taken as stops; after = p + 5 keeps bits 5 and up.
            mask &= ~0u << (after - p);
        }
        p = next;
    }
#endif
    // Finishes the last fewer-than-16 bytes, or the whole string without SSE2.
    while (p < text.size()) {
        auto c = static_cast<unsigned char>(text[p]);
        if (c == '"') {
            return p + 1;
        }
        if (c < 0x20) {
            return npos;
        }
        if (c == '\\') {
            p = escapeEnd(text, p);
            if (p == npos) {
                return npos;
            }
            continue;
        }
        ++p;
    }
    return npos;
}

// Most strings are keys and short values that end within the first step with nothing to
// unescape: those are taken here, inline, and the rest by the loop above.
[[gnu::always_inline]] inline size_t stringEnd(std::string_view text, size_t i) {
#if defined(__SSE2__)
    // Needs 17 bytes: the opening quote and one full block. Only a closing quote as the first stop
    // returns here; a backslash or control byte first, or no stop at all, goes to stringEndLong,
    // which scans again from i + 1.
    if (i + 17 <= text.size()) {
        if (unsigned mask = stringStops(text.data() + i + 1); mask != 0) {
            size_t at = i + 1 + static_cast<size_t>(__builtin_ctz(mask));
            if (text[at] == '"') {
                return at + 1;
            }
        }
    }
#endif
    return stringEndLong(text, i);
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Inline, with the usual case first: servers mostly send no white space at all.
[[gnu::always_inline]] inline size_t skipSpaces(std::string_view text, size_t i) {
    // A byte above a space cannot be white space, so most calls return after one compare.
    if (i < text.size() && static_cast<unsigned char>(text[i]) > ' ') {
        return i;
    }
    while (i < text.size() && isSpace(text[i])) {
        ++i;
    }
    return i;
}

// The end of the number at `i`, or npos.
size_t numberEnd(std::string_view text, size_t i) {
    auto digit = [&] { return i < text.size() && text[i] >= '0' && text[i] <= '9'; };
    auto digits = [&] {
        if (!digit()) {
            return false;
        }
        while (digit()) {
            ++i;
        }
        return true;
    };
    if (i < text.size() && text[i] == '-') {
        ++i;
    }
    // A leading zero stands alone: in "01" the number ends after the 0, and the caller then meets
    // the 1 as an unexpected byte.
    if (i < text.size() && text[i] == '0') {
        ++i;
    } else if (!digits()) {
        return std::string_view::npos;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        if (!digits()) {
            return std::string_view::npos;
        }
    }
    // An exponent needs at least one digit after its optional sign, so "1e" and "1e+" give npos.
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            ++i;
        }
        if (!digits()) {
            return std::string_view::npos;
        }
    }
    return i;
}

}  // namespace

size_t StringEnd(std::string_view text, size_t i) { return stringEnd(text, i); }

size_t ValueEnd(std::string_view text, size_t i, int maxDepth) {
    constexpr size_t npos = std::string_view::npos;
    constexpr int stackDepth = 64;
    // The stack is a fixed array of 64 flags, so no request gets more nesting than that.
    maxDepth = std::min(maxDepth, stackDepth);
    // Whether each open container is an object: this decides whether a comma must lead to a key
    // and which bracket closes the level.
    std::array<bool, stackDepth> inObject{};
    int depth = 0;
    // A key and its colon, from the white space before the key.
    auto key = [&](size_t at) __attribute__((always_inline)) {
        at = skipSpaces(text, at);
        if (at >= text.size() || text[at] != '"') {
            return npos;
        }
        at = stringEnd(text, at);
        if (at == npos) {
            return npos;
        }
        at = skipSpaces(text, at);
        return at < text.size() && text[at] == ':' ? at + 1 : npos;
    };
    while (true) {
        i = skipSpaces(text, i);
        if (i >= text.size()) {
            return npos;
        }
        switch (text[i]) {
            case '"': i = stringEnd(text, i); break;
            case '{':
            case '[': {
                bool object = text[i] == '{';
                i = skipSpaces(text, i + 1);
                // An empty container closes at once and takes no stack slot, so [] still passes at
                // maxDepth.
                if (i < text.size() && text[i] == (object ? '}' : ']')) {
                    ++i;
                    break;
                }
                if (depth == maxDepth) {
                    return npos;
                }
                inObject[static_cast<size_t>(depth++)] = object;
                if (object && (i = key(i)) == npos) {
                    return npos;
                }
                continue;  // to the first value inside
            }
            // substr stops at the end of the text, so a truncated "tru" compares unequal instead
            // of reading past it.
            case 't': i = text.substr(i, 4) == "true" ? i + 4 : npos; break;
            case 'f': i = text.substr(i, 5) == "false" ? i + 5 : npos; break;
            case 'n': i = text.substr(i, 4) == "null" ? i + 4 : npos; break;
            default: i = numberEnd(text, i);
        }
        if (i == npos) {
            return npos;
        }
        // After a value: close what ends here, up to a comma that leads to the next value.
        while (true) {
            // Trace of [1,{"a":2}]: after 1 the comma breaks to the next value; after 2 the } pops
            // the object, the ] pops the array, and depth 0 returns the index after it.
            if (depth == 0) {
                return i;
            }
            i = skipSpaces(text, i);
            if (i >= text.size()) {
                return npos;
            }
            bool object = inObject[static_cast<size_t>(depth - 1)];
            if (text[i] == ',') {
                ++i;
                if (object && (i = key(i)) == npos) {
                    return npos;
                }
                break;
            }
            // Anything other than a comma or the matching bracket, e.g. ] closing an object, makes
            // the whole value fail.
            if (text[i] != (object ? '}' : ']')) {
                return npos;
            }
            ++i;
            --depth;
        }
    }
}

namespace {

// A strict RFC 8259 scanner that checks a text and finds where each value ends, without
// building anything.
class Scanner {
public:
    explicit Scanner(std::string_view text) : s_(text) {}

    // Checks one value starting at the current position (after white space).
    Status value(int depth) {
        // The skipper gets the depth still allowed, so both paths keep one nesting limit.
        if (size_t end = ValueEnd(s_, pos_, MaxDepth - depth); end != std::string_view::npos) {
            pos_ = end;
            return {};
        }
        // Not well formed, or nested deeply: walked again to say what is wrong and where.
        skipSpace();
        if (pos_ >= s_.size()) {
            return eof();
        }
        char c = s_[pos_];
        switch (c) {
            // The slow path counts depth itself, so deep nesting that made ValueEnd fail gets the
            // "exceeded max depth" message from object or array.
            case '{': return object(depth + 1);
            case '[': return array(depth + 1);
            case '"': return string();
            case 't': return literal("true");
            case 'f': return literal("false");
            case 'n': return literal("null");
            default:
                if (c == '-' || (c >= '0' && c <= '9')) {
                    return number();
                }
                return bad("looking for beginning of value");
        }
    }

    Status string() {
        // Most strings end here; only a broken one is walked again to place the error.
        if (size_t end = stringEnd(s_, pos_); end != std::string_view::npos) {
            pos_ = end;
            return {};
        }
        // Not well formed: walked again byte by byte to say what is wrong and where.
        ++pos_;  // the opening quote
        while (pos_ < s_.size()) {
            skipPlain();
            if (pos_ >= s_.size()) {
                break;
            }
            unsigned char c = static_cast<unsigned char>(s_[pos_]);
            if (c == '"') {
                ++pos_;
                return {};
            }
            if (c < 0x20) {
                return bad("in string literal");
            }
            if (c == '\\') {
                ++pos_;
                if (pos_ >= s_.size()) {
                    return eof();
                }
                char e = s_[pos_];
                if (e == 'u') {
                    for (int i = 1; i <= 4; ++i) {
                        if (pos_ + i >= s_.size()) {
                            pos_ += i;
                            return eof();
                        }
                        if (!isHexDigit(s_[pos_ + i])) {
                            pos_ += i;
                            return bad("in \\u hexadecimal character escape");
                        }
                    }
                    // pos_ still sits on the u, so five bytes pass it and its four hex digits.
                    pos_ += 5;
                    continue;
                }
                if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos) {
                    return bad("in string escape code");
                }
            }
            // Passes the escape letter; skipPlain has already passed plain bytes, so nothing else
            // stops here.
            ++pos_;
        }
        return eof();
    }

    void skipSpace() {
        while (pos_ < s_.size() &&
               (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\n' || s_[pos_] == '\r')) {
            ++pos_;
        }
    }

    Status eof() { return Fail(MakeError("json: unexpected end of JSON input")); }

    // Names the byte at pos_ and its offset, so it may only be called while pos_ is inside the
    // text.
    Status bad(std::string_view context) {
        return Fail(MakeError(fmt::format("json: invalid character {} {} (offset {})",
                                          charText(s_[pos_]), context, pos_)));
    }

    size_t pos() const { return pos_; }
    bool atEnd() const { return pos_ >= s_.size(); }
    char peek() const { return s_[pos_]; }
    void advance() { ++pos_; }
    void seek(size_t pos) { pos_ = pos; }

private:
    // Passes over bytes a string holds as they are: a long text is checked many bytes a step.
    void skipPlain() {
        pos_ = PlainEnd(s_, pos_);
        // Bytes outside ASCII are taken as they come here; only the parser replaces bad ones.
        while (pos_ < s_.size() && static_cast<unsigned char>(s_[pos_]) >= 0x80) {
            pos_ = PlainEnd(s_, pos_ + 1);
        }
    }

    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    // E.g. 'x' for printable ASCII, '\'' for an apostrophe, '\x0a' for a newline.
    static std::string charText(char ch) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c == '\'') {
            return "'\\''";
        }
        if (c >= 0x20 && c < 0x7f) {
            return fmt::format("'{}'", ch);
        }
        return fmt::format("'\\x{:02x}'", c);
    }

    Status object(int depth) {
        // The depth counts containers from the top level, so the limit here matches the one the
        // skipper was given.
        if (depth > MaxDepth) {
            return Fail(MakeError("json: exceeded max depth"));
        }
        ++pos_;
        skipSpace();
        if (pos_ < s_.size() && s_[pos_] == '}') {
            ++pos_;
            return {};
        }
        while (true) {
            skipSpace();
            if (pos_ >= s_.size()) {
                return eof();
            }
            if (s_[pos_] != '"') {
                return bad("looking for beginning of object key string");
            }
            if (Status st = string(); !st) {
                return st;
            }
            skipSpace();
            if (pos_ >= s_.size()) {
                return eof();
            }
            if (s_[pos_] != ':') {
                return bad("after object key");
            }
            ++pos_;
            if (Status st = value(depth); !st) {
                return st;
            }
            skipSpace();
            if (pos_ >= s_.size()) {
                return eof();
            }
            if (s_[pos_] == ',') {
                ++pos_;
                continue;
            }
            if (s_[pos_] == '}') {
                ++pos_;
                return {};
            }
            return bad("after object key:value pair");
        }
    }

    Status array(int depth) {
        if (depth > MaxDepth) {
            return Fail(MakeError("json: exceeded max depth"));
        }
        ++pos_;
        skipSpace();
        if (pos_ < s_.size() && s_[pos_] == ']') {
            ++pos_;
            return {};
        }
        while (true) {
            if (Status st = value(depth); !st) {
                return st;
            }
            skipSpace();
            if (pos_ >= s_.size()) {
                return eof();
            }
            if (s_[pos_] == ',') {
                ++pos_;
                continue;
            }
            if (s_[pos_] == ']') {
                ++pos_;
                return {};
            }
            return bad("after array element");
        }
    }

    Status literal(std::string_view word) {
        // E.g. "nul" at the end of the text reports end of input, and "nulx" reports 'x' while
        // expecting 'l'.
        for (size_t i = 0; i < word.size(); ++i, ++pos_) {
            if (pos_ >= s_.size()) {
                return eof();
            }
            if (s_[pos_] != word[i]) {
                return bad(fmt::format("in literal {} (expecting '{}')", word, word[i]));
            }
        }
        return {};
    }

    Status number() {
        // Walks the same grammar as numberEnd, but says where it fails, e.g. "-x" in numeric
        // literal and "1." at the end as end of input.
        if (s_[pos_] == '-') {
            ++pos_;
            if (pos_ >= s_.size()) {
                return eof();
            }
        }
        if (s_[pos_] == '0') {
            ++pos_;
        } else if (isDigit(s_[pos_])) {
            while (pos_ < s_.size() && isDigit(s_[pos_])) {
                ++pos_;
            }
        } else {
            return bad("in numeric literal");
        }
        if (pos_ < s_.size() && s_[pos_] == '.') {
            ++pos_;
            if (pos_ >= s_.size()) {
                return eof();
            }
            if (!isDigit(s_[pos_])) {
                return bad("after decimal point in numeric literal");
            }
            while (pos_ < s_.size() && isDigit(s_[pos_])) {
                ++pos_;
            }
        }
        if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
            ++pos_;
            if (pos_ < s_.size() && (s_[pos_] == '+' || s_[pos_] == '-')) {
                ++pos_;
            }
            if (pos_ >= s_.size()) {
                return eof();
            }
            if (!isDigit(s_[pos_])) {
                return bad("in exponent of numeric literal");
            }
            while (pos_ < s_.size() && isDigit(s_[pos_])) {
                ++pos_;
            }
        }
        return {};
    }

    std::string_view s_;
    size_t pos_ = 0;
};

// A checked text the library reads: bytes that are not UTF-8 become U+FFFD, and so do \u
// escapes of surrogates that are not a high one followed by a low one, which the library
// refuses and the syntax allows. Escapes sit only inside strings, and a checked text has
// every backslash at the start of an escape.
std::string readable(std::string_view text) {
    auto surrogate = [&](size_t at, char32_t low, char32_t high) {
        if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') {
            return false;
        }
        unsigned v = 0;
        auto [end, ec] = std::from_chars(text.data() + at + 2, text.data() + at + 6, v, 16);
        return ec == std::errc() && end == text.data() + at + 6 && v >= low && v <= high;
    };
    std::string fixed;
    fixed.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        if (text[i] == '\\') {
            // A high surrogate followed by a low one is a valid pair and kept as its twelve bytes.
            if (surrogate(i, 0xD800, 0xDBFF) && surrogate(i + 6, 0xDC00, 0xDFFF)) {
                fixed.append(text.substr(i, 12));
                i += 12;
            } else if (surrogate(i, 0xD800, 0xDFFF)) {
                fixed += "\\ufffd";
                i += 6;
            } else {
                fixed.append(text.substr(i, 2));  // the rest of an escape is plain ASCII
                i += 2;
            }
            continue;
        }
        auto [r, n] = utf8::DecodeRune(text.substr(i));
        // A valid rune is re-encoded as it was; an invalid byte decodes to RuneError and is
        // written as U+FFFD.
        utf8::AppendRune(fixed, r);
        i += n;
    }
    return fixed;
}

// Decodes a string token that the scanner has already checked.
std::string decodeString(std::string_view token) {
    std::string_view text = token;
    // Without a backslash the bytes between the quotes are the value as they stand, even if they
    // are not UTF-8.
    if (text.find('\\') == std::string_view::npos) {
        return std::string(text.substr(1, text.size() - 2));
    }
    auto parsed = Value::parse(text, nullptr, false);
    if (parsed.is_string()) {
        return parsed.get_ref<const std::string&>();
    }
    // The library refused the escapes, so the text is retried with lone surrogates replaced; an
    // empty string is the result if that fails too.
    parsed = Value::parse(readable(text), nullptr, false);
    return parsed.is_string() ? parsed.get_ref<const std::string&>() : std::string();
}

bool finiteNumbers(const Value& v) {
    switch (v.type()) {
        // Only floating values can be infinite or NaN; arrays and objects are searched
        // recursively.
        case Value::value_t::number_float: return std::isfinite(v.get<double>());
        case Value::value_t::array:
        case Value::value_t::object:
            for (const auto& e : v) {
                if (!finiteNumbers(e)) {
                    return false;
                }
            }
            return true;
        default: return true;
    }
}

Status mismatch(const Value& v, std::string_view want) {
    return Fail(MakeError(fmt::format("json: {} is not {}", KindName(v), want)));
}

}  // namespace

Status Check(std::string_view text) {
    Scanner sc(text);
    if (Status st = sc.value(0); !st) {
        return st;
    }
    sc.skipSpace();
    // Anything but white space after the value fails, e.g. "1 2" stops at the 2.
    if (!sc.atEnd()) {
        return sc.bad("after top-level value");
    }
    return {};
}

Expected<Value> Parse(std::string_view text) {
    if (Status st = Check(text); !st) {
        return Fail(st.error());
    }
    Value v = Value::parse(text, nullptr, false);
    if (!v.is_discarded()) {
        return v;
    }
    // The scanner accepted it, so what the library refused is a string that is not UTF-8 or
    // holds a lone surrogate: such a string reads with U+FFFD, like everywhere else in the editor.
    v = Value::parse(readable(text), nullptr, false);
    if (v.is_discarded()) {
        return Fail(MakeError("json: unreadable text"));
    }
    return v;
}

// Returns each key of a top-level object with the raw text of its value, in order, with repeated
// keys kept.
Expected<std::vector<Member>> Members(std::string_view text, const MemberReader& read) {
    Scanner sc(text);
    sc.skipSpace();
    if (sc.atEnd()) {
        return Fail(sc.eof().error());
    }
    if (sc.peek() != '{') {
        // Check the whole value first so that garbage gets the scanner's message.
        if (Status st = Check(text); !st) {
            return Fail(st.error());
        }
        return Fail(MakeError("json: the value is not an object"));
    }
    std::vector<Member> out;
    sc.advance();
    sc.skipSpace();
    if (!sc.atEnd() && sc.peek() == '}') {
        sc.advance();
    } else {
        while (true) {
            sc.skipSpace();
            if (sc.atEnd()) {
                return Fail(sc.eof().error());
            }
            if (sc.peek() != '"') {
                return Fail(sc.bad("looking for beginning of object key string").error());
            }
            size_t keyStart = sc.pos();
            if (Status st = sc.string(); !st) {
                return Fail(st.error());
            }
            std::string key = decodeString(text.substr(keyStart, sc.pos() - keyStart));
            sc.skipSpace();
            if (sc.atEnd()) {
                return Fail(sc.eof().error());
            }
            if (sc.peek() != ':') {
                return Fail(sc.bad("after object key").error());
            }
            sc.advance();
            sc.skipSpace();
            size_t valueStart = sc.pos();
            // A reader may skip a value itself by returning its end; npos, or no reader, leaves
            // the value to the scanner at depth 1, since it sits inside the object.
            if (size_t end = read ? read(key, text, valueStart) : std::string_view::npos;
                end != std::string_view::npos) {
                sc.seek(end);
            } else if (Status st = sc.value(1); !st) {
                return Fail(st.error());
            }
            // The raw text runs from the value's first byte to where skipping stopped, without
            // surrounding white space.
            out.push_back(Member{std::move(key), text.substr(valueStart, sc.pos() - valueStart)});
            sc.skipSpace();
            if (sc.atEnd()) {
                return Fail(sc.eof().error());
            }
            if (sc.peek() == ',') {
                sc.advance();
                continue;
            }
            if (sc.peek() == '}') {
                sc.advance();
                break;
            }
            return Fail(sc.bad("after object key:value pair").error());
        }
    }
    sc.skipSpace();
    if (!sc.atEnd()) {
        return Fail(sc.bad("after top-level value").error());
    }
    return out;
}

Expected<std::string> Encode(const Value& v) {
    if (!finiteNumbers(v)) {
        return Fail(MakeError("json: unsupported value: a number that is not finite"));
    }
    // Compact text with no indentation; with the replace handler invalid UTF-8 in strings becomes
    // U+FFFD.
    return v.dump(-1, ' ', false, Value::error_handler_t::replace);
}

std::string EncodeString(std::string_view s) {
    return Value(std::string(s)).dump(-1, ' ', false, Value::error_handler_t::replace);
}

std::string KindName(const Value& v) {
    switch (v.type()) {
        case Value::value_t::null: return "null";
        case Value::value_t::boolean: return "a boolean";
        case Value::value_t::string: return "a string";
        case Value::value_t::number_integer:
        case Value::value_t::number_unsigned:
        case Value::value_t::number_float: return "a number";
        case Value::value_t::array: return "a list";
        case Value::value_t::object: return "an object";
        default: return "an unknown value";
    }
}

Status Decode(const Value& v, std::string& out) {
    if (v.is_null()) {
        return {};
    }
    if (!v.is_string()) {
        return mismatch(v, "a string");
    }
    out = v.get_ref<const std::string&>();
    return {};
}

Status Decode(const Value& v, bool& out) {
    if (v.is_null()) {
        return {};
    }
    if (!v.is_boolean()) {
        return mismatch(v, "a boolean");
    }
    out = v.get<bool>();
    return {};
}

Status Decode(const Value& v, std::int64_t& out) {
    if (v.is_null()) {
        return {};
    }
    // An unsigned value above INT64_MAX, e.g. 9223372036854775808, fails as too large.
    if (v.is_number_unsigned()) {
        auto u = v.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return Fail(MakeError(fmt::format("json: the number {} is too large", u)));
        }
        out = static_cast<std::int64_t>(u);
        return {};
    }
    // A floating value such as 1.5 fails as not an integer.
    if (!v.is_number_integer()) {
        return mismatch(v, "an integer");
    }
    out = v.get<std::int64_t>();
    return {};
}

Status Decode(const Value& v, int& out) {
    // wide starts as out, so a null value, which Decode leaves untouched, keeps out's old value
    // through the narrowing.
    std::int64_t wide = out;
    if (Status st = Decode(v, wide); !st) {
        return st;
    }
    if (wide < std::numeric_limits<int>::min() || wide > std::numeric_limits<int>::max()) {
        return Fail(MakeError(fmt::format("json: the number {} is out of range", wide)));
    }
    out = static_cast<int>(wide);
    return {};
}

Status Decode(const Value& v, double& out) {
    if (v.is_null()) {
        return {};
    }
    if (!v.is_number()) {
        return mismatch(v, "a number");
    }
    // Integer values are converted to double as well.
    out = v.get<double>();
    return {};
}

Status Decode(const Value& v, Value& out) {
    out = v;
    return {};
}

Status Decode(const Value& v, Raw& out) {
    // The value is stored as its compact encoded text, so a non-finite number fails here.
    auto text = Encode(v);
    if (!text) {
        return Fail(text.error());
    }
    out.text = std::move(*text);
    return {};
}

Status ExpectObject(const Value& v, std::string_view what) {
    // A missing value given as null counts as an empty object.
    if (v.is_null() || v.is_object()) {
        return {};
    }
    return mismatch(v, fmt::format("an object ({})", what));
}

}  // namespace tavrin::json
