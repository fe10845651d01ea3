#pragma once

#include <array>
#include <cstdint>

// Cell styles of the terminal cell screen: colours and attributes.
namespace tavrin::platform {

enum class ColorKind : uint8_t { Default, Palette, RGB };

// A colour: the terminal's default colour, a palette index 0..255, or a 24-bit value. Packed
// into four bytes: a screen holds two per cell, and the cell buffers are most of the memory a
// small file costs.
struct Color {
    ColorKind Kind : 8 = ColorKind::Default;
    uint32_t Value : 24 = 0;  // palette index, or 0xRRGGBB

    static constexpr Color Default() { return {}; }
    static constexpr Color Palette(int index) {
        return {ColorKind::Palette, static_cast<uint32_t>(index & 0xFF)};
    }
    static constexpr Color RGB(uint8_t r, uint8_t g, uint8_t b) {
        return {ColorKind::RGB, (uint32_t{r} << 16) | (uint32_t{g} << 8) | b};
    }
    static constexpr Color Hex(uint32_t rgb) { return {ColorKind::RGB, rgb & 0xFFFFFF}; }

    constexpr bool IsDefault() const { return Kind == ColorKind::Default; }
    constexpr bool operator==(const Color&) const = default;
};
static_assert(sizeof(Color) == 4);

enum Attr : uint16_t {
    AttrNone = 0,
    AttrBold = 1 << 0,
    AttrUnderline = 1 << 1,
    AttrItalic = 1 << 2,
    AttrReverse = 1 << 3,
    AttrDim = 1 << 4,
    AttrBlink = 1 << 5,
    AttrStrikethrough = 1 << 6,
};

struct Style {
    Color Fg;
    Color Bg;
    uint16_t Attrs = AttrNone;

    constexpr Style Foreground(Color c) const {
        Style s = *this;
        s.Fg = c;
        return s;
    }
    constexpr Style Background(Color c) const {
        Style s = *this;
        s.Bg = c;
        return s;
    }
    constexpr Style With(uint16_t attrs) const {
        Style s = *this;
        s.Attrs |= attrs;
        return s;
    }
    constexpr Style Without(uint16_t attrs) const {
        Style s = *this;
        s.Attrs &= static_cast<uint16_t>(~attrs);
        return s;
    }
    constexpr bool Has(uint16_t attr) const { return (Attrs & attr) == attr; }
    constexpr bool operator==(const Style&) const = default;
};

// How many combining marks (and other zero-width characters) a cell keeps with its character;
// further ones are not shown.
inline constexpr int MaxMarks = 2;

// The Rune of the cell that holds the right half of a wide character, whose left half is the
// cell before it. It lies outside Unicode, so no text can be taken for it.
inline constexpr char32_t WideTail = 0x110000;

// One screen cell: a character, the zero-width characters drawn with it, and its style. A wide
// character takes two cells: itself, then a WideTail cell.
struct Cell {
    char32_t Rune = U' ';
    Style style;
    std::array<char32_t, MaxMarks> Marks{};  // in order; unused slots are 0
    constexpr bool operator==(const Cell&) const = default;
};
static_assert(sizeof(Cell) == 24);

}  // namespace tavrin::platform
