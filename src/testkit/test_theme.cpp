/*
 * Builds a theme in which the n-th key (counting from 1) gets foreground palette n and background
 * palette 100+n, so every key differs. For {{'k',"kw"},{'s',"str"}}, kw gets 1/101 and str gets
 * 2/102. TestLegend reads each key's style back from the theme, next to '_' for the default style.
 */
#include "testkit/test_theme.hpp"

#include <string>

namespace tavrin::testkit {

theme::Theme TestTheme(const StyleLetters& letters) {
    theme::Theme::StyleMap styles;
    int i = 1;
    for (const auto& [letter, key] : letters) {
        styles.emplace(std::string(key), platform::Style{platform::Color::Palette(i),
                                                         platform::Color::Palette(100 + i)});
        ++i;
    }
    return theme::Theme("test", "one style per key", std::move(styles));
}

StyleLegend TestLegend(const theme::Theme& t, const StyleLetters& letters) {
    StyleLegend legend{{'_', platform::Style{}}};
    for (const auto& [letter, key] : letters) {
        legend.emplace_back(letter, t.Style(key));
    }
    return legend;
}

}  // namespace tavrin::testkit
