#pragma once

// For tests only: a theme in which every style key the toolkit uses has a style of its own, and
// a legend that names each with one letter, so pictures of the screen can tell the keys apart.

#include <string_view>
#include <utility>
#include <vector>

#include "testkit/picture.hpp"
#include "testkit/sim_screen.hpp"
#include "testkit/test_theme.hpp"
#include "theme/theme.hpp"
#include "ui/painter.hpp"

namespace tavrin::ui::testhelp {

inline const testkit::StyleLetters& keyLetters() {
    static const testkit::StyleLetters letters = {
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

inline theme::Theme TestTheme() { return testkit::TestTheme(keyLetters()); }

// A simulated screen with the test theme: draw through Painter(), then compare Chars and Styles
// (which show the frame first) with pictures.
struct Canvas {
    testkit::SimScreen screen;
    theme::Theme theme = TestTheme();
    testkit::StyleLegend legend = testkit::TestLegend(theme, keyLetters());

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

}  // namespace tavrin::ui::testhelp
