/*
 * Checks OutputWriter by replaying its bytes through MiniTerm, a small terminal model, and by
 * pinning the exact bytes for each kind of change. MiniTerm keeps its cells, cursor and pen across
 * Feed calls, so every Render output must be fed to it in order for it to match what the writer
 * believes the terminal shows. The render helper wraps one Render call. shown brings a frame cell
 * and a terminal cell into the same form before they are compared. The remaining tests cover
 * minimal updates, style differences, colour reduction, cursor state, control characters, wide
 * characters with marks, and the OSC 52 clipboard.
 */
#include "platform/output_writer.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <random>
#include <string>
#include <vector>

#include "base/utf8.hpp"

namespace tavrin::platform {
namespace {

// Just enough of an xterm to replay what the writer sends: cursor addressing, CR/LF, SGR, clear,
// and printing with the pending wrap at the right margin, wide characters over two cells and
// combining marks joining the character before the cursor. A write past the margin, a wide
// character that would wrap, a mark with nothing to join, a scroll or an unknown sequence fails
// the test, because the writer must never depend on them.
class MiniTerm {
public:
    // Cells are row-major, w*h of them, indexed in size_t; the cursor starts at the top left with
    // a reset pen and the cursor shown.
    MiniTerm(int w, int h) : w_(w), h_(h), cells_(static_cast<size_t>(w) * h) {}

    // The ASSERTs in Feed and in the helpers it calls leave only that function, not the test, so a
    // caller must check HasFatalFailure after feeding.
    void Feed(std::string_view s) {
        size_t i = 0;
        while (i < s.size()) {
            unsigned char c = static_cast<unsigned char>(s[i]);
            // The bytes after "[" up to a final byte in 0x40..0x7e are the parameters, including
            // intermediates such as the space in "2 q"; numbers() skips anything that is not a
            // digit or ';'.
            if (c == 0x1b && i + 1 < s.size() && s[i + 1] == '[') {
                size_t j = i + 2;
                while (j < s.size() && (s[j] < 0x40 || s[j] > 0x7e)) {
                    ++j;
                }
                ASSERT_LT(j, s.size()) << "unterminated CSI";
                csi(s.substr(i + 2, j - i - 2), s[j]);
                i = j + 1;
            } else if (c == 0x1b && i + 1 < s.size() && s[i + 1] == ']') {
                // An OSC runs to BEL and its content, such as a cursor colour or clipboard text,
                // is discarded unchecked.
                size_t j = s.find('\x07', i);
                ASSERT_NE(j, std::string_view::npos) << "unterminated OSC";
                i = j + 1;
            } else if (c == '\r') {
                x_ = 0;
                wrap_ = false;
                ++i;
            } else if (c == '\n') {
                // LF keeps the column; on the last row it would scroll, which the writer must
                // never cause.
                ASSERT_LT(y_ + 1, h_) << "line feed would scroll";
                ++y_;
                wrap_ = false;
                ++i;
            } else {
                // Any other byte below 0x20 fails; bytes from 0x80 start a UTF-8 sequence decoded
                // into one rune.
                ASSERT_GE(c, 0x20) << "control byte sent";
                auto [r, n] = utf8::DecodeRune(s.substr(i));
                i += n;
                int width = utf8::Width(r);
                if (width == 0) {
                    // With a pending wrap x_ still stands on the last column that was written, so
                    // the mark joins that cell; otherwise it joins the cell left of the cursor.
                    // Example: width 6, after printing at column 5 x_=5 and wrap_ is set, so at=5.
                    int at = wrap_ ? x_ : x_ - 1;
                    ASSERT_GE(at, 0) << "a mark with nothing to join at row " << y_;
                    // A mark after a wide character is stored on its left half.
                    if (cell(at).Rune == WideTail) {
                        --at;
                    }
                    // The mark fills the first empty slot; once all MaxMarks slots are full,
                    // further marks are dropped.
                    for (char32_t& m : cell(at).Marks) {
                        if (m == 0) {
                            m = r;
                            break;
                        }
                    }
                    continue;
                }
                ASSERT_FALSE(wrap_) << "printed past the right margin at row " << y_;
                ASSERT_LE(x_ + width, w_) << "a wide character would wrap at row " << y_;
                // What the new character covers takes the other half of a wide one with it.
                if (cell(x_).Rune == WideTail) {
                    cell(x_ - 1) = Cell{U' ', cell(x_ - 1).style};
                }
                int last = x_ + width - 1;
                // Overwriting a left half turns the tail that followed it into a space.
                if (last + 1 < w_ && cell(last + 1).Rune == WideTail) {
                    cell(last + 1) = Cell{U' ', cell(last + 1).style};
                }
                cell(x_) = Cell{r, pen_};
                if (width == 2) {
                    cell(x_ + 1) = Cell{WideTail, pen_};
                }
                // Filling the last column leaves x_ there with the wrap pending, as xterm does;
                // the next printable character then fails, so the writer must move the cursor
                // first.
                if (x_ + width == w_) {
                    x_ = w_ - 1;
                    wrap_ = true;
                } else {
                    x_ += width;
                }
            }
        }
    }

    // No bounds check: x and y must be inside the screen.
    Cell At(int x, int y) const { return cells_[static_cast<size_t>(y) * w_ + x]; }
    int X() const { return x_; }
    int Y() const { return y_; }
    bool CursorVisible() const { return cursorVisible_; }

private:
    // Indexes a cell on the cursor's row.
    Cell& cell(int x) { return cells_[static_cast<size_t>(y_) * w_ + x]; }

    // Splits the parameters on ';', with an empty field read as 0, and always returns at least one
    // number. Example: "6;11" gives {6,11}, "" gives {0}, "?25" gives {25}.
    std::vector<int> numbers(std::string_view p) {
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

    void csi(std::string_view p, char f) {
        std::vector<int> n = numbers(p);
        switch (f) {
            // CUP takes a 1-based row then column, and 0 or a missing value counts as 1. Example:
            // "6;11" puts the cursor at x=10, y=5; a bare "H" puts it at 0,0.
            case 'H':
                y_ = std::max(n[0], 1) - 1;
                x_ = n.size() > 1 ? std::max(n[1], 1) - 1 : 0;
                wrap_ = false;
                ASSERT_LT(x_, w_);
                ASSERT_LT(y_, h_);
                break;
            case 'C':
                // Example: after "B" is printed at column 13 the cursor is at 14, and "46C" takes
                // it to 60; the move is clamped to the last column.
                ASSERT_FALSE(wrap_) << "relative move from the pending wrap";
                x_ = std::min(x_ + std::max(n[0], 1), w_ - 1);
                break;
            case 'J':
                // Only a full clear is accepted; it fills the screen with the current pen, which
                // is why the writer resets the pen before clearing.
                ASSERT_EQ(n[0], 2);
                std::fill(cells_.begin(), cells_.end(), Cell{U' ', pen_});
                break;
            case 'm': sgr(n); break;
            case 'h':
            case 'l':
                // The only private mode accepted is cursor visibility, 25.
                ASSERT_EQ(p, "?25");
                cursorVisible_ = f == 'h';
                break;
            // A cursor shape request is accepted and not recorded.
            case 'q': break;
            default: FAIL() << "unexpected CSI final " << f;
        }
    }

    void sgr(const std::vector<int>& n) {
        for (size_t i = 0; i < n.size(); ++i) {
            int v = n[i];
            // A 38 or 48 followed by 5 takes a palette index; otherwise it reads three more values
            // as red, green and blue, and the loop index skips the parameters it consumed.
            auto color = [&](Color& c) {
                if (n[i + 1] == 5) {
                    c = Color::Palette(n[i + 2]);
                    i += 2;
                } else {
                    c = Color::RGB(static_cast<uint8_t>(n[i + 2]), static_cast<uint8_t>(n[i + 3]),
                                   static_cast<uint8_t>(n[i + 4]));
                    i += 4;
                }
            };
            switch (v) {
                // Both "0" and an empty parameter list reset the pen, so "\x1b[m" reads as {0}.
                case 0: pen_ = Style{}; break;
                case 1: pen_.Attrs |= AttrBold; break;
                case 2: pen_.Attrs |= AttrDim; break;
                case 3: pen_.Attrs |= AttrItalic; break;
                case 4: pen_.Attrs |= AttrUnderline; break;
                case 5: pen_.Attrs |= AttrBlink; break;
                case 7: pen_.Attrs |= AttrReverse; break;
                case 9: pen_.Attrs |= AttrStrikethrough; break;
                // 22 clears both bold and dim, so turning bold into dim takes "22;2".
                case 22: pen_.Attrs &= ~(AttrBold | AttrDim); break;
                case 23: pen_.Attrs &= ~AttrItalic; break;
                case 24: pen_.Attrs &= ~AttrUnderline; break;
                case 25: pen_.Attrs &= ~AttrBlink; break;
                case 27: pen_.Attrs &= ~AttrReverse; break;
                case 29: pen_.Attrs &= ~AttrStrikethrough; break;
                case 38: color(pen_.Fg); break;
                case 39: pen_.Fg = Color{}; break;
                case 48: color(pen_.Bg); break;
                case 49: pen_.Bg = Color{}; break;
                default:
                    // 30–37 and 40–47 select palette 0–7; 90–97 and 100–107 select 8–15. Example:
                    // 91 gives Palette(9) as the foreground.
                    if (v >= 30 && v <= 37) {
                        pen_.Fg = Color::Palette(v - 30);
                    } else if (v >= 90 && v <= 97) {
                        pen_.Fg = Color::Palette(v - 90 + 8);
                    } else if (v >= 40 && v <= 47) {
                        pen_.Bg = Color::Palette(v - 40);
                    } else if (v >= 100 && v <= 107) {
                        pen_.Bg = Color::Palette(v - 100 + 8);
                    } else {
                        FAIL() << "unexpected SGR " << v;
                    }
            }
        }
    }

    int w_, h_;
    std::vector<Cell> cells_;
    int x_ = 0, y_ = 0;
    bool wrap_ = false;
    Style pen_;
    bool cursorVisible_ = true;
};

// Renders into a fresh string so each call's bytes can be compared on their own.
std::string render(OutputWriter& w, const CellBuffer& frame, const CursorState& cursor = {}) {
    std::string out;
    w.Render(frame, cursor, out);
    return out;
}

// A cell as the terminal shows it: a mark with no character is shown on a space, and the right
// half of a wide character has no style of its own.
Cell shown(Cell c) {
    // The frame and the terminal may give a tail different styles; only the left half carries the
    // character's style.
    if (c.Rune == WideTail) {
        return Cell{WideTail, Style{}};
    }
    // A lone mark stored as a cell's rune is shown as a space that carries the mark first, with
    // the cell's own marks shifted one slot and the last one dropped.
    if (c.Rune != U' ' && utf8::Width(c.Rune) == 0) {
        std::array<char32_t, MaxMarks> marks{c.Rune};
        std::copy_n(c.Marks.begin(), MaxMarks - 1, marks.begin() + 1);
        return Cell{U' ', c.style, marks};
    }
    return c;
}

TEST(OutputWriter, RandomFramesReplayToTheSameCells) {
    // The fixed seed makes every run draw the same frames. Runes repeated in the list are drawn
    // more often; the list includes a bare combining mark and wide characters so that lone marks
    // and broken wide pairs come up.
    std::mt19937 rng(7);
    const std::vector<char32_t> runes{U'a',          U'b',      U' ',      U'x',
                                      U'\u2500',     U'\u00e9', U'\u4e2d', U'\u4e2d',
                                      U'\U0001F600', U'\u0301', U'\uff21'};
    const std::vector<char32_t> marks{U'\u0301', U'\u0323', U'\ufe0f', U'\u200d'};
    const std::vector<Style> styles{
        Style{},
        Style{}.With(AttrBold),
        Style{}.Foreground(Color::Palette(3)).Background(Color::Palette(12)),
        Style{}.Foreground(Color::Palette(200)).With(AttrUnderline | AttrReverse),
        Style{}.Foreground(Color::RGB(1, 2, 3)).Background(Color::RGB(250, 128, 0)),
        Style{}.With(AttrItalic | AttrDim | AttrBlink | AttrStrikethrough),
        // Neighbours of the styles above, so that changes naming only the difference are sent.
        Style{}.Foreground(Color::Palette(3)).Background(Color::Palette(12)).With(AttrBold),
        Style{}.Foreground(Color::Palette(3)).Background(Color::Palette(12)).With(AttrDim),
        Style{}
            .Foreground(Color::Palette(3))
            .Background(Color::Palette(12))
            .With(AttrBold | AttrDim),
        Style{}.Foreground(Color::Palette(200)).With(AttrUnderline),
        Style{}.Background(Color::RGB(250, 128, 0)).With(AttrItalic | AttrBlink),
    };
    auto pick = [&](auto& v) {
        return v[std::uniform_int_distribution<size_t>(0, v.size() - 1)(rng)];
    };
    const int w = 20, h = 6;
    CellBuffer frame(w, h);
    OutputWriter writer(ColorMode::TrueColor);
    MiniTerm term(w, h);
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(fmt::format("round {}", round));
        // Every tenth round may change up to w*h = 120 cells so that large repaints are covered;
        // other rounds change 0 to 6 cells.
        int changes = std::uniform_int_distribution<int>(0, round % 10 == 0 ? w * h : 6)(rng);
        for (int i = 0; i < changes; ++i) {
            int x = std::uniform_int_distribution<int>(0, w - 1)(rng);
            int y = std::uniform_int_distribution<int>(0, h - 1)(rng);
            // One change in six adds a mark instead of setting a cell.
            if (std::uniform_int_distribution<int>(0, 5)(rng) == 0) {
                frame.AddMark(x, y, pick(marks));
            } else {
                frame.Set(x, y, pick(runes), pick(styles));
            }
        }
        // Invalidate runs on rounds 0, 37, 74 and so on, so a clear and full repaint is replayed
        // in the middle of the run as well.
        if (round % 37 == 0) {
            writer.Invalidate();
        }
        CursorState cursor;
        cursor.Visible = round % 3 != 0;
        cursor.X = std::uniform_int_distribution<int>(0, w - 1)(rng);
        cursor.Y = std::uniform_int_distribution<int>(0, h - 1)(rng);
        term.Feed(render(writer, frame, cursor));
        // Stops once Feed has failed, since the cells would no longer mean anything.
        if (HasFatalFailure()) {
            return;
        }
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                ASSERT_EQ(shown(term.At(x, y)), shown(frame.At(x, y))) << "cell " << x << "," << y;
            }
        }
        ASSERT_EQ(term.CursorVisible(), cursor.Visible);
        if (cursor.Visible) {
            // A cursor requested on the right half of a wide character is expected one column to
            // the left.
            bool onTail = frame.At(cursor.X, cursor.Y).Rune == WideTail;
            ASSERT_EQ(term.X(), onTail ? cursor.X - 1 : cursor.X);
            ASSERT_EQ(term.Y(), cursor.Y);
        }
    }
}

TEST(OutputWriter, SendsOnlyWhatChanged) {
    CellBuffer frame(80, 24);
    OutputWriter writer;
    // A new writer knows nothing of the terminal, so its first render repaints.
    EXPECT_FALSE(render(writer, frame).empty());
    EXPECT_EQ(render(writer, frame), "") << "an unchanged frame sends nothing";

    frame.Set(10, 5, U'x', Style{});
    // The cell (10,5) is addressed as row 6, column 11; no SGR is sent because the pen is already
    // the default style.
    EXPECT_EQ(render(writer, frame), "\x1b[6;11Hx");

    Style bold = Style{}.With(AttrBold).Foreground(Color::Palette(1));
    frame.Set(10, 5, U'y', bold);
    EXPECT_EQ(render(writer, frame), "\x1b[6;11H\x1b[1;31my");

    frame.Set(11, 5, U'a', bold);
    frame.Set(12, 5, U'-', bold);
    frame.Set(13, 5, U'b', bold);
    // Printing "y" left the cursor at (11,5) and the pen already bold red, so the three characters
    // are sent with no move and no style.
    EXPECT_EQ(render(writer, frame), "a-b");

    // One unchanged cell in the current style between two changes is rewritten, not jumped.
    frame.Set(11, 5, U'A', bold);
    frame.Set(13, 5, U'B', bold);
    // Resending the one unchanged "-" is shorter than moving over it.
    EXPECT_EQ(render(writer, frame), "\x1b[6;12HA-B");

    frame.Set(60, 5, U'c', bold);
    EXPECT_EQ(render(writer, frame), "\x1b[46Cc");

    frame.Set(0, 6, U'd', bold);
    // After "c" the cursor is at (61,5); CR LF reaches (0,6) in fewer bytes than an absolute move.
    EXPECT_EQ(render(writer, frame), "\r\nd");
}

// A style change names only what differs when that is shorter than a reset and the whole style.
TEST(OutputWriter, StyleChangesSendTheShorterOfADifferenceAndAReset) {
    // Every case starts from this style in all cells and changes cell 1 to the case's style, so
    // the bytes differ only in the pen change between them.
    Style base = Style{}
                     .With(AttrBold | AttrUnderline)
                     .Foreground(Color::Palette(1))
                     .Background(Color::Palette(4));
    struct Case {
        std::string_view name;
        Style next;
        std::string_view want;
    };
    const Case cases[] = {
        {"another foreground", base.Foreground(Color::Palette(2)), "\x1b[32m"},
        {"bold off keeps the colours", base.Without(AttrBold), "\x1b[22m"},
        {"bold to dim", base.Without(AttrBold).With(AttrDim), "\x1b[22;2m"},
        {"default background", base.Background(Color{}), "\x1b[49m"},
        {"underline off, italic on", base.Without(AttrUnderline).With(AttrItalic), "\x1b[24;3m"},
        {"almost nothing left", Style{}.Foreground(Color::Palette(1)), "\x1b[0;31m"},
        {"the default style", Style{}, "\x1b[m"},
    };
    for (const Case& c : cases) {
        CellBuffer frame(4, 1);
        OutputWriter writer;
        frame.Fill(Cell{U'a', base});
        // Each case uses a fresh writer, and its first render paints every cell in base.
        render(writer, frame);
        frame.Set(1, 0, U'b', c.next);
        EXPECT_EQ(render(writer, frame), "\x1b[1;2H" + std::string(c.want) + "b") << c.name;
    }
}

TEST(OutputWriter, InvalidateRepaintsEveryCell) {
    CellBuffer frame(30, 4);
    frame.Fill(Cell{U'.', Style{}});
    OutputWriter writer;
    render(writer, frame);
    writer.Invalidate();
    std::string out = render(writer, frame);
    // After Invalidate the writer resets the pen, homes the cursor and clears the screen before
    // repainting all 30*4 cells.
    EXPECT_TRUE(out.starts_with("\x1b[m\x1b[H\x1b[2J")) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '.'), 30 * 4);
    EXPECT_EQ(render(writer, frame), "");

    // A frame of another size repaints too.
    CellBuffer bigger(31, 4);
    bigger.Fill(Cell{U'.', Style{}});
    // A frame of another size repaints every cell without an Invalidate call.
    out = render(writer, bigger);
    EXPECT_EQ(std::count(out.begin(), out.end(), '.'), 31 * 4);
}

TEST(OutputWriter, DowngradesColorsToTheTerminal) {
    struct Case {
        std::string_view name;
        Style style;
        ColorMode mode;
        std::string_view want;
    };
    const Style red = Style{}.Foreground(Color::RGB(255, 0, 0));
    const Style gray = Style{}.Background(Color::RGB(128, 128, 128));
    const Style cube = Style{}.Foreground(Color::Hex(0x5f87af));
    const Style bright = Style{}.Foreground(Color::Palette(12)).Background(Color::Palette(9));
    const Style p196 = Style{}.Foreground(Color::Palette(196));
    const Case cases[] = {
        {"rgb in truecolor", red, ColorMode::TrueColor, "\x1b[0;38;2;255;0;0m"},
        {"rgb in 256", red, ColorMode::Palette256, "\x1b[0;38;5;196m"},
        {"rgb in 16", red, ColorMode::Ansi16, "\x1b[0;91m"},
        {"rgb in 8", red, ColorMode::Ansi8, "\x1b[0;31m"},
        {"rgb without colour", red, ColorMode::None, "\x1b[0m"},
        {"gray in 256", gray, ColorMode::Palette256, "\x1b[0;48;5;244m"},
        {"gray in 16", gray, ColorMode::Ansi16, "\x1b[0;100m"},
        {"cube colour in 256", cube, ColorMode::Palette256, "\x1b[0;38;5;67m"},
        {"bright in 16", bright, ColorMode::Ansi16, "\x1b[0;94;101m"},
        {"bright in 8", bright, ColorMode::Ansi8, "\x1b[0;34;41m"},
        {"palette in 16", p196, ColorMode::Ansi16, "\x1b[0;91m"},
        {"palette kept in 256", p196, ColorMode::Palette256, "\x1b[0;38;5;196m"},
        {"default", Style{}, ColorMode::Palette256, "\x1b[m"},
        {"attributes",
         Style{}.With(AttrBold | AttrDim | AttrItalic | AttrUnderline | AttrBlink | AttrReverse |
                      AttrStrikethrough),
         ColorMode::Palette256, "\x1b[0;1;2;3;4;5;7;9m"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // StyleBytes starts from a reset pen, so each case begins with "0;"; the default style is
        // a bare reset.
        EXPECT_EQ(OutputWriter(c.mode).StyleBytes(c.style), c.want);
    }
    struct ModeCase {
        std::string_view colorterm;
        int colors;
        std::string_view term;
        ColorMode want;
    };
    // These cases expect COLORTERM "truecolor" or "24bit" to win over the colour count, and with a
    // count of -1 the terminal name to decide.
    const ModeCase modes[] = {
        {"truecolor", 8, "xterm", ColorMode::TrueColor},
        {"24bit", -1, "", ColorMode::TrueColor},
        {"", 256, "xterm-256color", ColorMode::Palette256},
        {"yes", 16, "rxvt", ColorMode::Ansi16},
        {"", 8, "linux", ColorMode::Ansi8},
        {"", 0, "vt100", ColorMode::None},
        {"", -1, "foot-256color", ColorMode::Palette256},
        {"", -1, "unknown-term", ColorMode::Ansi8},
        {"", -1, "dumb", ColorMode::None},
        {"", -1, "", ColorMode::None},
    };
    for (const ModeCase& m : modes) {
        SCOPED_TRACE(m.term);
        EXPECT_EQ(ColorModeFor(m.colorterm, m.colors, m.term), m.want);
    }
}

// Neighbouring cells whose styles differ but look the same on the terminal: the second needs no
// change of pen, and above all not a bare reset, which would put the terminal's own default
// colours under it (the editor's background falling back row by row, a disabled menu item shown
// as a hole).
TEST(OutputWriter, StylesThatReduceAlikeKeepThePen) {
    const Style item = Style{}.Foreground(Color::Palette(0)).Background(Color::Palette(7));
    const Style disabled = item.Foreground(Color::Palette(8));  // gray is black with 8 colours
    const Style text = Style{}.Foreground(Color::Palette(7)).Background(Color::Hex(0x1e1e1e));
    const Style line = text.Background(Color::Hex(0x202020));  // one 256-colour grey
    struct Case {
        std::string_view name;
        ColorMode mode;
        Style a, b;
    };
    const Case cases[] = {
        {"disabled item at 8 colours", ColorMode::Ansi8, item, disabled},
        {"two dark greys at 16 colours", ColorMode::Ansi16, text, line},
        {"two dark greys at 256 colours", ColorMode::Palette256, text, line},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Odd columns get style b while even columns keep a; since both reduce alike, the second
        // render may move the cursor but must contain no SGR at all, which the search for "m"
        // checks.
        CellBuffer frame(6, 2);
        frame.Fill(Cell{U'a', c.a});
        OutputWriter writer(c.mode);
        MiniTerm term(6, 2);
        term.Feed(render(writer, frame));
        for (int x = 1; x < 6; x += 2) {
            frame.Set(x, 0, U'b', c.b);
            frame.Set(x, 1, U'b', c.b);
        }
        std::string out = render(writer, frame);
        EXPECT_EQ(out.find('m'), std::string::npos) << "a pen change in " << out;
        term.Feed(out);
        // Every cell on row 1 must show a's reduction, including those written as b.
        Style shown = Reduce(c.a, c.mode);
        for (int x = 0; x < 6; ++x) {
            EXPECT_EQ(term.At(x, 1).style, shown) << "column " << x;
        }
    }
}

// A reduction that would draw text in the colour of its background picks the nearest colour that
// differs from it; one the theme itself gave the same colour stays as it is.
TEST(ColorMode, ReductionKeepsTextOffItsBackground) {
    struct Case {
        std::string_view name;
        Style style;
        ColorMode mode;
        Style want;
    };
    const Color teal = Color::Palette(6);
    const Case cases[] = {
        {"aqua thumb on teal at 8", Style{Color::Palette(14), teal}, ColorMode::Ansi8,
         Style{Color::Palette(7), teal}},
        {"aqua thumb on teal at 16", Style{Color::Palette(14), teal}, ColorMode::Ansi16,
         Style{Color::Palette(14), teal}},
        {"gray on black at 8", Style{Color::Palette(8), Color::Palette(0), AttrBold},
         ColorMode::Ansi8, Style{Color::Palette(7), Color::Palette(0), AttrBold}},
        {"near blacks at 256", Style{Color::Hex(0x010101), Color::Hex(0x000000)},
         ColorMode::Palette256, Style{Color::Palette(232), Color::Palette(16)}},
        {"near blacks at 16", Style{Color::Hex(0x101010), Color::Hex(0x000000)}, ColorMode::Ansi16,
         Style{Color::Palette(8), Color::Palette(0)}},
        {"meant to be hidden", Style{Color::Hex(0x123456), Color::Hex(0x123456)}, ColorMode::Ansi8,
         Style{Color::Palette(0), Color::Palette(0)}},
        {"default foreground", Style{Color{}, Color::Palette(3)}, ColorMode::Ansi8,
         Style{Color{}, Color::Palette(3)}},
        {"no colours at all", Style{Color::Palette(8), Color::Palette(0)}, ColorMode::None,
         Style{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case checks the reduction, that reducing it again changes nothing, and that the pen
        // the writer sends replays to the same style.
        Style got = Reduce(c.style, c.mode);
        EXPECT_EQ(got, c.want);
        EXPECT_EQ(Reduce(got, c.mode), got) << "reducing twice changes it";
        CellBuffer frame(2, 1);
        frame.Fill(Cell{U'x', c.style});
        OutputWriter writer(c.mode);
        MiniTerm term(2, 1);
        term.Feed(render(writer, frame));
        EXPECT_EQ(term.At(1, 0).style, c.want) << "the writer shows another style";
    }
}

TEST(OutputWriter, CursorShapeColourAndVisibility) {
    CellBuffer frame(10, 3);
    OutputWriter writer;
    render(writer, frame);
    // Field order is Visible, X, Y, Shape, CursorColor.
    CursorState cursor{true, 3, 2, CursorShape::SteadyBlock, Color::RGB(255, 0, 0)};
    // The first request sends the shape, then the colour, then the move to row 3, column 4 for
    // (3,2), then shows the cursor.
    EXPECT_EQ(render(writer, frame, cursor), "\x1b[2 q\x1b]12;#ff0000\x07\x1b[3;4H\x1b[?25h");
    EXPECT_EQ(render(writer, frame, cursor), "");
    cursor.CursorColor = Color::Palette(21);
    // Only the colour changed, so only the colour OSC is sent.
    EXPECT_EQ(render(writer, frame, cursor), "\x1b]12;#0000ff\x07");
    cursor.CursorColor = Color::Default();
    cursor.Shape = CursorShape::Default;
    cursor.X = 9;  // off the screen cannot be shown
    cursor.Y = 3;
    // Y=3 is off a three-row screen, so the cursor is hidden with no move; the shape and the
    // colour go back to the terminal's defaults.
    EXPECT_EQ(render(writer, frame, cursor), "\x1b[0 q\x1b]112\x07\x1b[?25l");
}

TEST(OutputWriter, NeverSendsControlCharactersFromCells) {
    CellBuffer frame(10, 2);
    OutputWriter writer;
    render(writer, frame);
    frame.Set(0, 0, U'\x1b', Style{});
    frame.Set(1, 0, U'\u009b', Style{});
    frame.Set(2, 0, U'\r', Style{});
    frame.Set(3, 0, char32_t{0}, Style{});
    // Each of the three control runes is replaced by the same three-byte sequence and the zero
    // rune by a space; no control byte from a cell reaches the terminal.
    EXPECT_EQ(render(writer, frame), "\x1b[H\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd ");
}

TEST(OutputWriter, WideCharactersStayWholeAndMarksStayWithTheirCharacter) {
    CellBuffer frame(6, 1);
    OutputWriter writer;
    MiniTerm term(6, 1);
    term.Feed(render(writer, frame));
    // Flattens the terminal row into text, skipping tails, so wide pairs and marks can be compared
    // as a string.
    auto row = [&] {
        std::string s;
        for (int x = 0; x < 6; ++x) {
            Cell c = term.At(x, 0);
            if (c.Rune != WideTail) {
                utf8::AppendRune(s, c.Rune);
            }
            for (char32_t m : c.Marks) {
                if (m != 0) {
                    utf8::AppendRune(s, m);
                }
            }
        }
        return s;
    };

    frame.Set(0, 0, U'中', Style{});
    frame.Set(2, 0, U'a', Style{});
    frame.Set(3, 0, U'e', Style{});
    frame.AddMark(3, 0, U'\u0301');
    // After a wide character the writer places the next cell itself rather than trust the
    // terminal's width table.
    std::string out = render(writer, frame);
    // The first render left the cursor on row 0, so CR reaches column 0; after the wide character
    // the cursor column is unknown, so the next cell is addressed directly.
    EXPECT_EQ(out, "\r中\x1b[1;3Hae\u0301");
    term.Feed(out);
    EXPECT_EQ(row(), "中ae\u0301  ");

    // A character over the right half of the wide one takes the whole wide one away.
    frame.Set(1, 0, U'b', Style{});
    term.Feed(render(writer, frame));
    EXPECT_EQ(row(), " bae\u0301  ");

    // No room for the right half at the edge: a space, and nothing spills.
    frame.Set(5, 0, U'文', Style{});
    // Only a space fits in the last column, and that cell already shows one, so nothing is sent.
    EXPECT_EQ(render(writer, frame), "");

    // A mark alone in a cell is shown on a space rather than joining its neighbour.
    frame.Set(4, 0, U'\u0301', Style{});
    term.Feed(render(writer, frame));
    EXPECT_EQ(row(), " bae\u0301 \u0301 ");

    // The cursor asked for on the right half of a wide character stands on its left half.
    frame.Set(2, 0, U'\U0001F600', Style{});
    // The emoji at column 2 also covers column 3, where the cursor is asked for.
    term.Feed(render(writer, frame, CursorState{true, 3, 0}));
    EXPECT_EQ(row(), " b\U0001F600 \u0301 ");
    EXPECT_EQ(term.X(), 2);
}

TEST(OutputWriter, ClipboardIsBase64InOsc52) {
    EXPECT_EQ(ClipboardBytes("hi"), "\x1b]52;c;aGk=\x07");
    EXPECT_EQ(Base64(""), "");
    EXPECT_EQ(Base64("f"), "Zg==");
    EXPECT_EQ(Base64("fo"), "Zm8=");
    EXPECT_EQ(Base64("foo"), "Zm9v");
    EXPECT_EQ(Base64("foob\xff"), "Zm9vYv8=");
    // The limit is on the text; its base64 form then stays within 100,000 bytes.
    std::string most(MaxClipboardBytes, 'x');
    // The OSC 52 framing adds 8 bytes: the seven of "\x1b]52;c;" and the closing BEL.
    EXPECT_LE(ClipboardBytes(most).size(), 100'000u + 8);
    // One byte over the limit gives an empty string, so nothing is sent.
    EXPECT_EQ(ClipboardBytes(most + "x"), "");
}

}  // namespace
}  // namespace tavrin::platform
