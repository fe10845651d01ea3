#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// UTF-8 decoding and encoding, and the Unicode character classes the editor needs, over
// utf8proc. Runes are char32_t code points.
namespace tavrin::utf8 {

inline constexpr char32_t RuneError = 0xFFFD;
inline constexpr char32_t MaxRune = 0x10FFFF;

struct Decoded {
    char32_t rune;
    size_t size;  // bytes consumed: 1 for invalid input, 0 only for empty input
};

// Decodes the first rune of `s`. Invalid or truncated input decodes as {RuneError, 1}, so a
// loop over a byte string always advances; empty input gives {RuneError, 0}.
Decoded DecodeRune(std::string_view s);

// Decodes the last rune of `s`, with the same rules as DecodeRune.
Decoded DecodeLastRune(std::string_view s);

// Whether `b` starts a rune (is not a continuation byte).
inline bool IsRuneStart(unsigned char b) { return (b & 0xC0) != 0x80; }

// Appends the UTF-8 encoding of `r`; surrogates and values above MaxRune encode RuneError.
void AppendRune(std::string& out, char32_t r);
std::string EncodeRune(char32_t r);

// The encoded length of `r` in bytes (3 for runes that encode as RuneError).
size_t RuneLen(char32_t r);

// Number of runes in `s`, counting each invalid byte as one.
size_t RuneCount(std::string_view s);

bool Valid(std::string_view s);
std::u32string ToU32(std::string_view s);
std::string FromU32(std::u32string_view s);

bool IsLetter(char32_t r);
bool IsDigit(char32_t r);   // Unicode decimal digit (Nd)
bool IsNumber(char32_t r);  // any numeric category (Nd, Nl, No)
bool IsSpace(char32_t r);
bool IsUpper(char32_t r);
bool IsLower(char32_t r);
bool IsPunct(char32_t r);
bool IsPrint(char32_t r);

char32_t ToLower(char32_t r);
char32_t ToUpper(char32_t r);

// Simple case folding for case-insensitive comparison: two runes match without regard to case
// when their folds are equal.
char32_t Fold(char32_t r);

// Lower-cases every rune of `s` (invalid bytes are kept as they are).
std::string Lower(std::string_view s);

int widthBeyondAscii(char32_t r);

// The screen cells `r` takes as a terminal shows it, from utf8proc: 2 for East Asian wide and
// fullwidth characters and emoji, 0 for combining marks and other zero-width characters (they
// join the character before them), 1 for the rest. Control characters, surrogates and values
// past MaxRune take 1: screens draw them as RuneError. Printable ASCII never reaches utf8proc.
inline int Width(char32_t r) { return r >= 0x20 && r < 0x7f ? 1 : widthBeyondAscii(r); }

// Whether `r` may take two cells. False, without a lookup, for every rune below U+1100 and for the
// box drawing, block and geometric characters of frames, shadows and scroll bars; Width decides
// the rest.
inline bool MayBeWide(char32_t r) { return r >= 0x1100 && !(r >= 0x2500 && r < 0x25FD); }

// The cells of `r` where it follows something it can join (`joins`): a zero-width rune with
// nothing to join, at the start of a text or after a tab, takes a cell of its own so that it
// stays visible.
inline int CellWidth(char32_t r, bool joins) {
    int w = Width(r);
    return w == 0 && !joins ? 1 : w;
}

// The screen cells of `s`, with CellWidth's rules; `joins` when it continues a text after a
// character that its leading marks join.
int StringWidth(std::string_view s, bool joins = false);

// The longest prefix of `s` that fits in `cells` screen cells, keeping every zero-width rune
// with the character before it; its width goes to `*width` when given.
std::string_view PrefixInCells(std::string_view s, int cells, int* width = nullptr);

}  // namespace tavrin::utf8
