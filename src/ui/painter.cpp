/*
 * Turns painter-relative coordinates into screen coordinates by adding the origin, and checks
 * every write against the clip rectangle before it reaches the screen. A wide character is only
 * written when both of its cells lie inside the clip; otherwise the half inside gets a space. Text
 * decodes UTF-8 rune by rune and attaches zero-width runes as marks to the previous cell.
 * TextLimited measures first and truncates with an ellipsis.
 */
#include "ui/painter.hpp"

#include "base/utf8.hpp"

namespace tavrin::ui {

namespace {

constexpr char32_t ellipsisRune = U'…';

}  // namespace

Painter NewPainter(platform::Screen& screen) {
    // Origin zero, with clip and size both the full screen, so nothing is narrowed yet.
    Rect all{0, 0, screen.Width(), screen.Height()};
    return Painter(screen, 0, 0, all, all);
}

void Painter::SetCell(int x, int y, char32_t rune, platform::Style style) const {
    int sx = x + originX_;
    int sy = y + originY_;
    // For example, with the clip ending at column 10, a wide rune at 9 has its head inside and its
    // tail outside, so column 9 gets a space.
    if (utf8::MayBeWide(rune) && utf8::Width(rune) == 2) {
        bool head = clip_.Contains(sx, sy);
        bool tail = clip_.Contains(sx + 1, sy);
        if (head && tail) {
            screen_->SetCell(sx, sy, rune, style);
        } else if (head || tail) {
            screen_->SetCell(head ? sx : sx + 1, sy, U' ', style);
        }
        return;
    }
    if (clip_.Contains(sx, sy)) {
        screen_->SetCell(sx, sy, rune, style);
    }
}

void Painter::PutCell(int x, int y, const platform::Cell& cell) const {
    int sx = x + originX_;
    int sy = y + originY_;
    if (!clip_.Contains(sx, sy)) {
        return;
    }
    bool wide = utf8::MayBeWide(cell.Rune) && utf8::Width(cell.Rune) == 2;
    // Either a wide head at the right clip edge, or a WideTail whose head lies left of the clip.
    if ((wide && !clip_.Contains(sx + 1, sy)) ||
        (cell.Rune == platform::WideTail && !clip_.Contains(sx - 1, sy))) {
        screen_->SetCell(sx, sy, U' ', cell.style);  // the other half is clipped away
        return;
    }
    screen_->PutCell(sx, sy, cell);
}

void Painter::AddMark(int x, int y, char32_t mark) const {
    int sx = x + originX_;
    int sy = y + originY_;
    if (clip_.Contains(sx, sy)) {
        screen_->AddMark(sx, sy, mark);
    }
}

platform::Cell Painter::CellAt(int x, int y) const {
    int sx = x + originX_;
    int sy = y + originY_;
    if (!clip_.Contains(sx, sy)) {
        return platform::Cell{};
    }
    return screen_->GetCell(sx, sy);
}

int Painter::Text(int x, int y, std::string_view text, platform::Style style) const {
    int sy = y + originY_;
    // Even when the row is clipped away, it still returns the column after the text, so the
    // caller's layout does not depend on clipping.
    if (sy < clip_.Y || sy >= clip_.Bottom()) {
        return x + utf8::StringWidth(text);
    }
    // Starts at x - 1 so that a mark at the very start of the text joins the cell before x.
    int base = x - 1;  // where the last character went, for the marks that follow it
    bool joins = false;
    while (!text.empty()) {
        if (x + originX_ >= clip_.Right()) {
            return x + utf8::StringWidth(text, joins);
        }
        // An ASCII byte is its own rune, so DecodeRune is skipped.
        auto d = static_cast<unsigned char>(text[0]) < 0x80
                     ? utf8::Decoded{static_cast<unsigned char>(text[0]), 1}
                     : utf8::DecodeRune(text);
        text.remove_prefix(d.size);
        int w = utf8::CellWidth(d.rune, joins);
        // Only the first rune is measured as not following another character.
        joins = true;
        if (w == 0) {
            AddMark(base, y, d.rune);
            continue;
        }
        SetCell(x, y, d.rune, style);
        base = x;
        x += w;
    }
    return x;
}

int Painter::TextLimited(int x, int y, int width, std::string_view text,
                         platform::Style style) const {
    if (width <= 0) {
        return x;
    }
    if (utf8::StringWidth(text) <= width) {
        return Text(x, y, text, style);
    }
    int used = 0;
    // One cell is kept for "…". With width 5 and "abcdefg", head is "abcd", used is 4, "…" goes at
    // x + 4 and the call returns x + 5. If a wide character would straddle the limit, used is 3
    // and the loop fills x + 3 with a space.
    std::string_view head = utf8::PrefixInCells(text, width - 1, &used);
    Text(x, y, head, style);
    for (int c = x + used; c < x + width - 1; ++c) {
        SetCell(c, y, U' ', style);
    }
    SetCell(x + width - 1, y, ellipsisRune, style);
    return x + width;
}

void Painter::Fill(Rect r, char32_t rune, platform::Style style) const {
    Rect v = visible(r);
    if (v.W > 0 && v.H > 0) {
        screen_->FillArea(v.X, v.Y, v.W, v.H, rune, style);
    }
}

void Painter::Shade(Rect r, platform::Style style) const {
    Rect v = visible(r);
    for (int sy = v.Y; sy < v.Bottom(); ++sy) {
        for (int sx = v.X; sx < v.Right(); ++sx) {
            // The cell is read straight from the screen, so its rune and marks stay and only the
            // style changes.
            platform::Cell c = screen_->GetCell(sx, sy);
            c.style = style;
            screen_->PutCell(sx, sy, c);
        }
    }
}

void Painter::ShowCursor(int x, int y) const {
    int sx = x + originX_;
    int sy = y + originY_;
    if (clip_.Contains(sx, sy)) {
        screen_->ShowCursor(sx, sy);
    } else {
        screen_->HideCursor();
    }
}

}  // namespace tavrin::ui
