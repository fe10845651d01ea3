#include "ui/painter.hpp"

#include "base/utf8.hpp"

namespace tavrin::ui {

namespace {

constexpr char32_t ellipsisRune = U'…';

}  // namespace

Painter NewPainter(platform::Screen& screen) {
    Rect all{0, 0, screen.Width(), screen.Height()};
    return Painter(screen, 0, 0, all, all);
}

void Painter::SetCell(int x, int y, char32_t rune, platform::Style style) const {
    int sx = x + originX_;
    int sy = y + originY_;
    if (clip_.Contains(sx, sy)) {
        screen_->SetCell(sx, sy, rune, style);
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
    if (sy < clip_.Y || sy >= clip_.Bottom()) {
        return x + static_cast<int>(utf8::RuneCount(text));
    }
    while (!text.empty()) {
        if (x + originX_ >= clip_.Right()) {
            return x + static_cast<int>(utf8::RuneCount(text));
        }
        auto d = utf8::DecodeRune(text);
        SetCell(x, y, d.rune, style);
        text.remove_prefix(d.size);
        ++x;
    }
    return x;
}

int Painter::TextLimited(int x, int y, int width, std::string_view text,
                         platform::Style style) const {
    if (width <= 0) {
        return x;
    }
    if (static_cast<int>(utf8::RuneCount(text)) <= width) {
        return Text(x, y, text, style);
    }
    for (int i = 0; i < width - 1; ++i) {
        auto d = utf8::DecodeRune(text);
        SetCell(x + i, y, d.rune, style);
        text.remove_prefix(d.size);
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
            screen_->SetCell(sx, sy, screen_->GetCell(sx, sy).Rune, style);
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
