#pragma once

#include <cstddef>
#include <string_view>

#include "syntax/class.hpp"
#include "syntax/line_scanner.hpp"

// Small steps the markup, data-file and script scanners share on top of LineScanner.
namespace tavrin::syntax::scan {

inline bool IsBlank(char32_t r) { return r == ' ' || r == '\t'; }

// Whether column `col` lies inside the line.
inline bool Inside(const LineScanner& s, int col) { return col >= 0 && col < s.Len(); }

// The rune at column `col`, which the caller knows to lie inside the line.
inline char32_t At(const LineScanner& s, int col) { return s.Line()[static_cast<size_t>(col)]; }

// The first column at or after `from` that holds `r`, or -1.
inline int Find(const LineScanner& s, int from, char32_t r) {
    if (from < 0) {
        from = 0;
    }
    size_t at = s.Line().find(r, static_cast<size_t>(from));
    return at == std::u32string_view::npos ? -1 : static_cast<int>(at);
}

// The runes from column `start` to Pos().
inline std::u32string_view Since(const LineScanner& s, int start) {
    return s.Line().substr(static_cast<size_t>(start), static_cast<size_t>(s.Pos() - start));
}

// Moves forward while `pred` holds for the rune at Pos(), emitting nothing. Unlike Peek this
// treats a NUL in the line as a rune, not as the line's end.
template <class Pred>
void SkipWhile(LineScanner& s, Pred pred) {
    int n = 0;
    while (Inside(s, s.Pos() + n) && pred(At(s, s.Pos() + n))) {
        ++n;
    }
    s.Advance(n);
}

// A token whose first rune the caller has already accepted: advances over it and over the
// following runes that satisfy `rest`, and emits the whole of it as `c`. Returns its start.
template <class Pred>
int TakeToken(LineScanner& s, Class c, Pred rest) {
    int start = s.Pos();
    s.Advance(1);
    SkipWhile(s, rest);
    s.Emit(start, s.Pos(), c);
    return start;
}

// Colours from Pos() through the first `r` at or after column `from`, or to the end of the line
// when there is none, and moves behind what it coloured.
inline void TakeThrough(LineScanner& s, int from, char32_t r, Class c) {
    int at = Find(s, from, r);
    if (at < 0) {
        s.TakeRest(c);
    } else {
        s.Take(at + 1 - s.Pos(), c);
    }
}

}  // namespace tavrin::syntax::scan
