#pragma once

#include <string_view>

#include "platform/screen.hpp"
#include "platform/style.hpp"
#include "ui/rect.hpp"

namespace tavrin::ui {

// A view of the screen for one draw call: coordinates relative to an origin, and every write
// clipped to a screen rectangle. A painter is a small value made anew for each widget on each
// frame; it owns nothing and must not outlive the screen it draws on.
//
// Painter coordinates are relative to the origin; `Sub` takes a screen rectangle (widget
// bounds), so nesting only ever narrows the clip.
class Painter {
public:
    Painter(platform::Screen& screen, int originX, int originY, Rect clip, Rect size)
        : screen_(&screen), originX_(originX), originY_(originY), clip_(clip), size_(size) {}

    // A painter for the screen rectangle `r`: origin at its corner, clip narrowed to it.
    Painter Sub(Rect r) const {
        return Painter(*screen_, r.X, r.Y, clip_.Intersect(r), Rect{0, 0, r.W, r.H});
    }

    // (0, 0, W, H) of the painter's area.
    Rect Size() const { return size_; }
    Rect Clip() const { return clip_; }
    int OriginX() const { return originX_; }
    int OriginY() const { return originY_; }
    platform::Screen& Screen() const { return *screen_; }

    // The screen rectangle `r` in this painter's coordinates.
    Rect Local(Rect r) const { return r.Move(-originX_, -originY_); }

    // Draws one character. A wide one takes this cell and the next; when only one of the two
    // lies inside the clip, that one shows a space, so nothing is split. A zero-width one takes
    // the cell as its own (Text joins it to the character before it instead).
    void SetCell(int x, int y, char32_t rune, platform::Style style) const;
    // Writes a cell as CellAt read it, marks included.
    void PutCell(int x, int y, const platform::Cell& cell) const;
    // Adds a combining mark or other zero-width character to the character drawn at the cell.
    void AddMark(int x, int y, char32_t mark) const;
    // What this frame has drawn at the cell so far; outside the clip a space in the default style.
    platform::Cell CellAt(int x, int y) const;

    // The text's characters in the cells they take (utf8::Width: two for a wide one, none for
    // a combining mark, which joins the character before it); returns the column after the
    // last.
    int Text(int x, int y, std::string_view text, platform::Style style) const;
    // At most `width` cells: a wider text shows what fits in width - 1 cells (a space fills the
    // cell a wide character leaves) and "…". Returns the column after the last cell drawn, `x`
    // when `width` <= 0.
    int TextLimited(int x, int y, int width, std::string_view text, platform::Style style) const;

    // Every cell of `r` with a one-cell character.
    void Fill(Rect r, char32_t rune, platform::Style style) const;
    void Clear(platform::Style style) const { Fill(size_, U' ', style); }
    void HLine(int x, int y, int width, char32_t rune, platform::Style style) const {
        Fill(Rect{x, y, width, 1}, rune, style);
    }
    void VLine(int x, int y, int height, char32_t rune, platform::Style style) const {
        Fill(Rect{x, y, 1, height}, rune, style);
    }
    // Every cell of `r` keeps its rune and takes `style`: how shadows darken what lies beneath.
    void Shade(Rect r, platform::Style style) const;

    // Shows the terminal cursor at the cell when it lies inside the clip, else hides it.
    void ShowCursor(int x, int y) const;

private:
    // The part of the painter rectangle `r` that may be drawn, in screen coordinates.
    Rect visible(Rect r) const { return r.Move(originX_, originY_).Intersect(clip_); }

    platform::Screen* screen_;  // not owned; outlives the painter
    int originX_;
    int originY_;
    Rect clip_;
    Rect size_;
};

// A painter for the whole screen.
Painter NewPainter(platform::Screen& screen);

}  // namespace tavrin::ui
