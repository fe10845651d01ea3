#pragma once

#include <array>
#include <string>
#include <string_view>

#include "platform/style.hpp"
#include "ui/painter.hpp"
#include "ui/rect.hpp"

// Drawing primitives shared by every widget: frames, shadows, labels with hot letters and
// scroll bars. All take painter coordinates.
namespace tavrin::ui {

enum FrameKind { FrameSingle = 0, FrameDouble = 1 };

// Top-left, horizontal, top-right, vertical, bottom-left, bottom-right.
std::array<char32_t, 6> runesFor(FrameKind kind);

// A box around the edge of `r`; nothing when it is narrower or lower than 2 cells.
void DrawFrame(const Painter& p, Rect r, FrameKind kind, platform::Style style);

// How far a shadow falls right of and below what casts it.
inline constexpr int ShadowWidth = 2;
inline constexpr int ShadowHeight = 1;

// Darkens the cells a shadow of `r` covers. Draw it before the thing that casts it.
void DrawShadow(const Painter& p, Rect r, platform::Style style);

// Marks the hot letter of a label: "~F~ile".
inline constexpr char32_t HotKeyMarker = U'~';

struct HotKey {
    std::string Text;  // the label without tildes
    char32_t Key = 0;  // the hot letter lower-cased, 0 when there is none
    int Index = -1;    // its rune index in Text, -1 when there is none
    bool operator==(const HotKey&) const = default;
};

// Removes every tilde; the first tilde followed by a rune other than a tilde marks that rune.
HotKey SplitHotKey(std::string_view label);
std::string PlainLabel(std::string_view label);
// The label's width in cells, without tildes.
int LabelWidth(std::string_view label);
// Draws the label without tildes, its hot letter in `hot`; returns the column after it.
int DrawLabel(const Painter& p, int x, int y, std::string_view label, platform::Style normal,
              platform::Style hot);
// Whether `rune` is the label's hot key, ignoring case.
bool MatchesHotKey(std::string_view label, char32_t rune);

inline constexpr char32_t arrowUpRune = U'▲';
inline constexpr char32_t arrowDownRune = U'▼';
inline constexpr char32_t arrowLeftRune = U'◄';
inline constexpr char32_t arrowRightRune = U'►';
inline constexpr char32_t scrollTrackRune = U'░';
inline constexpr char32_t scrollThumbRune = U'▓';

// Where the thumb sits in a track of `track` cells, for `span` visible units out of `total`
// starting at `position`.
int thumbOffset(int position, int span, int total, int track);

// A scroll bar down a column from (x, y): arrows at both ends, the track between and the thumb
// in it. `position` is the first visible unit, `span` the visible units, `total` all of them.
void DrawVScrollBar(const Painter& p, int x, int y, int height, int position, int span, int total,
                    platform::Style track, platform::Style thumb);
// The same along a row.
void DrawHScrollBar(const Painter& p, int x, int y, int width, int position, int span, int total,
                    platform::Style track, platform::Style thumb);

}  // namespace tavrin::ui
