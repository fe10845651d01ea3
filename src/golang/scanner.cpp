/*
 * Tokenizes Go source into Tok kinds with byte ranges, following Go's rules for literals, comments
 * and automatic semicolon insertion. Scan is called repeatedly; each call skips whitespace, reads
 * one token starting from the current rune ch_, and records in insertSemi_ whether a line end or
 * the end of text should next yield an inserted semicolon. Reading goes through next(), which
 * decodes one UTF-8 rune and reports NUL bytes, bad encodings and misplaced byte order marks. The
 * literal scanners report malformed input through error(), which counts errors and calls the
 * optional handler unless a lookahead has silenced it. A Scanner can start inside a raw string or
 * block comment, and it records in openAtEnd_ whether the text ends inside one.
 */
#include "golang/scanner.hpp"

#include <fmt/format.h>

#include <array>

#include "base/utf8.hpp"

namespace tavrin::golang {
namespace {

// ch_ holds this past the end of the text; being negative, it matches no byte or rune, and checks
// such as ch < 0 detect the end.
constexpr int32_t eof = -1;
constexpr int32_t bom = 0xFEFF;

// clang-format off
constexpr std::array<std::string_view, 82> tokStrings{
    "ILLEGAL", "EOF", "COMMENT", "IDENT", "INT", "FLOAT", "IMAG", "CHAR", "STRING",
    "+", "-", "*", "/", "%", "&", "|", "^", "<<", ">>", "&^",
    "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", "<<=", ">>=", "&^=",
    "&&", "||", "<-", "++", "--", "==", "<", ">", "=", "!",
    "!=", "<=", ">=", ":=", "...",
    "(", "[", "{", ",", ".",
    ")", "]", "}", ";", ":",
    "break", "case", "chan", "const", "continue", "default", "defer", "else", "fallthrough",
    "for", "func", "go", "goto", "if", "import", "interface", "map", "package", "range",
    "return", "select", "struct", "switch", "type", "var",
    "~",
};
// clang-format on
static_assert(tokStrings.size() == static_cast<size_t>(Tok::Tilde) + 1);

// ASCII bytes that may continue an identifier.
constexpr std::array<bool, 256> identByte = [] {
    // ASCII letters, digits and '_' are marked; every byte from 0x80 up stays false, so non-ASCII
    // identifier runes fall back to full decoding in scanIdentifier.
    std::array<bool, 256> t{};
    for (int c = 0; c < 256; ++c) {
        t[static_cast<size_t>(c)] =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    }
    return t;
}();

// Setting bit 0x20 maps 'A'..'Z' onto 'a'..'z' (lower('X') is 'x') and leaves lowercase letters
// and digits unchanged. Other values change as well, so the result is only ever compared against
// letter ranges; eof stays -1.
int32_t lower(int32_t ch) { return ('a' - 'A') | ch; }
bool isDecimal(int32_t ch) { return ch >= '0' && ch <= '9'; }
bool isHex(int32_t ch) { return isDecimal(ch) || (lower(ch) >= 'a' && lower(ch) <= 'f'); }

bool isLetter(int32_t ch) {
    return (lower(ch) >= 'a' && lower(ch) <= 'z') || ch == '_' ||
           (ch >= 0x80 && utf8::IsLetter(static_cast<char32_t>(ch)));
}

bool isDigit(int32_t ch) {
    return isDecimal(ch) || (ch >= 0x80 && utf8::IsDigit(static_cast<char32_t>(ch)));
}

// Anything that is not a hex digit, eof included, gives 16, which neither base used here (8 or 16)
// accepts, so scanEscape's d >= base check rejects it.
int digitVal(int32_t ch) {
    if (isDecimal(ch)) {
        return ch - '0';
    }
    if (lower(ch) >= 'a' && lower(ch) <= 'f') {
        return lower(ch) - 'a' + 10;
    }
    return 16;
}

std::string_view litName(char prefix) {
    switch (prefix) {
        case 'x': return "hexadecimal literal";
        case 'o':
        case '0': return "octal literal";
        case 'b': return "binary literal";
        default: return "decimal literal";
    }
}

// The index of the first '_' in a number literal that does not separate two digits, or -1.
int64_t invalidSep(std::string_view x) {
    int32_t x1 = ' ';  // the prefix letter; only 'x' matters
    int32_t d = '.';   // the class of the previous byte: '_', '0' for a digit, '.' for the rest
    size_t i = 0;
    // After a 0x, 0o or 0b prefix, d starts as a digit, so a '_' may follow the prefix: "0x_1"
    // gives -1.
    if (x.size() >= 2 && x[0] == '0') {
        x1 = lower(x[1]);
        if (x1 == 'x' || x1 == 'o' || x1 == 'b') {
            d = '0';
            i = 2;
        }
    }
    for (; i < x.size(); ++i) {
        int32_t p = d;
        d = static_cast<unsigned char>(x[i]);
        // A '_' must follow a digit: in "1__2" the second '_' follows a '_', giving 2.
        if (d == '_') {
            if (p != '0') {
                return static_cast<int64_t>(i);
            }
        } else if (isDecimal(d) || (x1 == 'x' && isHex(d))) {
            d = '0';
        } else {
            // A non-digit after a '_' blames the '_': "1_.5" gives 1. A trailing '_', as in "1_",
            // is caught after the loop.
            if (p == '_') {
                return static_cast<int64_t>(i) - 1;
            }
            d = '.';
        }
    }
    if (d == '_') {
        return static_cast<int64_t>(x.size()) - 1;
    }
    return -1;
}

// Go's %#U: "U+0040 '@'", without the quoted rune when it is not printable.
std::string runeName(int32_t ch) {
    auto r = static_cast<char32_t>(ch);
    if (ch >= 0 && utf8::IsPrint(r)) {
        return fmt::format("U+{:04X} '{}'", static_cast<uint32_t>(ch), utf8::EncodeRune(r));
    }
    return fmt::format("U+{:04X}", static_cast<uint32_t>(ch));
}

}  // namespace

// Values past the table, which ends at Tilde, also give ILLEGAL.
std::string_view TokString(Tok t) {
    auto i = static_cast<size_t>(t);
    return i < tokStrings.size() ? tokStrings[i] : "ILLEGAL";
}

Tok LookupKeyword(std::string_view s) {
    // Keywords run from 2 letters (go, if) to 11 (fallthrough), so no other length can match.
    if (s.size() < 2 || s.size() > 11) {
        return Tok::Ident;
    }
    auto is = [&](std::string_view kw, Tok t) { return s == kw ? t : Tok::Ident; };
    // Dispatches on the first letter and, where several keywords share it, on length, then
    // confirms with a full comparison. For example, "cast" reaches the 'c' branch, fails both
    // four-letter comparisons and returns Ident.
    switch (s[0]) {
        case 'b': return is("break", Tok::Break);
        case 'c':
            if (s.size() == 4) {
                return s == "case" ? Tok::Case : is("chan", Tok::Chan);
            }
            return s == "const" ? Tok::Const : is("continue", Tok::Continue);
        case 'd': return s == "default" ? Tok::Default : is("defer", Tok::Defer);
        case 'e': return is("else", Tok::Else);
        case 'f':
            if (s.size() == 3) {
                return is("for", Tok::For);
            }
            return s == "func" ? Tok::Func : is("fallthrough", Tok::Fallthrough);
        case 'g': return s == "go" ? Tok::Go : is("goto", Tok::Goto);
        case 'i':
            if (s.size() == 2) {
                return is("if", Tok::If);
            }
            return s == "import" ? Tok::Import : is("interface", Tok::Interface);
        case 'm': return is("map", Tok::Map);
        case 'p': return is("package", Tok::Package);
        case 'r': return s == "range" ? Tok::Range : is("return", Tok::Return);
        case 's':
            // Every keyword starting with 's' has six letters.
            if (s.size() != 6) {
                return Tok::Ident;
            }
            return s == "select"   ? Tok::Select
                   : s == "struct" ? Tok::Struct
                                   : is("switch", Tok::Switch);
        case 't': return is("type", Tok::Type);
        case 'v': return is("var", Tok::Var);
        default: return Tok::Ident;
    }
}

Scanner::Scanner(std::string_view src, Start start, ErrorHandler onError)
    : src_(src), onError_(std::move(onError)), start_(start), resume_(start) {
    // next() loads the first rune into ch_. A byte order mark is skipped only at the start of a
    // whole file; next() reports one anywhere else.
    next();
    if (start == Start::File && ch_ == bom) {
        next();
    }
}

void Scanner::error(size_t offset, std::string_view msg) {
    // findLineEnd sets quiet_ while it looks ahead. The bytes it reads are scanned again
    // afterwards, so reporting them during the lookahead would report them twice.
    if (quiet_) {
        return;
    }
    // The error is counted even when no handler is set.
    ++errorCount_;
    if (onError_) {
        onError_(offset, msg);
    }
}

void Scanner::illegalChar(size_t offset, int32_t ch, std::string_view suffix) {
    if (quiet_) {
        return;
    }
    // Without a handler the message would only be discarded, so it is never formatted; the error
    // still counts.
    if (!onError_) {
        ++errorCount_;
        return;
    }
    error(offset, fmt::format("illegal character {}{}", runeName(ch), suffix));
}

inline void Scanner::next() {
    if (rdOffset_ >= src_.size()) {
        // At the end, offset_ is the length of the text and ch_ is eof.
        offset_ = src_.size();
        ch_ = eof;
        return;
    }
    offset_ = rdOffset_;
    auto b = static_cast<unsigned char>(src_[rdOffset_]);
    // An ASCII byte is its own rune and needs no decoding. A NUL is still stored in ch_ after it
    // is reported.
    if (b < 0x80) {
        ch_ = b;
        ++rdOffset_;
        if (b == 0) {
            error(offset_, "illegal character NUL");
        }
        return;
    }
    auto [r, w] = utf8::DecodeRune(src_.substr(rdOffset_));
    // The rune as decoded is stored in ch_ even after an encoding error, so Scan's default case
    // turns it into an Illegal token.
    if (r == utf8::RuneError && w == 1) {
        error(offset_, "illegal UTF-8 encoding");
    } else if (r == bom && (offset_ > 0 || start_ != Start::File)) {
        error(offset_, "illegal byte order mark");
    }
    ch_ = static_cast<int32_t>(r);
    rdOffset_ += w;
}

void Scanner::skipWhitespace() {
    // A line feed counts as whitespace only when no semicolon is due; otherwise it stays in ch_
    // for Scan to turn into a semicolon. A carriage return is always skipped.
    while (ch_ == ' ' || ch_ == '\t' || (ch_ == '\n' && !insertSemi_) || ch_ == '\r') {
        next();
    }
}

void Scanner::scanIdentifier() {
    // ch_ is a letter. The common case is all ASCII: walk the bytes without decoding runes.
    const auto* p = reinterpret_cast<const unsigned char*>(src_.data());
    size_t n = src_.size();
    size_t i = rdOffset_;
    // The scan starts at rdOffset_, the byte after the first letter, and stops at the first byte
    // that cannot continue an ASCII identifier.
    while (i < n && identByte[p[i]]) {
        ++i;
    }
    // The identifier runs to the end of the text, so the state is set to what next() leaves at the
    // end.
    if (i == n) {
        offset_ = rdOffset_ = n;
        ch_ = eof;
        return;
    }
    rdOffset_ = i;
    // A plain ASCII stopper is loaded directly, as next() would load it. A NUL is left to next()
    // so that it gets reported, and bytes from 0x80 up need decoding.
    if (p[i] != 0 && p[i] < 0x80) {
        ch_ = p[i];
        offset_ = i;
        rdOffset_ = i + 1;
        return;
    }
    next();
    // From the first non-ASCII rune on, the slower loop accepts any Unicode letter or digit.
    while (isLetter(ch_) || isDigit(ch_)) {
        next();
    }
}

// The result is a mask: bit 0 is set if a digit was seen, bit 1 if a '_' was. In bases up to 10,
// every decimal digit is consumed, even one too large for the base. So "089" stays one token, and
// the offset of its first bad digit, the '8', goes to *invalid. max is '0' + base, e.g. '8' in
// base 8. In base 10 it is ':', above every decimal digit, so a null invalid is never written
// through.
int Scanner::digits(int base, int64_t* invalid) {
    int digsep = 0;
    if (base <= 10) {
        int32_t max = '0' + base;
        while (isDecimal(ch_) || ch_ == '_') {
            int ds = 1;
            if (ch_ == '_') {
                ds = 2;
            } else if (ch_ >= max && *invalid < 0) {
                *invalid = static_cast<int64_t>(offset_);
            }
            digsep |= ds;
            next();
        }
    } else {
        // Hex digits are never invalid; any letter past 'f' ends the run.
        while (isHex(ch_) || ch_ == '_') {
            digsep |= ch_ == '_' ? 2 : 1;
            next();
        }
    }
    return digsep;
}

Tok Scanner::scanNumber() {
    size_t offs = offset_;
    Tok tok = Tok::Illegal;
    int base = 10;
    char prefix = 0;  // 0 (decimal), '0' (legacy octal), 'x', 'o' or 'b'
    int digsep = 0;   // bit 0: a digit seen, bit 1: a '_' seen
    int64_t invalid = -1;

    // A number starting with '.' (Scan calls this only when a digit follows) has no integer part
    // and becomes a Float below.
    if (ch_ != '.') {
        tok = Tok::Int;
        if (ch_ == '0') {
            next();
            switch (lower(ch_)) {
                case 'x':
                    next();
                    base = 16, prefix = 'x';
                    break;
                case 'o':
                    next();
                    base = 8, prefix = 'o';
                    break;
                case 'b':
                    next();
                    base = 2, prefix = 'b';
                    break;
                // A 0 not followed by x, o or b is a legacy octal prefix. The 0 itself counts as a
                // digit, so "0" alone is a valid Int.
                default: base = 8, prefix = '0'; digsep = 1;  // the leading 0
            }
        }
        digsep |= digits(base, &invalid);
    }

    // "08.5" becomes a Float here, which is why an invalid octal digit is reported only for an Int
    // below.
    if (ch_ == '.') {
        tok = Tok::Float;
        if (prefix == 'o' || prefix == 'b') {
            error(offset_, fmt::format("invalid radix point in {}", litName(prefix)));
        }
        next();
        digsep |= digits(base, &invalid);
    }

    if ((digsep & 1) == 0) {
        error(offset_, fmt::format("{} has no digits", litName(prefix)));
    }

    // Case is folded, so 'E' and 'P' also work. In "0x1p-2", the prefix is 'x', the mantissa is 1,
    // 'p' is accepted, the sign is skipped and the exponent digit is 2.
    if (int32_t e = lower(ch_); e == 'e' || e == 'p') {
        if (e == 'e' && prefix != 0 && prefix != '0') {
            error(offset_, fmt::format("'{}' exponent requires decimal mantissa", char(ch_)));
        } else if (e == 'p' && prefix != 'x') {
            error(offset_, fmt::format("'{}' exponent requires hexadecimal mantissa", char(ch_)));
        }
        next();
        tok = Tok::Float;
        if (ch_ == '+' || ch_ == '-') {
            next();
        }
        int ds = digits(10, nullptr);
        digsep |= ds;
        if ((ds & 1) == 0) {
            error(offset_, "exponent has no digits");
        }
    } else if (prefix == 'x' && tok == Tok::Float) {
        error(offset_, "hexadecimal mantissa requires a 'p' exponent");
    }

    // A trailing 'i' turns any of these into Imag, as in 2.5i.
    if (ch_ == 'i') {
        tok = Tok::Imag;
        next();
    }

    std::string_view lit = src_.substr(offs, offset_ - offs);
    if (tok == Tok::Int && invalid >= 0) {
        error(static_cast<size_t>(invalid),
              fmt::format("invalid digit '{}' in {}", src_[static_cast<size_t>(invalid)],
                          litName(prefix)));
    }
    // Separators are checked only when a '_' was seen, and the check runs over the whole literal
    // text.
    if ((digsep & 2) != 0) {
        if (int64_t i = invalidSep(lit); i >= 0) {
            error(offs + static_cast<size_t>(i), "'_' must separate successive digits");
        }
    }
    return tok;
}

// ch_ is the character after the backslash. On an error the function returns false, and the
// offending character is left unconsumed for the caller's loop; an out-of-range value is the
// exception, since all its digits are read first.
bool Scanner::scanEscape(int32_t quote) {
    size_t offs = offset_;
    int n;
    uint32_t base;
    uint32_t max;
    switch (ch_) {
        case 'a':
        case 'b':
        case 'f':
        case 'n':
        case 'r':
        case 't':
        case 'v':
        case '\\': next(); return true;
        case '0':
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        // An octal escape needs exactly three digits, and the first of them is already in ch_, so
        // ch_ is not advanced. \377 is 255, the largest allowed; \400 fails the max check.
        case '7': n = 3, base = 8, max = 255; break;
        case 'x':
            next();
            n = 2, base = 16, max = 255;
            break;
        case 'u':
            next();
            n = 4, base = 16, max = utf8::MaxRune;
            break;
        case 'U':
            next();
            n = 8, base = 16, max = utf8::MaxRune;
            break;
        default:
            // A quote escape is valid only for the literal's own quote: \' in a rune, \" in a
            // string.
            if (ch_ == quote) {
                next();
                return true;
            }
            error(offs, ch_ < 0 ? "escape sequence not terminated" : "unknown escape sequence");
            return false;
    }

    uint32_t x = 0;
    for (; n > 0; --n) {
        auto d = static_cast<uint32_t>(digitVal(ch_));
        if (d >= base) {
            if (ch_ < 0) {
                error(offset_, "escape sequence not terminated");
            } else {
                illegalChar(offset_, ch_, " in escape sequence");
            }
            return false;
        }
        x = x * base + d;
        next();
    }
    if (x > max || (x >= 0xD800 && x < 0xE000)) {
        error(offs, "escape sequence is invalid Unicode code point");
        return false;
    }
    return true;
}

void Scanner::scanString() {
    // The opening quote is consumed.
    size_t offs = offset_ - 1;
    for (;;) {
        int32_t ch = ch_;
        // The line feed is left unconsumed, so an open string ends with its line and the next line
        // scans normally.
        if (ch == '\n' || ch < 0) {
            error(offs, "string literal not terminated");
            return;
        }
        next();
        if (ch == '"') {
            return;
        }
        if (ch == '\\') {
            // The escape's result is ignored: a string with a bad escape is still a String token.
            scanEscape('"');
        }
    }
}

void Scanner::scanRune() {
    // The opening quote is consumed.
    size_t offs = offset_ - 1;
    // valid drops once an error has been reported, so a rune gets at most one of these messages. n
    // counts the runes between the quotes, counting an escape as one.
    bool valid = true;
    int n = 0;
    for (;;) {
        int32_t ch = ch_;
        if (ch == '\n' || ch < 0) {
            if (valid) {
                error(offs, "rune literal not terminated");
                valid = false;
            }
            break;
        }
        next();
        if (ch == '\'') {
            break;
        }
        ++n;
        if (ch == '\\') {
            if (!scanEscape('\'')) {
                valid = false;
            }
        }
    }
    // '' has n 0 and 'ab' has n 2; an escaped rune such as '\n' has n 1.
    if (valid && n != 1) {
        error(offs, "illegal rune literal");
    }
}

// start is the offset at which errors are reported: the opening back quote, or the start of the
// text when a string is resumed.
void Scanner::scanRawString(size_t start) {
    // Behind the opening back quote, or at the start of a line inside the string.
    for (;;) {
        int32_t ch = ch_;
        if (ch < 0) {
            error(start, "raw string literal not terminated");
            // Records that the text ended inside the string; Scan's Start::InRawString path
            // continues such a string in a later Scanner.
            openAtEnd_ = Open::RawString;
            return;
        }
        // Nothing inside needs attention but the closing quote and bytes to complain about.
        if (ch != '`' && ch > 0 && ch < 0x80) {
            size_t i = rdOffset_;
            while (i < src_.size()) {
                auto b = static_cast<unsigned char>(src_[i]);
                if (b == '`' || b == 0 || b >= 0x80) {
                    break;
                }
                ++i;
            }
            rdOffset_ = i;
        }
        next();
        if (ch == '`') {
            return;
        }
    }
}

void Scanner::scanLineComment() {
    // At the second '/'. The line feed is not part of the comment.
    next();
    // This is the same skipping as in raw strings, but it stops at the line feed; a '\r' before
    // the line feed stays in the comment, and Scan trims it.
    while (ch_ != '\n' && ch_ >= 0) {
        if (ch_ > 0 && ch_ < 0x80) {
            size_t i = rdOffset_;
            while (i < src_.size()) {
                auto b = static_cast<unsigned char>(src_[i]);
                if (b == '\n' || b == 0 || b >= 0x80) {
                    break;
                }
                ++i;
            }
            rdOffset_ = i;
        }
        next();
    }
}

void Scanner::scanBlockComment(size_t start) {
    // Behind "/*", or at the start of a line inside the comment.
    while (ch_ >= 0) {
        int32_t ch = ch_;
        if (ch != '*' && ch > 0 && ch < 0x80) {
            size_t i = rdOffset_;
            while (i < src_.size()) {
                auto b = static_cast<unsigned char>(src_[i]);
                if (b == '*' || b == 0 || b >= 0x80) {
                    break;
                }
                ++i;
            }
            rdOffset_ = i;
        }
        next();
        if (ch == '*' && ch_ == '/') {
            next();
            return;
        }
    }
    error(start, "comment not terminated");
    // Records that the text ended inside the comment, for the Start::InBlockComment path.
    openAtEnd_ = Open::BlockComment;
}

bool Scanner::findLineEnd() {
    // At the '*' or '/' behind a comment's first '/'. Looks ahead for a line end before the
    // next token that is not a comment, and comes back.
    size_t saveOffset = offset_;
    size_t saveRd = rdOffset_;
    int32_t saveCh = ch_;
    bool saveQuiet = quiet_;
    // The lookahead is silent and is undone: offset_, rdOffset_, ch_ and quiet_ are restored, so
    // the comment is scanned, and its errors reported, afterwards.
    quiet_ = true;
    bool found = false;
    while (ch_ == '/' || ch_ == '*') {
        if (ch_ == '/') {
            found = true;  // a line comment always ends in a line end
            break;
        }
        next();
        while (ch_ >= 0) {
            int32_t ch = ch_;
            if (ch == '\n') {
                found = true;
                break;
            }
            next();
            if (ch == '*' && ch_ == '/') {
                next();
                break;
            }
        }
        if (found) {
            break;
        }
        // Scan calls this only while a semicolon is due, so skipWhitespace stops at a line feed
        // rather than passing over it.
        skipWhitespace();
        if (ch_ < 0 || ch_ == '\n') {
            found = true;
            break;
        }
        // A '/' may begin another comment: it is consumed and the loop checks the byte after it.
        // Anything else is a token on the same line.
        if (ch_ != '/') {
            break;
        }
        next();
    }
    offset_ = saveOffset;
    rdOffset_ = saveRd;
    ch_ = saveCh;
    quiet_ = saveQuiet;
    return found;
}

Tok Scanner::switch2(Tok t0, Tok t1) {
    if (ch_ == '=') {
        next();
        return t1;
    }
    return t0;
}

Tok Scanner::switch3(Tok t0, Tok t1, int32_t ch2, Tok t2) {
    if (ch_ == '=') {
        next();
        return t1;
    }
    if (ch_ == ch2) {
        next();
        return t2;
    }
    return t0;
}

// For '<' this gives "<" Lss, "<=" Leq, "<<" Shl and "<<=" ShlAssign.
Tok Scanner::switch4(Tok t0, Tok t1, int32_t ch2, Tok t2, Tok t3) {
    if (ch_ == '=') {
        next();
        return t1;
    }
    if (ch_ == ch2) {
        next();
        if (ch_ == '=') {
            next();
            return t3;
        }
        return t2;
    }
    return t0;
}

Token Scanner::Scan() {
    // A Scanner started inside a raw string or block comment first returns the rest of that
    // literal, from offset 0, as one token; after that it scans normally.
    if (resume_ == Start::InRawString || resume_ == Start::InBlockComment) {
        bool raw = resume_ == Start::InRawString;
        resume_ = Start::Line;
        size_t pos = offset_;
        if (raw) {
            scanRawString(pos);
        } else {
            scanBlockComment(pos);
        }
        // A closed raw string is an operand, so a line end after it is due a semicolon; a comment
        // leaves none due.
        insertSemi_ = raw;
        return Token{raw ? Tok::String : Tok::Comment, false, pos, offset_};
    }

    skipWhitespace();
    size_t pos = offset_;
    bool insertSemi = false;
    Tok tok;
    int32_t ch = ch_;

    if (isLetter(ch)) {
        scanIdentifier();
        // No keyword has a single letter, so a one-letter name skips the lookup.
        if (offset_ - pos > 1) {
            tok = LookupKeyword(src_.substr(pos, offset_ - pos));
            // A semicolon is due after names and after the keywords that can end a statement.
            insertSemi = tok == Tok::Ident || tok == Tok::Break || tok == Tok::Continue ||
                         tok == Tok::Fallthrough || tok == Tok::Return;
        } else {
            tok = Tok::Ident;
            insertSemi = true;
        }
    } else if (isDecimal(ch) || (ch == '.' && isDecimal(static_cast<unsigned char>(peek())))) {
        insertSemi = true;
        tok = scanNumber();
    } else {
        next();  // always make progress
        switch (ch) {
            case eof:
                // At the end of the text a due semicolon comes first, as an empty token flagged as
                // inserted; the next call then returns Eof.
                if (insertSemi_) {
                    insertSemi_ = false;
                    return Token{Tok::Semicolon, true, pos, pos};
                }
                return Token{Tok::Eof, false, pos, pos};
            case '\n':
                // Only reached when a semicolon is due: otherwise whitespace took the newline.
                insertSemi_ = false;
                return Token{Tok::Semicolon, true, pos, pos};
            case '"':
                insertSemi = true;
                tok = Tok::String;
                scanString();
                break;
            case '\'':
                insertSemi = true;
                tok = Tok::Char;
                scanRune();
                break;
            case '`':
                insertSemi = true;
                tok = Tok::String;
                scanRawString(pos);
                break;
            case ':': tok = switch2(Tok::Colon, Tok::Define); break;
            case '.':
                tok = Tok::Period;
                // Only three periods make an Ellipsis; otherwise the first stays a Period.
                if (ch_ == '.' && peek() == '.') {
                    next();
                    next();
                    tok = Tok::Ellipsis;
                }
                break;
            case ',': tok = Tok::Comma; break;
            case ';': tok = Tok::Semicolon; break;
            case '(': tok = Tok::Lparen; break;
            case ')':
                insertSemi = true;
                tok = Tok::Rparen;
                break;
            case '[': tok = Tok::Lbrack; break;
            case ']':
                insertSemi = true;
                tok = Tok::Rbrack;
                break;
            case '{': tok = Tok::Lbrace; break;
            case '}':
                insertSemi = true;
                tok = Tok::Rbrace;
                break;
            case '+':
                tok = switch3(Tok::Add, Tok::AddAssign, '+', Tok::Inc);
                insertSemi = tok == Tok::Inc;
                break;
            case '-':
                tok = switch3(Tok::Sub, Tok::SubAssign, '-', Tok::Dec);
                insertSemi = tok == Tok::Dec;
                break;
            case '*': tok = switch2(Tok::Mul, Tok::MulAssign); break;
            case '/':
                if (ch_ == '/' || ch_ == '*') {
                    // findLineEnd runs only when a semicolon is due. If the comments run into a
                    // line end, the scanner rewinds to the first '/' and returns the semicolon,
                    // and the comment follows on the next call.
                    if (insertSemi_ && findLineEnd()) {
                        // The semicolon goes before the comment; the comment comes next.
                        offset_ = pos;
                        rdOffset_ = pos + 1;
                        ch_ = '/';
                        insertSemi_ = false;
                        return Token{Tok::Semicolon, true, pos, pos};
                    }
                    if (ch_ == '/') {
                        scanLineComment();
                        // Like go/scanner, leave the carriage return of a "\r\n" line end out.
                        if (offset_ - pos > 2 && src_[offset_ - 1] == '\r') {
                            // This early return bypasses the assignment at the end of Scan, so it
                            // clears insertSemi_ itself. The span stops before the '\r', and only
                            // a comment longer than "//" is trimmed this way.
                            insertSemi_ = false;
                            return Token{Tok::Comment, false, pos, offset_ - 1};
                        }
                    } else {
                        next();
                        scanBlockComment(pos);
                    }
                    // No semicolon is due after a comment: the end of Scan clears insertSemi_, and
                    // when one was due, findLineEnd has shown that the next token is on the same
                    // line.
                    tok = Tok::Comment;
                } else {
                    tok = switch2(Tok::Quo, Tok::QuoAssign);
                }
                break;
            case '%': tok = switch2(Tok::Rem, Tok::RemAssign); break;
            case '^': tok = switch2(Tok::Xor, Tok::XorAssign); break;
            case '<':
                // '<-' is checked before the shift family, so "<-" is Arrow while "<<-" is Shl
                // followed by Sub.
                if (ch_ == '-') {
                    next();
                    tok = Tok::Arrow;
                } else {
                    tok = switch4(Tok::Lss, Tok::Leq, '<', Tok::Shl, Tok::ShlAssign);
                }
                break;
            case '>': tok = switch4(Tok::Gtr, Tok::Geq, '>', Tok::Shr, Tok::ShrAssign); break;
            case '=': tok = switch2(Tok::Assign, Tok::Eql); break;
            case '!': tok = switch2(Tok::Not, Tok::Neq); break;
            case '&':
                // "&^" and "&^=" are matched before the '&' family, so "&^" never splits into And
                // and Xor.
                if (ch_ == '^') {
                    next();
                    tok = switch2(Tok::AndNot, Tok::AndNotAssign);
                } else {
                    tok = switch3(Tok::And, Tok::AndAssign, '&', Tok::Land);
                }
                break;
            case '|': tok = switch3(Tok::Or, Tok::OrAssign, '|', Tok::Lor); break;
            case '~': tok = Tok::Tilde; break;
            default:
                // An unexpected byte order mark has been reported already.
                if (ch != bom) {
                    illegalChar(pos, ch, "");
                }
                insertSemi = insertSemi_;  // an illegal character changes nothing
                tok = Tok::Illegal;
        }
    }
    // Each path that reaches here sets the flag from this token; the early returns above set it
    // themselves.
    insertSemi_ = insertSemi;
    return Token{tok, false, pos, offset_};
}

}  // namespace tavrin::golang
