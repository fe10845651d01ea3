#include "platform/output_writer.hpp"

#include <fmt/format.h>

#include <cstring>
#include <type_traits>

#include "base/utf8.hpp"

namespace tavrin::platform {

namespace {

bool isPlainAscii(char32_t r) { return r >= 0x20 && r < 0x7f; }

// Attribute bits and their SGR codes, in the order they are sent.
struct AttrCode {
    uint16_t attr;
    std::string_view code;
};
constexpr AttrCode attrCodes[] = {
    {AttrBold, "1"},  {AttrDim, "2"},     {AttrItalic, "3"},        {AttrUnderline, "4"},
    {AttrBlink, "5"}, {AttrReverse, "7"}, {AttrStrikethrough, "9"},
};
// The codes that turn one attribute off; bold and dim share 22.
constexpr AttrCode attrOffCodes[] = {
    {AttrItalic, "23"},  {AttrUnderline, "24"},     {AttrBlink, "25"},
    {AttrReverse, "27"}, {AttrStrikethrough, "29"},
};

void appendColor(std::string& out, Color c, bool background) {
    if (c.Kind == ColorKind::Palette) {
        auto i = static_cast<int>(c.Value);
        if (i < 8) {
            fmt::format_to(std::back_inserter(out), ";{}", (background ? 40 : 30) + i);
        } else if (i < 16) {
            fmt::format_to(std::back_inserter(out), ";{}", (background ? 100 : 90) + i - 8);
        } else {
            fmt::format_to(std::back_inserter(out), ";{};5;{}", background ? 48 : 38, i);
        }
    } else if (c.Kind == ColorKind::RGB) {
        fmt::format_to(std::back_inserter(out), ";{};2;{};{};{}", background ? 48 : 38,
                       (c.Value >> 16) & 0xff, (c.Value >> 8) & 0xff, c.Value & 0xff);
    }
}

std::string_view shapeBytes(CursorShape shape) {
    switch (shape) {
        case CursorShape::Default: return "\x1b[0 q";
        case CursorShape::BlinkingBlock: return "\x1b[1 q";
        case CursorShape::SteadyBlock: return "\x1b[2 q";
        case CursorShape::SteadyUnderline: return "\x1b[4 q";
        case CursorShape::SteadyBar: return "\x1b[6 q";
    }
    return "\x1b[0 q";
}

void appendCursorColor(std::string& out, Color c) {
    if (c.IsDefault()) {
        out += "\x1b]112\x07";
        return;
    }
    uint32_t rgb = c.Kind == ColorKind::RGB ? c.Value : PaletteRGB(static_cast<int>(c.Value));
    fmt::format_to(std::back_inserter(out), "\x1b]12;#{:06x}\x07", rgb);
}

size_t digits(int n) { return n < 10 ? 1 : n < 100 ? 2 : n < 1000 ? 3 : 4; }

}  // namespace

std::string OutputWriter::StyleBytes(Style style) const {
    std::string out = "\x1b[";
    if (style == Style{}) {
        out += 'm';
        return out;
    }
    out += '0';
    for (const AttrCode& a : attrCodes) {
        if (style.Has(a.attr)) {
            out += ';';
            out += a.code;
        }
    }
    Style reduced = Reduce(style, mode_);
    appendColor(out, reduced.Fg, false);
    appendColor(out, reduced.Bg, true);
    out += 'm';
    return out;
}

// The bytes that take the pen from `from` to `to`, both reduced, by naming only what differs.
// Empty when nothing does: a bare "ESC [ m" would reset the pen to the terminal's defaults.
std::string OutputWriter::changeBytes(Style from, Style to) const {
    std::string out = "\x1b[";
    auto code = [&](std::string_view c) {
        if (out.size() > 2) {
            out += ';';
        }
        out += c;
    };
    auto removed = static_cast<uint16_t>(from.Attrs & ~to.Attrs);
    auto added = static_cast<uint16_t>(to.Attrs & ~from.Attrs);
    if ((removed & (AttrBold | AttrDim)) != 0) {
        code("22");
        added |= to.Attrs & (AttrBold | AttrDim);
    }
    for (const AttrCode& a : attrOffCodes) {
        if ((removed & a.attr) != 0) {
            code(a.code);
        }
    }
    for (const AttrCode& a : attrCodes) {
        if ((added & a.attr) != 0) {
            code(a.code);
        }
    }
    for (bool background : {false, true}) {
        Color was = background ? from.Bg : from.Fg;
        Color now = background ? to.Bg : to.Fg;
        if (was == now) {
            continue;
        }
        if (now.IsDefault()) {
            code(background ? "49" : "39");
        } else {
            size_t at = out.size();
            appendColor(out, now, background);
            if (at == 2) {
                out.erase(at, 1);  // appendColor leads with a separator
            }
        }
    }
    if (out.size() == 2) {
        return {};
    }
    out += 'm';
    return out;
}

// Whichever is shorter: the difference, or a reset followed by the whole style. `style` is
// reduced.
void OutputWriter::setPen(Style style, std::string& out) {
    std::string reset = StyleBytes(style);
    std::string change = changeBytes(pen_, style);
    out += change.size() < reset.size() ? change : reset;
    pen_ = style;
}

// Styles are compared as the terminal shows them: two that differ only in colours the mode
// merges need no change of pen.
Style OutputWriter::reduced(Style style) {
    if (style != lastStyle_) {
        lastStyle_ = style;
        lastReduced_ = Reduce(style, mode_);
    }
    return lastReduced_;
}

// `tailFollows`: the next cell is the right half of this one (CellBuffer guarantees it for every
// wide character that fits).
void OutputWriter::putCell(const Cell& cell, bool tailFollows, std::string& out) {
    if (Style s = reduced(cell.style); s != pen_) {
        setPen(s, out);
    }
    char32_t r = cell.Rune;
    if (isPlainAscii(r) && cell.Marks[0] == 0) {
        out.push_back(static_cast<char>(r));
        ++*cx_;
        return;
    }
    // Control characters would act instead of showing; never send them.
    if (r == 0 || r == WideTail) {
        r = U' ';  // a right half without its left one is blank
    } else if (r < 0x20 || (r >= 0x7f && r < 0xa0) || r > utf8::MaxRune ||
               (r >= 0xd800 && r <= 0xdfff)) {
        r = utf8::RuneError;
    }
    int width = utf8::Width(r);
    if (width == 2 && !tailFollows) {
        r = U' ', width = 1;  // never let a wide glyph spill over a neighbour the frame owns
    }
    if (width == 0) {
        // A combining mark alone would join the previous cell's character; give it a base.
        out.push_back(' ');
    }
    utf8::AppendRune(out, r);
    for (char32_t m : cell.Marks) {
        if (m != 0) {
            utf8::AppendRune(out, m);
        }
    }
    if (width > 1) {
        // The terminal moved on by two cells, if its width table agrees with ours; the next
        // write places itself rather than trust that.
        cx_.reset();
    } else {
        ++*cx_;
    }
}

void OutputWriter::moveTo(const CellBuffer& frame, int x, int y, std::string& out) {
    int w = frame.Width();
    if (cx_ && cy_ == y) {
        if (*cx_ == x) {
            return;
        }
        if (*cx_ < x && *cx_ < w) {
            int gap = x - *cx_;
            size_t cufSize = gap == 1 ? 3 : 3 + digits(gap);
            // Rewriting a few unchanged plain cells in the current pen is shorter than a move.
            bool rewrite = static_cast<size_t>(gap) < cufSize;
            for (int i = *cx_; rewrite && i < x; ++i) {
                const Cell& c = frame.At(i, y);
                rewrite = isPlainAscii(c.Rune) && c.Marks[0] == 0 && reduced(c.style) == pen_;
            }
            if (rewrite) {
                for (int i = *cx_; i < x; ++i) {
                    out.push_back(static_cast<char>(frame.At(i, y).Rune));
                }
            } else if (gap == 1) {
                out += "\x1b[C";
            } else {
                fmt::format_to(std::back_inserter(out), "\x1b[{}C", gap);
            }
            cx_ = x;
            return;
        }
    }
    if (cx_ && x == 0 && (y == cy_ || y == cy_ + 1)) {
        out += y == cy_ ? "\r" : "\r\n";
    } else if (x == 0 && y == 0) {
        out += "\x1b[H";
    } else if (x == 0) {
        fmt::format_to(std::back_inserter(out), "\x1b[{}H", y + 1);
    } else {
        fmt::format_to(std::back_inserter(out), "\x1b[{};{}H", y + 1, x + 1);
    }
    cx_ = x;
    cy_ = y;
}

void OutputWriter::Render(const CellBuffer& frame, const CursorState& cursor, std::string& out) {
    int w = frame.Width();
    int h = frame.Height();
    bool full = !valid_ || front_.Width() != w || front_.Height() != h;
    if (full) {
        out += "\x1b[m\x1b[H\x1b[2J";
        pen_ = Style{};
        cx_ = 0;
        cy_ = 0;
    }
    static_assert(std::is_trivially_copyable_v<Cell>);
    for (int y = 0; y < h; ++y) {
        // Most rows of a frame are unchanged, and cells that are the same bytes are equal: a
        // row compares in one sweep before any cell is looked at.
        if (!full && w > 0 &&
            std::memcmp(&frame.At(0, y), &front_.At(0, y), sizeof(Cell) * static_cast<size_t>(w)) ==
                0) {
            continue;
        }
        for (int x = 0; x < w; ++x) {
            const Cell& c = frame.At(x, y);
            if (!full && c == front_.At(x, y)) {
                continue;
            }
            // The right half of a wide character was drawn with its left half; a changed wide
            // character always has a changed left half, as the grid blanks a half left alone.
            if (c.Rune != WideTail) {
                bool tail = x + 1 < w && frame.At(x + 1, y).Rune == WideTail;
                moveTo(frame, x, y, out);
                putCell(c, tail, out);
            }
            if (!full) {
                front_.Put(x, y, c);
            }
        }
    }
    if (full) {
        front_ = frame;
        valid_ = true;
    }

    if (cursor.Shape != shape_) {
        out += shapeBytes(cursor.Shape);
        shape_ = cursor.Shape;
    }
    if (cursor.CursorColor != cursorColor_) {
        appendCursorColor(out, cursor.CursorColor);
        cursorColor_ = cursor.CursorColor;
    }
    bool visible = cursor.Visible && cursor.X >= 0 && cursor.Y >= 0 && cursor.X < w && cursor.Y < h;
    if (visible) {
        // The cursor never rests on the right half of a wide character.
        int x =
            cursor.X > 0 && frame.At(cursor.X, cursor.Y).Rune == WideTail ? cursor.X - 1 : cursor.X;
        moveTo(frame, x, cursor.Y, out);
        if (!cursorVisible_ || full) {
            out += "\x1b[?25h";
        }
    } else if (cursorVisible_ || full) {
        out += "\x1b[?25l";
    }
    cursorVisible_ = visible;
}

std::string Base64(std::string_view data) {
    static constexpr char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((data.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < data.size(); i += 3) {
        uint32_t v = (uint32_t{static_cast<unsigned char>(data[i])} << 16) |
                     (uint32_t{static_cast<unsigned char>(data[i + 1])} << 8) |
                     static_cast<unsigned char>(data[i + 2]);
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += alphabet[v & 63];
    }
    if (size_t rest = data.size() - i; rest > 0) {
        uint32_t v = uint32_t{static_cast<unsigned char>(data[i])} << 16;
        if (rest == 2) {
            v |= uint32_t{static_cast<unsigned char>(data[i + 1])} << 8;
        }
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += rest == 2 ? alphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::string ClipboardBytes(std::string_view text) {
    if (text.size() > MaxClipboardBytes) {
        return {};
    }
    return "\x1b]52;c;" + Base64(text) + "\x07";
}

}  // namespace tavrin::platform
