#pragma once

// For tests only: a view over a small buffer on a simulated screen, with a theme in which every
// style key the view uses has a style of its own and a legend naming each with one letter.

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "buffer/buffer.hpp"
#include "editor/clipboard.hpp"
#include "editor/view.hpp"
#include "platform/event.hpp"
#include "testkit/picture.hpp"
#include "testkit/sim_screen.hpp"
#include "testkit/temp_dir.hpp"
#include "testkit/test_theme.hpp"
#include "theme/theme.hpp"
#include "ui/painter.hpp"

namespace tavrin::editor::testhelp {

inline const testkit::StyleLetters& keyLetters() {
    static const testkit::StyleLetters letters = {
        {'.', "default"},
        {'t', "editor.text"},
        {'c', "editor.currentline"},
        {'S', "editor.selection"},
        {'n', "editor.linenumber"},
        {'#', "editor.cursor"},
        {'r', "scrollbar"},
        {'x', "scrollbar.thumb"},
        {'E', "diagnostic.error"},
        {'W', "diagnostic.warning"},
        {'I', "diagnostic.info"},
        {'k', "syntax.keyword"},
        {'i', "syntax.identifier"},
        {'s', "syntax.string"},
        {'p', "syntax.punctuation"},
        {'f', "syntax.function"},
    };
    return letters;
}

inline theme::Theme TestTheme() { return testkit::TestTheme(keyLetters()); }

// Upper-case letters of syntax keys stand for the syntax colour on the current-line band.
inline testkit::StyleLegend TestLegend(const theme::Theme& t) {
    testkit::StyleLegend legend;
    platform::Style band = t.Style("editor.currentline");
    platform::Style text = t.Style("editor.text");
    for (const auto& [letter, key] : keyLetters()) {
        if (key.starts_with("syntax.")) {
            legend.emplace_back(letter, t.Style(key).Background(text.Bg));
            legend.emplace_back(static_cast<char>(letter - 'a' + 'A'),
                                t.Style(key).Background(band.Bg));
        } else {
            legend.emplace_back(letter, t.Style(key));
        }
    }
    return legend;
}

// A view of `text` filling a w×h screen, with a clock the test moves by hand.
struct Fixture {
    std::unique_ptr<testkit::TempDir> dir;
    buffer::Buffer buf;
    Clipboard clipboard;
    testkit::SimScreen screen;
    theme::Theme theme = TestTheme();
    testkit::StyleLegend legend = TestLegend(theme);
    std::chrono::steady_clock::time_point now{std::chrono::seconds(100)};
    std::unique_ptr<View> view;

    explicit Fixture(std::string_view text, int w = 20, int h = 6, std::string path = "")
        : screen(w, h) {
        buf.SetText(text);
        if (!path.empty()) {
            // A file of that name, so that the view picks its language from the path.
            dir = std::make_unique<testkit::TempDir>();
            auto opened = buffer::Open(dir->WriteFile(path, text));
            if (opened) {
                buf = std::move(**opened);
            }
        }
        view = NewView(buf, clipboard);
        view->SetBounds(ui::Rect{0, 0, w, h});
        view->SetClock([this] { return now; });
    }

    void Draw() {
        screen.Clear(platform::Style{});
        screen.HideCursor();
        view->Draw(ui::NewPainter(screen), theme);
        screen.Show();
    }
    std::string Chars() {
        Draw();
        return screen.Region(0, 0, screen.Width(), screen.Height());
    }
    std::string Styles() {
        Draw();
        return testkit::StylePicture(screen, 0, 0, screen.Width(), screen.Height(), legend);
    }

    bool Key(platform::Key k, uint8_t mods = platform::ModNone) {
        return view->HandleKey(platform::KeyEvent{k, 0, mods});
    }
    bool Rune(char32_t r, uint8_t mods = platform::ModNone) {
        return view->HandleKey(platform::KeyEvent{platform::Key::Rune, r, mods});
    }
    void Type(std::u32string_view text) {
        for (char32_t r : text) {
            Rune(r);
        }
    }
    bool Mouse(int x, int y, uint8_t buttons) {
        return view->HandleMouse(platform::MouseEvent{x, y, buttons, platform::ModNone});
    }
    void Click(int x, int y) {
        Mouse(x, y, platform::Button1);
        Mouse(x, y, platform::ButtonNone);
    }
    std::vector<std::string> Lines() const {
        std::vector<std::string> out;
        for (int i = 0; i < buf.LineCount(); ++i) {
            out.push_back(buf.Line(i));
        }
        return out;
    }
};

}  // namespace tavrin::editor::testhelp
