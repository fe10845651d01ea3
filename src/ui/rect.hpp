#pragma once

#include <algorithm>

namespace tavrin::ui {

// A rectangle of screen cells. Widget bounds are always absolute screen coordinates.
struct Rect {
    int X = 0;
    int Y = 0;
    int W = 0;
    int H = 0;

    // The first column and the first row outside the rectangle.
    constexpr int Right() const { return X + W; }
    constexpr int Bottom() const { return Y + H; }

    constexpr bool Contains(int x, int y) const {
        return X <= x && x < X + W && Y <= y && y < Y + H;
    }
    constexpr bool IsEmpty() const { return W <= 0 || H <= 0; }

    // The overlap of the two; without one, an empty rectangle at the larger X and larger Y.
    constexpr Rect Intersect(Rect o) const {
        int x = std::max(X, o.X);
        int y = std::max(Y, o.Y);
        int right = std::min(Right(), o.Right());
        int bottom = std::min(Bottom(), o.Bottom());
        if (right <= x || bottom <= y) {
            return {x, y, 0, 0};
        }
        return {x, y, right - x, bottom - y};
    }

    constexpr Rect Inset(int dx, int dy) const { return {X + dx, Y + dy, W - 2 * dx, H - 2 * dy}; }
    constexpr Rect Move(int dx, int dy) const { return {X + dx, Y + dy, W, H}; }

    constexpr Rect CenteredIn(Rect outer) const {
        return {outer.X + (outer.W - W) / 2, outer.Y + (outer.H - H) / 2, W, H};
    }

    // Cut to the size of `outer`, then pushed inside it; the left and top edges win when the
    // rectangle cannot fit.
    constexpr Rect ClampInto(Rect outer) const {
        Rect r{X, Y, std::min(W, outer.W), std::min(H, outer.H)};
        r.X = std::max(std::min(r.X, outer.Right() - r.W), outer.X);
        r.Y = std::max(std::min(r.Y, outer.Bottom() - r.H), outer.Y);
        return r;
    }

    constexpr bool operator==(const Rect&) const = default;
};

}  // namespace tavrin::ui
