#pragma once

// For tests only: a theme in which every style key the toolkit uses has a style of its own, and
// a legend that names each with one letter, so pictures of the screen can tell the keys apart.

#include <string_view>
#include <utility>
#include <vector>

#include "platform/event.hpp"
#include "testkit/picture.hpp"
#include "testkit/sim_screen.hpp"
#include "theme/theme.hpp"
#include "ui/painter.hpp"

namespace tavrin::ui::testing {

// Events as the screen delivers them.
inline platform::KeyEvent key(platform::Key k, uint8_t mods = platform::ModNone) {
    return {k, 0, mods};
}
inline platform::KeyEvent rune(char32_t r, uint8_t mods = platform::ModNone) {
    return {platform::Key::Rune, r, mods};
}
inline platform::MouseEvent press(int x, int y) { return {x, y, platform::Button1, 0}; }
inline platform::MouseEvent release(int x, int y) { return {x, y, platform::ButtonNone, 0}; }

inline const std::vector<std::pair<char, std::string_view>>& keyLetters() {
    static const std::vector<std::pair<char, std::string_view>> letters = {
        {'.', "default"},
        {'D', "desktop"},
        {'b', "window.body"},
        {'F', "window.frame.active"},
        {'f', "window.frame.inactive"},
        {'T', "window.title.active"},
        {'t', "window.title.inactive"},
        {'s', "shadow"},
        {'B', "dialog.body"},
        {'R', "dialog.frame"},
        {'H', "dialog.title"},
        {'L', "dialog.label"},
        {'u', "button"},
        {'U', "button.focused"},
        {'k', "button.shortcut"},
        {'i', "input"},
        {'I', "input.focused"},
        {'c', "checkbox"},
        {'C', "checkbox.focused"},
        {'l', "list"},
        {'S', "list.selected"},
        {'n', "list.unfocused"},
        {'r', "scrollbar"},
        {'x', "scrollbar.thumb"},
        {'m', "menu.bar"},
        {'e', "menu.item"},
        {'h', "menu.shortcut"},
        {'M', "menu.selected"},
        {'d', "menu.disabled"},
        {'a', "statusbar"},
        {'K', "statusbar.key"},
        {'g', "statusbar.hint"},
    };
    return letters;
}

inline theme::Theme TestTheme() {
    theme::Theme::StyleMap styles;
    int i = 1;
    for (const auto& [letter, key] : keyLetters()) {
        styles.emplace(std::string(key), platform::Style{platform::Color::Palette(i),
                                                         platform::Color::Palette(100 + i)});
        ++i;
    }
    return theme::Theme("test", "one style per key", std::move(styles));
}

// '_' stands for a cell nothing has drawn on.
inline testkit::StyleLegend TestLegend(const theme::Theme& t) {
    testkit::StyleLegend legend{{'_', platform::Style{}}};
    for (const auto& [letter, key] : keyLetters()) {
        legend.emplace_back(letter, t.Style(key));
    }
    return legend;
}

// A simulated screen with the test theme: draw through Painter(), then compare Chars and Styles
// (which show the frame first) with pictures.
struct Canvas {
    testkit::SimScreen screen;
    theme::Theme theme = TestTheme();
    testkit::StyleLegend legend = TestLegend(theme);

    explicit Canvas(int w = 20, int h = 6) : screen(w, h) {}

    ui::Painter Painter() { return NewPainter(screen); }
    std::string Chars(int x, int y, int w, int h) {
        screen.Show();
        return screen.Region(x, y, w, h);
    }
    std::string Styles(int x, int y, int w, int h) {
        screen.Show();
        return testkit::StylePicture(screen, x, y, w, h, legend);
    }
    std::string Chars() { return Chars(0, 0, screen.Width(), screen.Height()); }
    std::string Styles() { return Styles(0, 0, screen.Width(), screen.Height()); }
};

}  // namespace tavrin::ui::testing
