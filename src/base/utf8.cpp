/*
 * Hand-written UTF-8 decoding and encoding, with class, case and width queries answered from
 * utf8proc's tables. DecodeLastRune, RuneCount, Valid, ToU32 and Lower step through bytes with
 * DecodeRune, relying on bad input consuming one byte. AppendRune is the encoder behind EncodeRune
 * and FromU32. StringWidth and PrefixInCells sum CellWidth per rune, with a fast path for
 * printable ASCII.
 */
#include "base/utf8.hpp"

#include <utf8proc.h>

namespace tavrin::utf8 {

Decoded DecodeRune(std::string_view s) {
    if (s.empty()) {
        return {RuneError, 0};
    }
    auto b0 = static_cast<unsigned char>(s[0]);
    if (b0 < 0x80) {
        return {b0, 1};
    }
    size_t need;
    char32_t r;
    char32_t min;
    // Lead bytes 0xC0 and 0xC1 could only start overlong two-byte forms, and bytes past 0xF4 would
    // start values above MaxRune, so both fall to the error branch.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 2, r = b0 & 0x1F, min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 3, r = b0 & 0x0F, min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 4, r = b0 & 0x07, min = 0x10000;
    } else {
        return {RuneError, 1};
    }
    // A truncated form consumes one byte; the continuation bytes after it then decode as errors
    // one by one.
    if (s.size() < need) {
        return {RuneError, 1};
    }
    for (size_t i = 1; i < need; ++i) {
        auto b = static_cast<unsigned char>(s[i]);
        if ((b & 0xC0) != 0x80) {
            return {RuneError, 1};
        }
        // Each continuation byte adds six bits. For "\xe2\x82\xac", r goes 0x2, then 0x82, then
        // 0x20AC.
        r = (r << 6) | (b & 0x3F);
    }
    // The minimum rejects overlong forms, such as E0 80 80 decoding to 0. The other tests reject
    // values above MaxRune and UTF-16 surrogates.
    if (r < min || r > MaxRune || (r >= 0xD800 && r <= 0xDFFF)) {
        return {RuneError, 1};
    }
    return {r, need};
}

Decoded DecodeLastRune(std::string_view s) {
    if (s.empty()) {
        return {RuneError, 0};
    }
    size_t start = s.size() - 1;
    // A rune is at most four bytes, so the search for its start goes back at most to the fourth
    // byte from the end.
    size_t lim = s.size() >= 4 ? s.size() - 4 : 0;
    while (start > lim && !IsRuneStart(static_cast<unsigned char>(s[start]))) {
        --start;
    }
    auto d = DecodeRune(s.substr(start));
    // If the rune found does not end exactly at the end, only the last byte is reported as
    // invalid. For "a\x80" the walk reaches 'a', which is one byte long.
    if (start + d.size != s.size()) {
        return {RuneError, 1};
    }
    return d;
}

size_t RuneLen(char32_t r) {
    if (r < 0x80) {
        return 1;
    }
    if (r < 0x800) {
        return 2;
    }
    // Values past MaxRune count 3 because AppendRune writes RuneError for them; surrogates already
    // fall under the 0x10000 test.
    if (r < 0x10000 || r > MaxRune) {
        return 3;
    }
    return 4;
}

void AppendRune(std::string& out, char32_t r) {
    if (r > MaxRune || (r >= 0xD800 && r <= 0xDFFF)) {
        r = RuneError;
    }
    if (r < 0x80) {
        out.push_back(static_cast<char>(r));
    } else if (r < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (r >> 6)));
        out.push_back(static_cast<char>(0x80 | (r & 0x3F)));
    } else if (r < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (r >> 12)));
        out.push_back(static_cast<char>(0x80 | ((r >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (r & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (r >> 18)));
        out.push_back(static_cast<char>(0x80 | ((r >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((r >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (r & 0x3F)));
    }
}

std::string EncodeRune(char32_t r) {
    std::string s;
    AppendRune(s, r);
    return s;
}

size_t RuneCount(std::string_view s) {
    size_t n = 0;
    size_t i = 0;
    while (i < s.size()) {
        // A non-ASCII byte advances by DecodeRune's size, at least one, so each invalid byte
        // counts as one rune.
        if (static_cast<unsigned char>(s[i]) < 0x80) {
            ++i;
        } else {
            i += DecodeRune(s.substr(i)).size;
        }
        ++n;
    }
    return n;
}

bool Valid(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        if (static_cast<unsigned char>(s[i]) < 0x80) {
            ++i;
            continue;
        }
        auto d = DecodeRune(s.substr(i));
        // Only a RuneError of size one marks malformed input; a correctly encoded U+FFFD has size
        // three and passes.
        if (d.rune == RuneError && d.size == 1) {
            return false;
        }
        i += d.size;
    }
    return true;
}

std::u32string ToU32(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        auto d = DecodeRune(s.substr(i));
        out.push_back(d.rune);
        i += d.size;
    }
    return out;
}

std::string FromU32(std::u32string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char32_t r : s) {
        AppendRune(out, r);
    }
    return out;
}

namespace {

utf8proc_category_t category(char32_t r) {
    // Values past MaxRune are not passed to utf8proc; they count as unassigned (Cn).
    if (r > MaxRune) {
        return UTF8PROC_CATEGORY_CN;
    }
    return utf8proc_category(static_cast<utf8proc_int32_t>(r));
}

}  // namespace

bool IsLetter(char32_t r) {
    if (r < 0x80) {
        // OR-ing 0x20 maps ASCII upper case onto lower, so one range test covers both: 'Q' (0x51)
        // becomes 'q' (0x71).
        return (r | 0x20) >= 'a' && (r | 0x20) <= 'z';
    }
    switch (category(r)) {
        case UTF8PROC_CATEGORY_LU:
        case UTF8PROC_CATEGORY_LL:
        case UTF8PROC_CATEGORY_LT:
        case UTF8PROC_CATEGORY_LM:
        case UTF8PROC_CATEGORY_LO: return true;
        default: return false;
    }
}

bool IsDigit(char32_t r) {
    if (r < 0x80) {
        return r >= '0' && r <= '9';
    }
    return category(r) == UTF8PROC_CATEGORY_ND;
}

bool IsNumber(char32_t r) {
    switch (category(r)) {
        case UTF8PROC_CATEGORY_ND:
        case UTF8PROC_CATEGORY_NL:
        case UTF8PROC_CATEGORY_NO: return true;
        default: return false;
    }
}

bool IsSpace(char32_t r) {
    switch (r) {
        case ' ':
        case '\t':
        case '\n':
        case '\v':
        case '\f':
        case '\r':
        // NEL and the no-break space are listed by value. Runes above ASCII go by the separator
        // categories Zs, Zl and Zp.
        case 0x85:
        case 0xA0: return true;
        default: break;
    }
    if (r < 0x80) {
        return false;
    }
    auto c = category(r);
    return c == UTF8PROC_CATEGORY_ZS || c == UTF8PROC_CATEGORY_ZL || c == UTF8PROC_CATEGORY_ZP;
}

bool IsUpper(char32_t r) { return category(r) == UTF8PROC_CATEGORY_LU; }
bool IsLower(char32_t r) { return category(r) == UTF8PROC_CATEGORY_LL; }

bool IsPunct(char32_t r) {
    switch (category(r)) {
        case UTF8PROC_CATEGORY_PC:
        case UTF8PROC_CATEGORY_PD:
        case UTF8PROC_CATEGORY_PS:
        case UTF8PROC_CATEGORY_PE:
        case UTF8PROC_CATEGORY_PI:
        case UTF8PROC_CATEGORY_PF:
        case UTF8PROC_CATEGORY_PO: return true;
        default: return false;
    }
}

bool IsPrint(char32_t r) {
    if (r == ' ') {
        return true;
    }
    switch (category(r)) {
        case UTF8PROC_CATEGORY_CN:
        case UTF8PROC_CATEGORY_CC:
        case UTF8PROC_CATEGORY_CF:
        case UTF8PROC_CATEGORY_CS:
        case UTF8PROC_CATEGORY_CO:
        case UTF8PROC_CATEGORY_ZS:
        case UTF8PROC_CATEGORY_ZL:
        case UTF8PROC_CATEGORY_ZP: return false;
        default: return true;
    }
}

char32_t ToLower(char32_t r) {
    if (r < 0x80) {
        return (r >= 'A' && r <= 'Z') ? r + 32 : r;
    }
    if (r > MaxRune) {
        return r;
    }
    return static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(r)));
}

char32_t ToUpper(char32_t r) {
    if (r < 0x80) {
        return (r >= 'a' && r <= 'z') ? r - 32 : r;
    }
    if (r > MaxRune) {
        return r;
    }
    return static_cast<char32_t>(utf8proc_toupper(static_cast<utf8proc_int32_t>(r)));
}

char32_t Fold(char32_t r) {
    if (r < 0x80) {
        return (r >= 'A' && r <= 'Z') ? r + 32 : r;
    }
    // Lower of upper folds the pairs that lower-casing alone misses (ſ and s, K and the Kelvin
    // sign, final and medial sigma).
    return ToLower(ToUpper(r));
}

std::string Lower(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        auto d = DecodeRune(s.substr(i));
        // Invalid bytes are copied unchanged instead of being written as RuneError.
        if (d.rune == RuneError && d.size == 1) {
            out.push_back(s[i]);
        } else {
            AppendRune(out, ToLower(d.rune));
        }
        i += d.size;
    }
    return out;
}

int widthBeyondAscii(char32_t r) {
    // Controls, DEL, the C1 range, surrogates and out-of-range values get one cell without a
    // utf8proc lookup.
    if (r < 0x20 || (r >= 0x7f && r < 0xa0) || r > MaxRune || (r >= 0xD800 && r <= 0xDFFF)) {
        return 1;
    }
    return utf8proc_charwidth(static_cast<utf8proc_int32_t>(r));
}

int StringWidth(std::string_view s, bool joins) {
    int cells = 0;
    for (size_t i = 0; i < s.size();) {
        auto b = static_cast<unsigned char>(s[i]);
        if (b >= 0x20 && b < 0x7f) {
            ++cells;
            ++i;
        } else {
            Decoded d = DecodeRune(s.substr(i));
            cells += CellWidth(d.rune, joins);
            i += d.size;
        }
        // After the first rune, any zero-width rune joins what precedes it, so only a leading mark
        // can be widened to one cell.
        joins = true;
    }
    return cells;
}

std::string_view PrefixInCells(std::string_view s, int cells, int* width) {
    int used = 0;
    bool joins = false;
    size_t i = 0;
    while (i < s.size()) {
        if (auto b = static_cast<unsigned char>(s[i]); b >= 0x20 && b < 0x7f) {
            if (used == cells) {
                break;
            }
            ++used;
            ++i;
            joins = true;
            continue;
        }
        Decoded d = DecodeRune(s.substr(i));
        int w = CellWidth(d.rune, joins);
        // A wide rune with one cell left stops the prefix: "中文" in three cells gives "中", width 2.
        if (used + w > cells) {
            break;
        }
        used += w;
        i += d.size;
        joins = true;
    }
    if (width != nullptr) {
        *width = used;
    }
    return s.substr(0, i);
}

}  // namespace tavrin::utf8
