/*
 * Turns the colour texts of theme files into platform colours. The text is trimmed first, then
 * read either as "#" plus six hex digits or as an exact name in a table built at compile time,
 * which is searched by bisection. Anything else becomes an error that quotes the text as given,
 * before trimming. ColorNames hands out the same table, and static assertions fail the build if
 * that table falls out of order or holds a name twice, since the search depends on both.
 * KeepsParentColor separately recognises the words that mean "inherit", ignoring letter case, and
 * ParseColor does not accept those words.
 */
#include "theme/color.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "base/strings.hpp"
#include "base/utf8.hpp"

namespace tavrin::theme {
namespace {

using platform::Color;

// Shorthands that keep each table row on one line: rgb wraps Color::Hex for a 0xrrggbb literal,
// and pal wraps Color::Palette for a palette index.
constexpr Color rgb(uint32_t hex) { return Color::Hex(hex); }
constexpr Color pal(int index) { return Color::Palette(index); }

// Kept sorted so lookups can bisect; the static_assert below guards the order.
constexpr std::array colorNames{
    NamedColor{"aliceblue", rgb(0xf0f8ff)},
    NamedColor{"antiquewhite", rgb(0xfaebd7)},
    NamedColor{"aqua", pal(14)},
    NamedColor{"aquamarine", rgb(0x7fffd4)},
    NamedColor{"azure", rgb(0xf0ffff)},
    NamedColor{"beige", rgb(0xf5f5dc)},
    NamedColor{"bisque", rgb(0xffe4c4)},
    NamedColor{"black", pal(0)},
    NamedColor{"blanchedalmond", rgb(0xffebcd)},
    NamedColor{"blue", pal(12)},
    NamedColor{"blueviolet", rgb(0x8a2be2)},
    NamedColor{"brown", rgb(0xa52a2a)},
    NamedColor{"burlywood", rgb(0xdeb887)},
    NamedColor{"cadetblue", rgb(0x5f9ea0)},
    NamedColor{"chartreuse", rgb(0x7fff00)},
    NamedColor{"chocolate", rgb(0xd2691e)},
    NamedColor{"coral", rgb(0xff7f50)},
    NamedColor{"cornflowerblue", rgb(0x6495ed)},
    NamedColor{"cornsilk", rgb(0xfff8dc)},
    NamedColor{"crimson", rgb(0xdc143c)},
    NamedColor{"cyan", rgb(0x00ffff)},
    NamedColor{"darkblue", rgb(0x00008b)},
    NamedColor{"darkcyan", rgb(0x008b8b)},
    NamedColor{"darkgoldenrod", rgb(0xb8860b)},
    NamedColor{"darkgray", rgb(0xa9a9a9)},
    NamedColor{"darkgreen", rgb(0x006400)},
    NamedColor{"darkgrey", rgb(0xa9a9a9)},
    NamedColor{"darkkhaki", rgb(0xbdb76b)},
    NamedColor{"darkmagenta", rgb(0x8b008b)},
    NamedColor{"darkolivegreen", rgb(0x556b2f)},
    NamedColor{"darkorange", rgb(0xff8c00)},
    NamedColor{"darkorchid", rgb(0x9932cc)},
    NamedColor{"darkred", rgb(0x8b0000)},
    NamedColor{"darksalmon", rgb(0xe9967a)},
    NamedColor{"darkseagreen", rgb(0x8fbc8f)},
    NamedColor{"darkslateblue", rgb(0x483d8b)},
    NamedColor{"darkslategray", rgb(0x2f4f4f)},
    NamedColor{"darkslategrey", rgb(0x2f4f4f)},
    NamedColor{"darkturquoise", rgb(0x00ced1)},
    NamedColor{"darkviolet", rgb(0x9400d3)},
    NamedColor{"deeppink", rgb(0xff1493)},
    NamedColor{"deepskyblue", rgb(0x00bfff)},
    NamedColor{"dimgray", rgb(0x696969)},
    NamedColor{"dimgrey", rgb(0x696969)},
    NamedColor{"dodgerblue", rgb(0x1e90ff)},
    NamedColor{"firebrick", rgb(0xb22222)},
    NamedColor{"floralwhite", rgb(0xfffaf0)},
    NamedColor{"forestgreen", rgb(0x228b22)},
    NamedColor{"fuchsia", pal(13)},
    NamedColor{"gainsboro", rgb(0xdcdcdc)},
    NamedColor{"ghostwhite", rgb(0xf8f8ff)},
    NamedColor{"gold", rgb(0xffd700)},
    NamedColor{"goldenrod", rgb(0xdaa520)},
    NamedColor{"gray", pal(8)},
    NamedColor{"green", pal(2)},
    NamedColor{"greenyellow", rgb(0xadff2f)},
    NamedColor{"grey", pal(8)},
    NamedColor{"honeydew", rgb(0xf0fff0)},
    NamedColor{"hotpink", rgb(0xff69b4)},
    NamedColor{"indianred", rgb(0xcd5c5c)},
    NamedColor{"indigo", rgb(0x4b0082)},
    NamedColor{"ivory", rgb(0xfffff0)},
    NamedColor{"khaki", rgb(0xf0e68c)},
    NamedColor{"lavender", rgb(0xe6e6fa)},
    NamedColor{"lavenderblush", rgb(0xfff0f5)},
    NamedColor{"lawngreen", rgb(0x7cfc00)},
    NamedColor{"lemonchiffon", rgb(0xfffacd)},
    NamedColor{"lightblue", rgb(0xadd8e6)},
    NamedColor{"lightcoral", rgb(0xf08080)},
    NamedColor{"lightcyan", rgb(0xe0ffff)},
    NamedColor{"lightgoldenrodyellow", rgb(0xfafad2)},
    NamedColor{"lightgray", rgb(0xd3d3d3)},
    NamedColor{"lightgreen", rgb(0x90ee90)},
    NamedColor{"lightgrey", rgb(0xd3d3d3)},
    NamedColor{"lightpink", rgb(0xffb6c1)},
    NamedColor{"lightsalmon", rgb(0xffa07a)},
    NamedColor{"lightseagreen", rgb(0x20b2aa)},
    NamedColor{"lightskyblue", rgb(0x87cefa)},
    NamedColor{"lightslategray", rgb(0x778899)},
    NamedColor{"lightslategrey", rgb(0x778899)},
    NamedColor{"lightsteelblue", rgb(0xb0c4de)},
    NamedColor{"lightyellow", rgb(0xffffe0)},
    NamedColor{"lime", pal(10)},
    NamedColor{"limegreen", rgb(0x32cd32)},
    NamedColor{"linen", rgb(0xfaf0e6)},
    NamedColor{"magenta", rgb(0xff00ff)},
    NamedColor{"maroon", pal(1)},
    NamedColor{"mediumaquamarine", rgb(0x66cdaa)},
    NamedColor{"mediumblue", rgb(0x0000cd)},
    NamedColor{"mediumorchid", rgb(0xba55d3)},
    NamedColor{"mediumpurple", rgb(0x9370db)},
    NamedColor{"mediumseagreen", rgb(0x3cb371)},
    NamedColor{"mediumslateblue", rgb(0x7b68ee)},
    NamedColor{"mediumspringgreen", rgb(0x00fa9a)},
    NamedColor{"mediumturquoise", rgb(0x48d1cc)},
    NamedColor{"mediumvioletred", rgb(0xc71585)},
    NamedColor{"midnightblue", rgb(0x191970)},
    NamedColor{"mintcream", rgb(0xf5fffa)},
    NamedColor{"mistyrose", rgb(0xffe4e1)},
    NamedColor{"moccasin", rgb(0xffe4b5)},
    NamedColor{"navajowhite", rgb(0xffdead)},
    NamedColor{"navy", pal(4)},
    NamedColor{"oldlace", rgb(0xfdf5e6)},
    NamedColor{"olive", pal(3)},
    NamedColor{"olivedrab", rgb(0x6b8e23)},
    NamedColor{"orange", rgb(0xffa500)},
    NamedColor{"orangered", rgb(0xff4500)},
    NamedColor{"orchid", rgb(0xda70d6)},
    NamedColor{"palegoldenrod", rgb(0xeee8aa)},
    NamedColor{"palegreen", rgb(0x98fb98)},
    NamedColor{"paleturquoise", rgb(0xafeeee)},
    NamedColor{"palevioletred", rgb(0xdb7093)},
    NamedColor{"papayawhip", rgb(0xffefd5)},
    NamedColor{"peachpuff", rgb(0xffdab9)},
    NamedColor{"peru", rgb(0xcd853f)},
    NamedColor{"pink", rgb(0xffc0cb)},
    NamedColor{"plum", rgb(0xdda0dd)},
    NamedColor{"powderblue", rgb(0xb0e0e6)},
    NamedColor{"purple", pal(5)},
    NamedColor{"rebeccapurple", rgb(0x663399)},
    NamedColor{"red", pal(9)},
    NamedColor{"rosybrown", rgb(0xbc8f8f)},
    NamedColor{"royalblue", rgb(0x4169e1)},
    NamedColor{"saddlebrown", rgb(0x8b4513)},
    NamedColor{"salmon", rgb(0xfa8072)},
    NamedColor{"sandybrown", rgb(0xf4a460)},
    NamedColor{"seagreen", rgb(0x2e8b57)},
    NamedColor{"seashell", rgb(0xfff5ee)},
    NamedColor{"sienna", rgb(0xa0522d)},
    NamedColor{"silver", pal(7)},
    NamedColor{"skyblue", rgb(0x87ceeb)},
    NamedColor{"slateblue", rgb(0x6a5acd)},
    NamedColor{"slategray", rgb(0x708090)},
    NamedColor{"slategrey", rgb(0x708090)},
    NamedColor{"snow", rgb(0xfffafa)},
    NamedColor{"springgreen", rgb(0x00ff7f)},
    NamedColor{"steelblue", rgb(0x4682b4)},
    NamedColor{"tan", rgb(0xd2b48c)},
    NamedColor{"teal", pal(6)},
    NamedColor{"thistle", rgb(0xd8bfd8)},
    NamedColor{"tomato", rgb(0xff6347)},
    NamedColor{"turquoise", rgb(0x40e0d0)},
    NamedColor{"violet", rgb(0xee82ee)},
    NamedColor{"wheat", rgb(0xf5deb3)},
    NamedColor{"white", pal(15)},
    NamedColor{"whitesmoke", rgb(0xf5f5f5)},
    NamedColor{"yellow", pal(11)},
    NamedColor{"yellowgreen", rgb(0x9acd32)},
};

// Compares Name alone, and Name is a std::string_view, so the order is plain byte order. The
// static_assert and the lower_bound in ParseColor both use this comparator, and they must agree or
// the search can miss rows.
constexpr bool byName(const NamedColor& a, const NamedColor& b) { return a.Name < b.Name; }
// A row added out of place stops the build. For example, "darkgrey" placed before "darkgreen"
// fails, because at the eighth letter 'e' sorts before 'y'.
static_assert(std::is_sorted(colorNames.begin(), colorNames.end(), byName));
// In a sorted table a repeated name can only sit next to its twin, so comparing neighbours catches
// every duplicate. Without this check, lower_bound would quietly return the first of two rows.
static_assert(std::adjacent_find(colorNames.begin(), colorNames.end(),
                                 [](const NamedColor& a, const NamedColor& b) {
                                     return a.Name == b.Name;
                                 }) == colorNames.end());

}  // namespace

// Trims before lower-casing, so " Default " and "DEFAULT" both match. The comparison is exact
// after that, so "defaults", "--" and "none" do not match. Unlike ParseColor, this accepts the
// empty text.
bool KeepsParentColor(std::string_view text) {
    std::string_view s = TrimSpace(text);
    std::string lower = utf8::Lower(s);
    return lower.empty() || lower == "default" || lower == "-";
}

// Returns a view of the static table, so the span stays valid for the whole run and nothing is
// copied.
std::span<const NamedColor> ColorNames() { return colorNames; }

// Tries the hex form first and falls back to the name search when the text does not fit that form.
// A text like "#12345g" therefore reaches the name search, finds no row and fails with the usual
// message.
Expected<platform::Color> ParseColor(std::string_view text) {
    std::string_view s = TrimSpace(text);
    // The text must be exactly seven bytes: '#' and six digits. "#12345" and "#1234567" skip this
    // branch entirely.
    if (s.size() == 7 && s[0] == '#') {
        uint32_t value = 0;
        bool ok = true;
        for (char c : s.substr(1)) {
            // A negative value marks a byte that is not a hex digit. One such byte abandons the
            // hex reading, with no partial value kept.
            int d = HexValue(c);
            if (d < 0) {
                ok = false;
                break;
            }
            // Shifts in one nibble per digit, most significant first: "#1a2B3c" builds 0x1, 0x1a,
            // 0x1a2 and so on up to 0x1a2b3c. Six digits fill exactly 24 bits, so the uint32_t
            // cannot overflow.
            value = value << 4 | static_cast<uint32_t>(d);
        }
        if (ok) {
            return Color::Hex(value);
        }
    }
    // The probe row carries only the name, since byName ignores the colour. lower_bound returns
    // the first row that is not less than s, so the exact-name test below is still needed. Names
    // match as written: "navy" succeeds, but "Navy" sorts before every lower-case row and fails.
    auto it = std::lower_bound(colorNames.begin(), colorNames.end(), NamedColor{s, {}}, byName);
    if (it != colorNames.end() && it->Name == s) {
        return it->Color;
    }
    // Quotes `text` rather than the trimmed `s`, so " NAVY " is reported with its spaces.
    return Fail(MakeError(fmt::format("unknown colour {}", Quote(text))));
}

}  // namespace tavrin::theme
