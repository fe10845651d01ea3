// Replays what real programs wrote to a terminal (testdata/programs/*.out, made by record.sh
// there at 80x24 with TERM=xterm-256color) through libvterm and through the terminal model, and
// compares the two screens cell by cell: the characters (a wide character's two halves, combining
// marks), colours and attributes, the cursor, its visibility and the alternate-screen flag. Each
// recording is compared at its end and at a few earlier points just before an escape sequence,
// so full-screen programs are compared while they are shown.
//
// libvterm serves only as a second opinion. Where it is known to differ from xterm, the model
// follows xterm and the comparison leaves the difference out:
// - libvterm keeps no faint (dim) attribute, so dim is not compared;
// - blank cells are compared by their background only: the model's blanks keep the whole drawing
//   style, libvterm's only some of it, and a blank shows nothing but its background;
// - the right half of a wide character is compared as such, without a style of its own: the
//   left half's style is the one shown.

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <utf8proc.h>

extern "C" {
#include <vterm.h>
}

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/utf8.hpp"
#include "terminal/parser.hpp"
#include "terminal/test_support.hpp"

namespace tavrin::terminal {
namespace {

using platform::Color;

constexpr int W = 80, H = 24;

// What the comparison looks at in one cell.
struct Seen {
    std::string text;  // NFC of the character and its marks; "" for a wide character's right half
    Color fg, bg;
    bool bold = false, underline = false, italic = false, blink = false, reverse = false,
         strike = false;
};

std::string NFC(const std::u32string& s) {
    std::string utf8;
    for (char32_t r : s) {
        utf8::AppendRune(utf8, r);
    }
    auto* out = utf8proc_NFC(reinterpret_cast<const utf8proc_uint8_t*>(utf8.c_str()));
    if (out == nullptr) {
        return utf8;
    }
    std::string result(reinterpret_cast<const char*>(out));
    std::free(out);
    return result;
}

Seen Mine(const Cell& c) {
    Seen s;
    if (c.Rune != WideTail) {
        std::u32string chars(1, c.Rune);
        for (char32_t m : c.Marks) {
            if (m != 0) {
                chars.push_back(m);
            }
        }
        s.text = NFC(chars);
    }
    const platform::Style& st = c.style;
    s.fg = st.Fg;
    s.bg = st.Bg;
    s.bold = st.Has(platform::AttrBold);
    s.underline = st.Has(platform::AttrUnderline);
    s.italic = st.Has(platform::AttrItalic);
    s.blink = st.Has(platform::AttrBlink);
    s.reverse = st.Has(platform::AttrReverse);
    s.strike = st.Has(platform::AttrStrikethrough);
    return s;
}

Color FromVterm(const VTermColor& c, bool foreground) {
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) {
        return Color::Default();
    }
    if (VTERM_COLOR_IS_INDEXED(&c)) {
        return Color::Palette(c.indexed.idx);
    }
    return Color::RGB(c.rgb.red, c.rgb.green, c.rgb.blue);
}

// libvterm with the screen state the comparison needs.
class Vterm {
public:
    Vterm() : vt_(vterm_new(H, W)) {
        vterm_set_utf8(vt_, 1);
        screen_ = vterm_obtain_screen(vt_);
        vterm_screen_enable_altscreen(screen_, 1);
        callbacks_.settermprop = [](VTermProp prop, VTermValue* val, void* user) {
            auto* self = static_cast<Vterm*>(user);
            if (prop == VTERM_PROP_CURSORVISIBLE) {
                self->cursorVisible = val->boolean != 0;
            } else if (prop == VTERM_PROP_ALTSCREEN) {
                self->alternate = val->boolean != 0;
            }
            return 1;
        };
        vterm_screen_set_callbacks(screen_, &callbacks_, this);
        vterm_screen_reset(screen_, 1);
    }
    ~Vterm() { vterm_free(vt_); }
    Vterm(const Vterm&) = delete;
    Vterm& operator=(const Vterm&) = delete;

    void Write(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

    std::vector<Seen> Row(int row) const {
        std::vector<Seen> out;
        bool tail = false;
        for (int col = 0; col < W; ++col) {
            VTermScreenCell c{};
            vterm_screen_get_cell(screen_, VTermPos{row, col}, &c);
            Seen s;
            if (!tail) {
                std::u32string chars;
                for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i] != 0 &&
                                c.chars[i] != static_cast<uint32_t>(-1);
                     ++i) {
                    chars.push_back(c.chars[i]);
                }
                s.text = chars.empty() ? " " : NFC(chars);
            }
            tail = !tail && c.width == 2;
            s.fg = FromVterm(c.fg, true);
            s.bg = FromVterm(c.bg, false);
            s.bold = c.attrs.bold;
            s.underline = c.attrs.underline != 0;
            s.italic = c.attrs.italic;
            s.blink = c.attrs.blink;
            s.reverse = c.attrs.reverse;
            s.strike = c.attrs.strike;
            out.push_back(s);
        }
        return out;
    }

    Cursor CursorPos() const {
        VTermPos pos;
        vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
        return {pos.row, std::min(pos.col, W - 1)};
    }

    bool cursorVisible = true;
    bool alternate = false;

private:
    VTerm* vt_;
    VTermScreen* screen_;
    VTermScreenCallbacks callbacks_{};
};

std::string Describe(const Seen& s) {
    auto color = [](Color c) {
        return c.IsDefault() ? std::string("default")
                             : fmt::format("{}{:x}", c.Kind == platform::ColorKind::RGB ? "#" : "",
                                           uint32_t{c.Value});
    };
    return fmt::format("{:?} fg {} bg {}{}{}{}{}{}{}", s.text, color(s.fg), color(s.bg),
                       s.bold ? " bold" : "", s.underline ? " underline" : "",
                       s.italic ? " italic" : "", s.blink ? " blink" : "",
                       s.reverse ? " reverse" : "", s.strike ? " strike" : "");
}

bool Same(const Seen& mine, const Seen& theirs) {
    if (mine.text != theirs.text) {
        return false;
    }
    if (mine.text.empty()) {
        return true;  // the right half of a wide character shows in its left half's style
    }
    if (mine.text == " ") {
        return mine.bg == theirs.bg;
    }
    return mine.fg == theirs.fg && mine.bg == theirs.bg && mine.bold == theirs.bold &&
           mine.underline == theirs.underline && mine.italic == theirs.italic &&
           mine.blink == theirs.blink && mine.reverse == theirs.reverse &&
           mine.strike == theirs.strike;
}

TEST(VtermCompare, RealProgramsLookTheSameAsInLibvterm) {
    auto recordings = testhelp::LoadRecordings(testhelp::TestdataDir() / "programs");
    ASSERT_GE(recordings.size(), 8u) << "recordings in " << testhelp::TestdataDir() / "programs";
    for (const auto& rec : recordings) {
        for (size_t cut : testhelp::CutPoints(rec.bytes)) {
            SCOPED_TRACE(fmt::format("{} up to byte {}", rec.name, cut));
            std::string bytes = rec.bytes.substr(0, cut);
            Screen screen(W, H);
            Parser parser(screen);
            parser.Write(bytes);
            Vterm vt;
            vt.Write(bytes);

            int mismatches = 0;
            for (int r = 0; r < H; ++r) {
                auto theirs = vt.Row(r);
                auto row = screen.Line(r);
                for (int c = 0; c < W; ++c) {
                    Seen mine = Mine(row[static_cast<size_t>(c)]);
                    if (!Same(mine, theirs[static_cast<size_t>(c)])) {
                        if (++mismatches <= 5) {
                            ADD_FAILURE() << fmt::format("row {} column {}: {}, libvterm shows {}",
                                                         r, c, Describe(mine),
                                                         Describe(theirs[static_cast<size_t>(c)]));
                        }
                    }
                }
            }
            EXPECT_EQ(mismatches, 0) << "cells that differ";
            EXPECT_EQ(screen.Cursor(), vt.CursorPos());
            EXPECT_EQ(screen.CursorVisible(), vt.cursorVisible);
            EXPECT_EQ(screen.Alternate(), vt.alternate);
        }
    }
}

}  // namespace
}  // namespace tavrin::terminal
