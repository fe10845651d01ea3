/*
 * Replays terminal output into a cell buffer and rejects anything outside a small accepted subset.
 * Feed walks the bytes and keeps the cursor (x_, y_), the pending-wrap flag and the pen. It hands
 * each CSI sequence to csi, skips OSC strings, and prints runes. csi moves the cursor, clears the
 * screen, sets cursor visibility, or passes SGR parameters to sgr, which updates the pen. The
 * first rejected item returns through Fail, and replay stops there.
 */
#include "testkit/model_terminal.hpp"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "base/utf8.hpp"

namespace tavrin::testkit {

using platform::Color;
using platform::Style;

namespace {

// The numbers of a parameter string; an empty parameter counts as 0.
std::vector<int> numbers(std::string_view p) {
    // The vector starts with one 0, so "" gives {0} and "1;;3" gives {1,0,3}. Non-digits other
    // than ';' are skipped, so "?25" yields {25}.
    std::vector<int> v{0};
    for (char c : p) {
        if (c == ';') {
            v.push_back(0);
        } else if (c >= '0' && c <= '9') {
            v.back() = v.back() * 10 + (c - '0');
        }
    }
    return v;
}

}  // namespace

Status ModelTerminal::Feed(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        // Everything from ESC [ up to the first byte in 0x40..0x7e becomes the parameter text. For
        // "\x1b[3;5H", j lands on 'H' and p is "3;5".
        if (c == 0x1b && i + 1 < s.size() && s[i + 1] == '[') {
            size_t j = i + 2;
            while (j < s.size() && (s[j] < 0x40 || s[j] > 0x7e)) {
                ++j;
            }
            if (j >= s.size()) {
                return Fail(MakeError("unterminated CSI"));
            }
            if (auto st = csi(s.substr(i + 2, j - i - 2), s[j]); !st) {
                return st;
            }
            i = j + 1;
        } else if (c == 0x1b && i + 1 < s.size() && s[i + 1] == ']') {
            // Only BEL ends an OSC string here, and its contents are ignored.
            size_t j = s.find('\x07', i);
            if (j == std::string_view::npos) {
                return Fail(MakeError("unterminated OSC"));
            }
            i = j + 1;
        } else if (c == '\r') {
            x_ = 0;
            wrap_ = false;
            ++i;
        } else if (c == '\n') {
            // Rejected rather than scrolled. A line feed keeps x_, so a new line needs its own CR.
            if (y_ + 1 >= cells_.Height()) {
                return Fail(MakeError("line feed would scroll"));
            }
            ++y_;
            wrap_ = false;
            ++i;
        } else {
            // Also catches an ESC that starts neither CSI nor OSC, or an ESC at the very end of
            // the input.
            if (c < 0x20 || c == 0x7f) {
                return Fail(MakeError(fmt::format("control byte {:#04x} sent", c)));
            }
            // wrap_ means the last column was printed and the cursor stayed there. One more
            // printable fails, while CR, LF or H clears the flag. With width 80, a rune at x 79
            // sets wrap_ and x_ stays 79.
            if (wrap_) {
                return Fail(MakeError(fmt::format("printed past the right margin at row {}", y_)));
            }
            // Each decoded rune takes exactly one cell, whatever its display width, and i advances
            // by the rune's byte count.
            auto [r, n] = utf8::DecodeRune(s.substr(i));
            cells_.Set(x_, y_, r, pen_);
            if (x_ == cells_.Width() - 1) {
                wrap_ = true;
            } else {
                ++x_;
            }
            i += n;
        }
    }
    return {};
}

Status ModelTerminal::csi(std::string_view p, char f) {
    std::vector<int> n = numbers(p);
    switch (f) {
        case 'H':
            // Parameters are 1-based and 0 counts as 1. "3;5H" gives y_ 2 and x_ 4, and a bare "H"
            // gives n {0}, so both are 0.
            y_ = std::max(n[0], 1) - 1;
            x_ = n.size() > 1 ? std::max(n[1], 1) - 1 : 0;
            wrap_ = false;
            if (x_ >= cells_.Width() || y_ >= cells_.Height()) {
                return Fail(MakeError(fmt::format("cursor moved off the screen: {}", p)));
            }
            return {};
        case 'C':
            if (wrap_) {
                return Fail(MakeError("relative move from the pending wrap"));
            }
            // A missing or zero count moves one column. The move clamps at the last column instead
            // of failing.
            x_ = std::min(x_ + std::max(n[0], 1), cells_.Width() - 1);
            return {};
        case 'J':
            // Only a full-screen erase is accepted. It fills every cell with a space in the
            // current pen and leaves the cursor where it is.
            if (n[0] != 2) {
                return Fail(MakeError(fmt::format("unexpected erase {}J", p)));
            }
            cells_.Fill(platform::Cell{U' ', pen_});
            return {};
        case 'm': return sgr(p);
        case 'h':
        case 'l':
            // Only cursor visibility is accepted among the modes.
            if (p != "?25") {
                return Fail(MakeError(fmt::format("unexpected mode {}{}", p, f)));
            }
            cursorVisible_ = f == 'h';
            return {};
        // Accepted with no effect on the model.
        case 'q': return {};
        default: return Fail(MakeError(fmt::format("unexpected CSI final {}", f)));
    }
}

// Parameters are handled left to right. An extended colour consumes the numbers after it by
// advancing i inside the lambda. "38;5;196" sets palette 196 and skips two, and "38;2;10;20;30"
// sets RGB and skips four. A bare "38;5" is rejected. An empty "m" parses as {0} and resets the
// pen.
Status ModelTerminal::sgr(std::string_view p) {
    std::vector<int> n = numbers(p);
    for (size_t i = 0; i < n.size(); ++i) {
        int v = n[i];
        auto color = [&](Color& c) -> Status {
            if (i + 2 < n.size() && n[i + 1] == 5) {
                c = Color::Palette(n[i + 2]);
                i += 2;
                return {};
            }
            if (i + 4 < n.size() && n[i + 1] == 2) {
                // Components are narrowed to uint8_t, so 256 becomes 0.
                c = Color::RGB(static_cast<uint8_t>(n[i + 2]), static_cast<uint8_t>(n[i + 3]),
                               static_cast<uint8_t>(n[i + 4]));
                i += 4;
                return {};
            }
            return Fail(MakeError(fmt::format("bad extended colour in SGR {}", p)));
        };
        auto clear = [&](uint16_t attrs) { pen_ = pen_.Without(attrs); };
        Status st;
        switch (v) {
            case 0: pen_ = Style{}; break;
            case 1: pen_ = pen_.With(platform::AttrBold); break;
            case 2: pen_ = pen_.With(platform::AttrDim); break;
            case 3: pen_ = pen_.With(platform::AttrItalic); break;
            case 4: pen_ = pen_.With(platform::AttrUnderline); break;
            case 5: pen_ = pen_.With(platform::AttrBlink); break;
            case 7: pen_ = pen_.With(platform::AttrReverse); break;
            case 9: pen_ = pen_.With(platform::AttrStrikethrough); break;
            case 22: clear(platform::AttrBold | platform::AttrDim); break;
            case 23: clear(platform::AttrItalic); break;
            case 24: clear(platform::AttrUnderline); break;
            case 25: clear(platform::AttrBlink); break;
            case 27: clear(platform::AttrReverse); break;
            case 29: clear(platform::AttrStrikethrough); break;
            case 38: st = color(pen_.Fg); break;
            case 39: pen_.Fg = Color{}; break;
            case 48: st = color(pen_.Bg); break;
            case 49: pen_.Bg = Color{}; break;
            default:
                // Bright colours map onto palette 8..15, so 91 gives palette 9 and 101 gives
                // background 9.
                if (v >= 30 && v <= 37) {
                    pen_.Fg = Color::Palette(v - 30);
                } else if (v >= 90 && v <= 97) {
                    pen_.Fg = Color::Palette(v - 90 + 8);
                } else if (v >= 40 && v <= 47) {
                    pen_.Bg = Color::Palette(v - 40);
                } else if (v >= 100 && v <= 107) {
                    pen_.Bg = Color::Palette(v - 100 + 8);
                } else {
                    return Fail(MakeError(fmt::format("unexpected SGR {}", v)));
                }
        }
        // Only the extended-colour cases can set st to a failure.
        if (!st) {
            return st;
        }
    }
    return {};
}

}  // namespace tavrin::testkit
