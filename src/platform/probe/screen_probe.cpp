// A test program: runs a TerminalScreen, draws a fixed picture and appends one line per event to
// the file named by its first argument. The end-to-end tests drive it inside tmux.
//
// Keys with a meaning: q quits through Fini, a aborts, c puts "probe-clip" on the clipboard.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <variant>

#include <fmt/format.h>

#include "platform/terminal_screen.hpp"

using namespace tavrin::platform;

namespace {

// Any alternative not tested here is logged as "interrupt".
std::string describe(const Event& e) {
    if (auto* k = std::get_if<KeyEvent>(&e)) {
        return "key " + KeyName(*k);
    }
    if (auto* m = std::get_if<MouseEvent>(&e)) {
        return fmt::format("mouse {} {} {} {}", m->X, m->Y, m->Buttons, m->Mods);
    }
    if (auto* p = std::get_if<PasteEvent>(&e)) {
        return p->Start ? "paste start" : "paste end";
    }
    if (auto* r = std::get_if<ResizeEvent>(&e)) {
        return fmt::format("resize {} {}", r->W, r->H);
    }
    return "interrupt";
}

// Writes one cell per byte and advances x by one each time, so this suits ASCII text only.
void text(Screen& s, int x, int y, std::string_view t, Style style) {
    for (char c : t) {
        s.SetCell(x++, y, static_cast<unsigned char>(c), style);
    }
}

void draw(Screen& s, std::string_view last) {
    // The whole screen is cleared first, so a shorter last line leaves no trace of a longer
    // earlier one.
    s.Clear(Style{});
    text(s, 0, 0, "probe ready", Style{});
    text(s, 0, 1, "BOLD", Style{}.With(AttrBold).Foreground(Color::Palette(196)));
    text(s, 5, 1, "RGB", Style{}.Foreground(Color::RGB(0, 255, 0)).Background(Color::Palette(19)));
    s.SetCell(9, 1, U'\u2500', Style{}.With(AttrUnderline));
    text(s, 0, 2, fmt::format("size {}x{}", s.Width(), s.Height()), Style{});
    text(s, 0, 3, last, Style{});
    // Width and Height are read on every draw, so this reversed mark follows the bottom-right cell
    // after each resize.
    s.SetCell(s.Width() - 1, s.Height() - 1, U'#', Style{}.With(AttrReverse));
    s.ShowCursor(2, 4);
    s.Show();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: tavrin_screen_probe EVENTS-FILE\n");
        return 2;
    }
    // The file is opened for appending, so earlier runs' lines stay ahead of this run's.
    std::FILE* log = std::fopen(argv[1], "a");
    if (log == nullptr) {
        std::perror(argv[1]);
        return 2;
    }
    auto opened = TerminalScreen::Open();
    if (!opened) {
        std::fprintf(stderr, "probe: opening the terminal: %s\n", opened.error().text.c_str());
        return 1;
    }
    TerminalScreen& screen = **opened;
    if (auto ok = screen.Init(); !ok) {
        std::fprintf(stderr, "probe: initialising the terminal: %s\n", ok.error().text.c_str());
        return 1;
    }
    screen.EnableMouse();
    screen.EnablePaste();
    screen.SetCursorStyle(CursorShape::SteadyBlock, Color::RGB(255, 0, 0));
    draw(screen, "");
    // Written only after the first draw, so a reader of the file knows the screen is already up
    // and knows which process to signal.
    std::fprintf(log, "ready %d\n", static_cast<int>(::getpid()));
    std::fflush(log);
    // The loop ends on q or when PollEvent returns nothing. Both paths go through Fini and write
    // "done".
    while (auto e = screen.PollEvent()) {
        std::string line = describe(*e);
        std::fprintf(log, "%s\n", line.c_str());
        // Each line is flushed at once, so a test sees it before it sends the next key.
        std::fflush(log);
        // Only unmodified runes count; q pressed with a modifier is only logged.
        if (auto* k = std::get_if<KeyEvent>(&*e); k && k->Code == Key::Rune && k->Mods == ModNone) {
            if (k->Rune == 'q') {
                break;
            }
            if (k->Rune == 'a') {
                // Aborting skips Fini and the "done" line, leaving the terminal in whatever state
                // the screen set.
                std::abort();
            }
            if (k->Rune == 'c') {
                screen.SetClipboard("probe-clip");
            }
        }
        if (std::holds_alternative<ResizeEvent>(*e)) {
            screen.Sync();
        }
        draw(screen, line);
    }
    screen.Fini();
    std::fprintf(log, "done\n");
    std::fclose(log);
    return 0;
}
