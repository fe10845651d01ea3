#include "theme/reduce.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

namespace tavrin::theme {
namespace {

using platform::Color;
using platform::ColorMode;
using platform::Style;

// A style the theme sets apart from the styles it is drawn beside (not from the styles of other
// states of the same thing: a row is either selected with focus or without). The list runs from
// the plainest styles up, so every style is settled before a later one is kept apart from it.
struct distinction {
    std::string_view key;
    std::array<std::string_view, 3> from;  // empty names unused
};

// clang-format off
constexpr distinction distinctions[] = {
    {"editor.currentline",    {"editor.text"}},
    {"editor.selection",      {"editor.text", "editor.currentline"}},
    {"editor.cursor",         {"editor.text", "editor.currentline"}},
    {"menu.selected",         {"menu.item"}},
    {"menu.shortcut",         {"menu.item"}},
    {"menu.disabled",         {"menu.item"}},
    {"window.frame.active",   {"window.frame.inactive"}},
    {"window.title.active",   {"window.title.inactive"}},
    {"statusbar.key",         {"statusbar"}},
    {"button.focused",        {"button"}},
    {"button.shortcut",       {"button"}},
    {"input.focused",         {"input"}},
    {"list.selected",         {"list"}},
    {"list.unfocused",        {"list"}},
    {"checkbox.focused",      {"checkbox"}},
    {"tree.directory",        {"tree.text"}},
    {"tree.selected",         {"tree.text", "tree.directory"}},
    {"tree.unfocused",        {"tree.text", "tree.directory"}},
    {"completion.selected",   {"completion.item"}},
    {"scrollbar.thumb",       {"scrollbar"}},
};
// clang-format on

Style lookup(const Theme::StyleMap& styles, std::string_view key) {
    for (;;) {
        if (auto it = styles.find(key); it != styles.end()) {
            return it->second;
        }
        size_t dot = key.rfind('.');
        if (dot == std::string_view::npos) {
            return styles.at("default");
        }
        key = key.substr(0, dot);
    }
}

bool differ(Color a, Color b) { return a != b && !a.IsDefault() && !b.IsDefault(); }

void avoid(std::vector<Color>& colors, Color c) {
    if (std::find(colors.begin(), colors.end(), c) == colors.end()) {
        colors.push_back(c);
    }
}

// Keeps the reduced style of `d.key` apart from its neighbours wherever the theme's own styles
// differ: by background where the theme gave another background, else by foreground.
void keepApart(const Theme& t, Theme::StyleMap& reduced, const distinction& d, ColorMode mode) {
    Style want = t.Style(d.key);
    Style got = lookup(reduced, d.key);
    Style start = got;

    std::vector<Color> bgs;
    bool bgMerged = false;
    for (std::string_view from : d.from) {
        if (from.empty()) {
            continue;
        }
        if (differ(want.Bg, t.Style(from).Bg)) {
            Color other = lookup(reduced, from).Bg;
            avoid(bgs, other);
            bgMerged = bgMerged || other == got.Bg;
        }
    }
    if (bgMerged) {
        got.Bg = platform::NearestExcept(want.Bg, mode, bgs);
    }

    std::vector<Color> fgs;
    bool same = false;
    for (std::string_view from : d.from) {
        if (from.empty()) {
            continue;
        }
        Style other = lookup(reduced, from);
        if (want != t.Style(from) && other.Bg == got.Bg && other.Attrs == got.Attrs) {
            avoid(fgs, other.Fg);
            same = same || other.Fg == got.Fg;
        }
    }
    if (differ(want.Fg, want.Bg)) {
        avoid(fgs, got.Bg);
        same = same || got.Fg == got.Bg;
    }
    if (same) {
        got.Fg = platform::NearestExcept(want.Fg, mode, fgs);
    }

    if (got != start) {
        reduced.insert_or_assign(std::string(d.key), got);
    }
}

}  // namespace

ThemePtr ReduceColors(const ThemePtr& t, ColorMode mode) {
    if (mode == ColorMode::TrueColor) {
        return t;
    }
    Theme::StyleMap reduced;
    for (const auto& [key, style] : t->Styles()) {
        reduced.emplace(key, platform::Reduce(style, mode));
    }
    if (mode != ColorMode::None) {
        for (const distinction& d : distinctions) {
            keepApart(*t, reduced, d, mode);
        }
    }
    return std::make_shared<const Theme>(t->Name(), t->Description(), std::move(reduced));
}

}  // namespace tavrin::theme
