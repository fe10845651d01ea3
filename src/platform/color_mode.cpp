/*
 * Maps colours to what a terminal of a given colour depth can show. ColorModeFor picks the depth
 * from COLORTERM, the terminfo count and TERM. PaletteRGB gives the RGB of any palette index, so
 * palette colours can be compared as RGB. Downgrade maps one colour with the cheap redmean
 * distance, while NearestExcept searches a palette range with the CIE76 Lab distance and skips the
 * colours to avoid. Reduce joins them, so that a foreground merged with its background moves to
 * the nearest colour that stays distinct.
 */
#include "platform/color_mode.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>

namespace tavrin::platform {

namespace {

// xterm's defaults for the 16 configurable colours.
constexpr std::array<uint32_t, 16> ansi16{
    0x000000, 0xcd0000, 0x00cd00, 0xcdcd00, 0x0000ee, 0xcd00cd, 0x00cdcd, 0xe5e5e5,
    0x7f7f7f, 0xff0000, 0x00ff00, 0xffff00, 0x5c5cff, 0xff00ff, 0x00ffff, 0xffffff,
};

// Channel levels of the 6x6x6 colour cube (palette 16..231).
constexpr std::array<int, 6> cubeLevels{0, 95, 135, 175, 215, 255};

int red(uint32_t rgb) { return static_cast<int>((rgb >> 16) & 0xff); }
int green(uint32_t rgb) { return static_cast<int>((rgb >> 8) & 0xff); }
int blue(uint32_t rgb) { return static_cast<int>(rgb & 0xff); }

// Squared distance weighted by the mean red level ("redmean"), a cheap approximation of how far
// apart two colours look.
int distance(uint32_t a, uint32_t b) {
    // Every term fits an int easily: the red and blue terms reach at most 767*65025>>8 = 194826
    // and the green term 260100. For example, pure red against black gives rmean 127 and
    // (639*65025)>>8 = 162308.
    int rmean = (red(a) + red(b)) / 2;
    int dr = red(a) - red(b);
    int dg = green(a) - green(b);
    int db = blue(a) - blue(b);
    return (((512 + rmean) * dr * dr) >> 8) + 4 * dg * dg + (((767 - rmean) * db * db) >> 8);
}

// The n-th root of x >= 0 by Newton's method. std::pow and std::cbrt would make the editor load
// libm at start-up, its only shared library besides libc, for a few colour conversions.
double root(double x, int n) {
    // Zero and negative inputs give 0, so the loop below never divides by a zero power.
    if (x <= 0) {
        return 0;
    }
    // From at or above the root the steps fall monotonically; the first one that does not fall
    // has reached the nearest double.
    double y = std::max(x, 1.0);
    for (int i = 0; i < 200; ++i) {
        double power = 1;
        for (int k = 1; k < n; ++k) {
            power *= y;
        }
        // The Newton step for y^n = x. For example, root(8, 3) goes 8, 5.375, 3.67 and down
        // towards 2. The 200-step cap only bounds the loop.
        double next = ((n - 1) * y + x / power) / n;
        if (next >= y) {
            break;
        }
        y = next;
    }
    return y;
}

// CIE L*a*b* of an sRGB colour (D65 white).
struct lab {
    double l, a, b;
};

lab toLab(uint32_t rgb) {
    auto linear = [](int v) {
        double c = v / 255.0;
        if (c <= 0.04045) {
            return c / 12.92;
        }
        double u = (c + 0.055) / 1.055;
        // u squared times the fifth root of u squared gives u^(2 + 2/5).
        return u * u * root(u * u, 5);  // u^2.4
    };
    double r = linear(red(rgb));
    double g = linear(green(rgb));
    double b = linear(blue(rgb));
    // Dividing X and Z by the D65 white point makes white come out as x = y = z = 1, and so as a =
    // b = 0.
    double x = (0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047;
    double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    double z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883;
    auto f = [](double t) {
        return t > 216.0 / 24389 ? root(t, 3) : (24389.0 / 27 * t + 16) / 116;
    };
    // L runs from 0 for black to 100 for white.
    return {116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
}

// How far apart two colours look (CIE76). Finer than the redmean distance where it matters for
// a substitute: a very dark grey is nearer to grey than to dark red.
double perceived(uint32_t a, uint32_t b) {
    lab p = toLab(a);
    lab q = toLab(b);
    // Squared distance without the square root: it is only compared, and the order is the same.
    return (p.l - q.l) * (p.l - q.l) + (p.a - q.a) * (p.a - q.a) + (p.b - q.b) * (p.b - q.b);
}

// Ties keep the lower level, since the comparison is strict: 115 is 20 from both 95 and 135 and
// picks 95.
int nearestLevel(int v) {
    int best = 0;
    for (int i = 1; i < 6; ++i) {
        if (std::abs(cubeLevels[i] - v) < std::abs(cubeLevels[best] - v)) {
            best = i;
        }
    }
    return best;
}

// Compares the best cube entry with the best grey-ramp entry. The grey step rounds (avg - 8) / 10
// to the nearest: an average of 100 gives step 9, entry 241, value 98. The result is always 16 or
// above.
int nearest256(uint32_t rgb) {
    int r = nearestLevel(red(rgb));
    int g = nearestLevel(green(rgb));
    int b = nearestLevel(blue(rgb));
    int cube = 16 + 36 * r + 6 * g + b;
    int avg = (red(rgb) + green(rgb) + blue(rgb)) / 3;
    int grayStep = avg < 8 ? 0 : avg > 238 ? 23 : (avg - 8 + 5) / 10;
    int gray = 232 + std::min(grayStep, 23);
    return distance(rgb, PaletteRGB(gray)) < distance(rgb, PaletteRGB(cube)) ? gray : cube;
}

// Searches only the first `count` of the 16 basic colours; on a tie the lower index wins.
int nearestAnsi(uint32_t rgb, int count) {
    int best = 0;
    int bestDistance = std::numeric_limits<int>::max();
    for (int i = 0; i < count; ++i) {
        int d = distance(rgb, ansi16[static_cast<size_t>(i)]);
        if (d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

}  // namespace

// COLORTERM is checked first, so it wins even over a small terminfo count. A count between the
// steps rounds down: 88 gives Ansi16.
ColorMode ColorModeFor(std::string_view colorterm, int terminfoColors, std::string_view term) {
    if (colorterm == "truecolor" || colorterm == "24bit") {
        return ColorMode::TrueColor;
    }
    if (terminfoColors < 0) {
        if (term.ends_with("256color")) {
            return ColorMode::Palette256;
        }
        return term.empty() || term == "dumb" ? ColorMode::None : ColorMode::Ansi8;
    }
    if (terminfoColors >= 256) {
        return ColorMode::Palette256;
    }
    if (terminfoColors >= 16) {
        return ColorMode::Ansi16;
    }
    if (terminfoColors >= 8) {
        return ColorMode::Ansi8;
    }
    return ColorMode::None;
}

uint32_t PaletteRGB(int index) {
    // Masking wraps any int into the palette: 256 gives 0 and -1 gives 255.
    index &= 0xff;
    if (index < 16) {
        return ansi16[static_cast<size_t>(index)];
    }
    if (index < 232) {
        // The index in base 6 gives the three levels: 196 is i = 180, levels 5, 0, 0, so 0xff0000.
        int i = index - 16;
        auto level = [](int l) {
            return static_cast<uint32_t>(cubeLevels[static_cast<size_t>(l)]);
        };
        return (level(i / 36) << 16) | (level(i / 6 % 6) << 8) | level(i % 6);
    }
    // The grey ramp 232..255 runs 8, 18, ... 238 in steps of 10.
    auto v = static_cast<uint32_t>(8 + 10 * (index - 232));
    return (v << 16) | (v << 8) | v;
}

Color Downgrade(Color c, ColorMode mode) {
    if (c.Kind == ColorKind::Default) {
        return c;
    }
    switch (mode) {
        case ColorMode::None: return Color::Default();
        case ColorMode::TrueColor: return c;
        case ColorMode::Palette256:
            // Palette colours, 0..15 included, pass through unchanged at 256 colours.
            return c.Kind == ColorKind::RGB ? Color::Palette(nearest256(c.Value)) : c;
        case ColorMode::Ansi16:
        case ColorMode::Ansi8: {
            int count = mode == ColorMode::Ansi16 ? 16 : 8;
            if (c.Kind == ColorKind::Palette && static_cast<int>(c.Value) < count) {
                return c;
            }
            // In Ansi8 a bright colour 8..15 drops to its normal counterpart: 12 becomes 4.
            // Colours from 16 up are matched by RGB instead.
            if (c.Kind == ColorKind::Palette && c.Value < 16) {
                return Color::Palette(static_cast<int>(c.Value) - 8);  // bright to normal
            }
            uint32_t rgb =
                c.Kind == ColorKind::RGB ? c.Value : PaletteRGB(static_cast<int>(c.Value));
            return Color::Palette(nearestAnsi(rgb, count));
        }
    }
    // Reached only for a mode value the switch does not name.
    return c;
}

Color NearestExcept(Color c, ColorMode mode, std::span<const Color> avoid) {
    Color down = Downgrade(c, mode);
    int first = 0;
    int end = 0;
    switch (mode) {
        case ColorMode::None:
        case ColorMode::TrueColor: return down;
        case ColorMode::Ansi8: end = 8; break;
        case ColorMode::Ansi16: end = 16; break;
        case ColorMode::Palette256: {
            // A basic palette colour 0..15 is searched for only among 0..15; RGB colours and
            // 16..255 only among 16..255, which keeps Downgrade's rule of never picking 0..15.
            bool basic = c.Kind == ColorKind::Palette && c.Value < 16;
            first = basic ? 0 : 16;
            end = basic ? 16 : 256;
            break;
        }
    }
    if (c.Kind == ColorKind::Default) {
        return down;
    }
    uint32_t rgb = c.Kind == ColorKind::RGB ? c.Value : PaletteRGB(static_cast<int>(c.Value));
    auto avoided = [&](int i) {
        return std::find(avoid.begin(), avoid.end(), Color::Palette(i)) != avoid.end();
    };
    // avoid is compared as palette colours. In the modes that reach this line, down is always a
    // palette colour.
    if (!avoided(static_cast<int>(down.Value))) {
        return down;
    }
    int best = -1;
    double bestDistance = std::numeric_limits<double>::max();
    for (int i = first; i < end; ++i) {
        if (avoided(i)) {
            continue;
        }
        double d = perceived(rgb, PaletteRGB(i));
        if (d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    // When every entry in the range is avoided, the plain downgrade stands.
    return best < 0 ? down : Color::Palette(best);
}

Style Reduce(Style s, ColorMode mode) {
    if (mode == ColorMode::TrueColor) {
        return s;
    }
    Style r{Downgrade(s.Fg, mode), Downgrade(s.Bg, mode), s.Attrs};
    // Only a merge made by the downgrade counts: colours that were already equal, or a default
    // foreground, are kept as they are. For example, foreground 0x303030 on background 0x2c2c2c
    // both map to grey 236 at 256 colours, so the foreground moves to the nearest entry other than
    // 236.
    if (r.Fg == r.Bg && s.Fg != s.Bg && !r.Fg.IsDefault()) {
        Color bg[] = {r.Bg};
        r.Fg = NearestExcept(s.Fg, mode, bg);
    }
    return r;
}

}  // namespace tavrin::platform
