/*
 * Draws the shared parts of a text-mode screen through a Painter: box frames, drop shadows, labels
 * with one tilde-marked hot letter, and scroll bars with a proportional thumb. SplitHotKey is the
 * one parser of tilde labels, used by PlainLabel, DrawLabel and MatchesHotKey. LabelWidth walks
 * the runes the same way, so the width it reports agrees with what DrawLabel draws.
 */
#include "ui/draw.hpp"

#include <algorithm>
#include <cstdint>

#include "base/utf8.hpp"

namespace tavrin::ui {

std::array<char32_t, 6> runesFor(FrameKind kind) {
    if (kind == FrameDouble) {
        return {U'╔', U'═', U'╗', U'║', U'╚', U'╝'};
    }
    return {U'┌', U'─', U'┐', U'│', U'└', U'┘'};
}

void DrawFrame(const Painter& p, Rect r, FrameKind kind, platform::Style style) {
    if (r.W < 2 || r.H < 2) {
        return;
    }
    auto [tl, h, tr, v, bl, br] = runesFor(kind);
    int right = r.Right() - 1;
    int bottom = r.Bottom() - 1;
    // Edges stop one short of each end so the corners, set last, fill those cells; a side of 2
    // cells gives edges of length 0, leaving only the corners.
    p.HLine(r.X + 1, r.Y, r.W - 2, h, style);
    p.HLine(r.X + 1, bottom, r.W - 2, h, style);
    p.VLine(r.X, r.Y + 1, r.H - 2, v, style);
    p.VLine(right, r.Y + 1, r.H - 2, v, style);
    p.SetCell(r.X, r.Y, tl, style);
    p.SetCell(right, r.Y, tr, style);
    p.SetCell(r.X, bottom, bl, style);
    p.SetCell(right, bottom, br, style);
}

void DrawShadow(const Painter& p, Rect r, platform::Style style) {
    // The right strip starts a row down and reaches a row below r. The lower strip starts
    // ShadowWidth in, so the two meet at the bottom-right without overlap.
    p.Shade(Rect{r.X + r.W, r.Y + ShadowHeight, ShadowWidth, r.H}, style);
    p.Shade(Rect{r.X + ShadowWidth, r.Y + r.H, r.W - ShadowWidth, ShadowHeight}, style);
}

HotKey SplitHotKey(std::string_view label) {
    HotKey out;
    int index = 0;
    while (!label.empty()) {
        auto d = utf8::DecodeRune(label);
        label.remove_prefix(d.size);
        if (d.rune == HotKeyMarker) {
            // The marked rune is not consumed here: the next pass appends it, and index, the count
            // of runes already in Text, is its rune index. In "a~~b" the first tilde sees a tilde
            // and marks nothing; the second marks b at 1.
            if (out.Index < 0 && !label.empty()) {
                auto next = utf8::DecodeRune(label);
                if (next.rune != HotKeyMarker) {
                    out.Key = utf8::ToLower(next.rune);
                    out.Index = index;
                }
            }
            continue;
        }
        utf8::AppendRune(out.Text, d.rune);
        ++index;
    }
    return out;
}

std::string PlainLabel(std::string_view label) { return SplitHotKey(label).Text; }

int LabelWidth(std::string_view label) {
    int n = 0;
    bool joins = false;
    while (!label.empty()) {
        auto d = utf8::DecodeRune(label);
        label.remove_prefix(d.size);
        if (d.rune != HotKeyMarker) {
            // joins is false only for the first drawn rune, matching DrawLabel's i > 0, so a
            // leading combining mark is counted the same way in both.
            n += utf8::CellWidth(d.rune, joins);
            joins = true;
        }
    }
    return n;
}

int DrawLabel(const Painter& p, int x, int y, std::string_view label, platform::Style normal,
              platform::Style hot) {
    HotKey k = SplitHotKey(label);
    std::string_view text = k.Text;
    int base = x;
    for (int i = 0; !text.empty(); ++i) {
        auto d = utf8::DecodeRune(text);
        text.remove_prefix(d.size);
        int w = utf8::CellWidth(d.rune, i > 0);
        // Zero-width runes join the cell of the last spacing rune at base; i counts them too, as
        // Index does.
        if (w == 0) {
            p.AddMark(base, y, d.rune);
            continue;
        }
        p.SetCell(x, y, d.rune, i == k.Index ? hot : normal);
        base = x;
        x += w;
    }
    return x;
}

bool MatchesHotKey(std::string_view label, char32_t rune) {
    HotKey k = SplitHotKey(label);
    return k.Index >= 0 && k.Key == utf8::ToLower(rune);
}

int thumbOffset(int position, int span, int total, int track) {
    if (total - span <= 0 || track <= 1) {
        return 0;
    }
    // 64 bits: a long buffer's line number times the track height overflows an int.
    int64_t off = int64_t{position} * (track - 1) / (total - span);
    // Track 4, position 8, span 4, total 20: 8*3/16 = 1; a position past the end is held at track
    // - 1.
    return static_cast<int>(std::clamp<int64_t>(off, 0, track - 1));
}

void DrawVScrollBar(const Painter& p, int x, int y, int height, int position, int span, int total,
                    platform::Style track, platform::Style thumb) {
    if (height < 2) {
        return;
    }
    p.SetCell(x, y, arrowUpRune, thumb);
    p.SetCell(x, y + height - 1, arrowDownRune, thumb);
    if (height > 2) {
        p.VLine(x, y + 1, height - 2, scrollTrackRune, track);
        p.SetCell(x, y + 1 + thumbOffset(position, span, total, height - 2), scrollThumbRune,
                  thumb);
    }
}

void DrawHScrollBar(const Painter& p, int x, int y, int width, int position, int span, int total,
                    platform::Style track, platform::Style thumb) {
    if (width < 2) {
        return;
    }
    p.SetCell(x, y, arrowLeftRune, thumb);
    p.SetCell(x + width - 1, y, arrowRightRune, thumb);
    if (width > 2) {
        p.HLine(x + 1, y, width - 2, scrollTrackRune, track);
        p.SetCell(x + 1 + thumbOffset(position, span, total, width - 2), y, scrollThumbRune, thumb);
    }
}

}  // namespace tavrin::ui
