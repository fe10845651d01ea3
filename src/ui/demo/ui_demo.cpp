// A demonstration of the toolkit on a real terminal: a desktop with two windows, the menu bar,
// the status line and a Find dialog, wired together the way the editor's application object
// routes keys and the mouse. Built with the tests, which drive it inside tmux; never installed.
//
//   tavrin_ui_demo [theme]

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/terminal_screen.hpp"
#include "theme/theme.hpp"
#include "ui/controls.hpp"
#include "ui/desktop.hpp"
#include "ui/dialog.hpp"
#include "ui/menu_bar.hpp"
#include "ui/status_bar.hpp"

namespace {

using namespace tavrin;
using platform::Key;
using platform::KeyEvent;

// Builds 48 lines: 7 fixed lines, 40 numbered ones and a closing brace. That is more than the
// main.go window can show, so its list box has something to scroll.
std::vector<std::string> sourceLines() {
    std::vector<std::string> lines = {
        "package main",
        "",
        "import \"fmt\"",
        "",
        "// main greets the world, then counts.",
        "func main() {",
        "    fmt.Println(\"hello, world\")",
    };
    for (int i = 0; i < 40; ++i) {
        lines.push_back("    fmt.Println(" + std::to_string(i) + ")");
    }
    lines.push_back("}");
    return lines;
}

// The class owns every window in windows_ and every open dialog in modals_. The desktop only holds
// raw pointers to the windows, so a window must leave desk_ before its owner in windows_ is
// destroyed.
class Demo {
public:
    // layout() runs before bar_ exists; it then sizes only the desktop, and that size is needed
    // because addWindow clamps each window into desk_->Bounds(). The desk_ member is already built
    // at this point by its default initializer.
    Demo(platform::Screen& screen, theme::ThemePtr theme)
        : screen_(screen), theme_(std::move(theme)) {
        layout();
        addWindow("main.go", sourceLines(), {2, 2, 50, 15});
        addWindow("notes.txt",
                  {"Drag a window by its top row,", "resize it by its corner,",
                   "F10 or a click opens a menu,", "F2 opens the Find dialog,", "Alt-X quits."},
                  {30, 8, 60, 18});
        bar_ = ui::NewMenuBar(menus());
        status_ = ui::NewStatusBar({
            {"F2", "Find", [this] { openFind(); }},
            {"F6", "Next", [this] { desk_->Next(); }},
            {"F10", "Menu", [this] { bar_->OpenMenu(0); }},
            {"Alt-X", "Exit", [this] { quit_ = true; }},
        });
        status_->SetExtra("theme " + theme_->Name());
    }

    // Each pass lays out again, so a resized terminal is followed, then draws and blocks for one
    // event. An empty event ends the loop. After each event, settleModals drops dialogs that have
    // finished.
    void Run() {
        while (!quit_) {
            layout();
            draw();
            auto e = screen_.PollEvent();
            if (!e) {
                return;
            }
            if (auto* k = std::get_if<KeyEvent>(&*e)) {
                handleKey(*k);
            } else if (auto* m = std::get_if<platform::MouseEvent>(&*e)) {
                handleMouse(*m);
            }
            settleModals();
        }
    }

private:
    // The desktop lies between the menu bar on row 0 and the status line on row h - 1. Its height
    // is clamped at 0 so a terminal under two rows gives no negative size.
    void layout() {
        int w = screen_.Width();
        int h = screen_.Height();
        if (bar_) {
            bar_->SetBounds({0, 0, w, 1});
            status_->SetBounds({0, h - 1, w, 1});
        }
        desk_->SetBounds({0, 1, w, std::max(0, h - 2)});
    }

    // Parts are drawn from bottom to top: desktop, status line, menu bar (so an open menu covers
    // the windows), then dialogs in stack order. The cursor is hidden first, so it shows only if
    // something drawn in this frame shows it again, as a focused InputLine does.
    void draw() {
        ui::Painter p = ui::NewPainter(screen_);
        screen_.HideCursor();
        desk_->Draw(p, *theme_);
        status_->Draw(p, *theme_);
        bar_->Draw(p, *theme_);
        for (auto& d : modals_) {
            d->Draw(p, *theme_);
        }
        screen_.Show();
    }

    // Keys are offered in a fixed order. The top dialog takes every key while one is open;
    // otherwise the menu bar sees the key first. The status message is cleared only for keys the
    // bar did not take. Alt-x and Alt-1 to Alt-9 come next, then F2 and F6, and everything else
    // goes to the desktop.
    void handleKey(const KeyEvent& k) {
        if (!modals_.empty()) {
            modals_.back()->HandleKey(k);
            return;
        }
        if (bar_->HandleKey(k)) {
            return;
        }
        status_->SetMessage("");
        if (k.Code == Key::Rune && k.Has(platform::ModAlt)) {
            if (k.Rune == U'x') {
                quit_ = true;
                return;
            }
            if (k.Rune >= U'1' && k.Rune <= U'9') {
                // The subtraction turns the digit into its value, so Alt-3 gives 3. A number above
                // the window count makes FocusNumber return false, and nothing changes.
                desk_->FocusNumber(static_cast<int>(k.Rune - U'0'));
                return;
            }
        }
        switch (k.Code) {
            case Key::F2: openFind(); return;
            case Key::F6: desk_->Next(); return;
            default: desk_->HandleKey(k);
        }
    }

    // Mouse events follow the same order as keys: the top dialog takes all of them, then the menu
    // bar and status line, then the desktop.
    void handleMouse(const platform::MouseEvent& m) {
        if (!modals_.empty()) {
            modals_.back()->HandleMouse(m);
            return;
        }
        if (bar_->HandleMouse(m) || status_->HandleMouse(m)) {
            return;
        }
        desk_->HandleMouse(m);
    }

    // Only finished dialogs at the top of the stack are popped. A finished dialog beneath an open
    // one stays until that one is done.
    void settleModals() {
        while (!modals_.empty() && modals_.back()->Done()) {
            modals_.pop_back();
        }
    }

    // windows_ keeps ownership, and the desktop receives only the raw pointer. The requested
    // rectangle is clamped into the desktop, so a window fits a small terminal.
    void addWindow(std::string title, std::vector<std::string> lines, ui::Rect r) {
        windows_.push_back(ui::NewWindow(std::move(title), ui::NewListBox(std::move(lines))));
        ui::Window* w = windows_.back().get();
        w->SetBounds(r.ClampInto(desk_->Bounds()));
        // The window leaves the desktop before its owning pointer is erased, so the desktop never
        // holds a pointer to a destroyed window.
        w->OnClose = [this, w] {
            desk_->Remove(w);
            std::erase_if(windows_, [w](auto& p) { return p.get() == w; });
            return true;
        };
        desk_->Add(w);
    }

    std::vector<ui::Menu> menus() {
        std::vector<ui::MenuItem> themes;
        // Each theme found by theme::Available becomes one entry of the Theme submenu. Its
        // callback captures that theme's name.
        for (const std::string& name : theme::Available("")) {
            themes.push_back({name, "", [this, name] { switchTheme(name); }});
        }
        // hasWindow is given to every Window item. It is true while the desktop holds at least one
        // window.
        auto hasWindow = [this] { return desk_->Count() > 0; };
        return {
            {"~F~ile",
             {
                 {"~N~ew window", "",
                  [this] {
                      addWindow("untitled-" + std::to_string(++untitled_), {""},
                                {4 + 2 * untitled_, 3 + untitled_, 40, 10});
                  }},
                 {"~F~ind...", "F2", [this] { openFind(); }},
                 {.Separator = true},
                 {"E~x~it", "Alt-X", [this] { quit_ = true; }},
             }},
            {"~W~indow",
             {
                 {"~T~ile", "", [this] { desk_->Tile(); }, hasWindow},
                 {"C~a~scade", "", [this] { desk_->Cascade(); }, hasWindow},
                 {"~N~ext", "F6", [this] { desk_->Next(); }, hasWindow},
                 {"~Z~oom", "", [this] { desk_->ToggleMaximize(desk_->Active()); }, hasWindow},
                 {"~C~lose", "",
                  [this] {
                      // The callback is copied into cb before it is called. The window that owns
                      // OnClose is destroyed while the call runs, and the copy keeps the callable
                      // alive until it returns.
                      if (auto cb = desk_->Active()->OnClose) {
                          cb();
                      }
                  },
                  hasWindow},
             }},
            {"~O~ptions", {{.Label = "~T~heme", .Items = themes}}},
        };
    }

    // A theme that fails to load leaves the current theme in place and shows the error on the
    // status line.
    void switchTheme(const std::string& name) {
        auto t = theme::Load(name, "");
        if (!t) {
            status_->SetMessage(t.error().text);
            return;
        }
        theme_ = *t;
        status_->SetExtra("theme " + theme_->Name());
    }

    // dp, text and cased point into the dialog that owns the buttons, so they stay valid for as
    // long as the buttons can run. Each button closes the dialog with a result. settleModals then
    // pops it after the event that pressed the button.
    void openFind() {
        auto d = ui::NewDialog("Find");
        ui::Dialog* dp = d.get();
        d->SetBounds({0, 0, 44, 10});
        d->Add(ui::NewLabel("Text:"))->SetBounds(d->Layout(2, 2, 6, 1));
        auto* text = d->Add(ui::NewInputLine(lastFind_));
        text->SetBounds(d->Layout(9, 2, 32, 1));
        auto* cased = d->Add(ui::NewCheckBox("~C~ase sensitive", false));
        cased->SetBounds(d->Layout(9, 4, 20, 1));
        // OK saves the typed text for the next Find dialog, which opens with it, and reports it on
        // the status line.
        auto* ok = d->Add(ui::NewButton("~O~K", [this, dp, text, cased] {
            lastFind_ = text->Text();
            status_->SetMessage("Find: " + lastFind_ + (cased->Checked() ? " (case)" : ""));
            dp->Close(ui::ResultOK);
        }));
        // As the default button, OK is the one Enter presses in the dialog.
        ok->Default = true;
        ok->SetBounds(d->Layout(10, 7, ui::ButtonWidth("~O~K"), 1));
        d->Add(ui::NewButton("Ca~n~cel", [dp] {
             dp->Close(ui::ResultCancel);
         }))->SetBounds(d->Layout(24, 7, ui::ButtonWidth("Ca~n~cel"), 1));
        // The dialog is centred only after its 44 × 10 size and all its children are set.
        d->CenterIn(desk_->Bounds());
        modals_.push_back(std::move(d));
    }

    // This references the screen without owning it; main keeps the screen open for as long as the
    // Demo exists.
    platform::Screen& screen_;
    theme::ThemePtr theme_;
    std::unique_ptr<ui::Desktop> desk_ = ui::NewDesktop();
    std::vector<std::unique_ptr<ui::Window>> windows_;
    std::unique_ptr<ui::MenuBar> bar_;
    std::unique_ptr<ui::StatusBar> status_;
    // The dialogs form a stack. The last one is on top, is drawn last and receives all input.
    std::vector<std::unique_ptr<ui::Dialog>> modals_;
    std::string lastFind_;
    int untitled_ = 0;
    bool quit_ = false;
};

}  // namespace

// An optional argument names the theme to load. Any failure to load the theme or to open or set up
// the terminal prints a message to stderr and exits with status 1.
int main(int argc, char** argv) {
    theme::ThemePtr t = theme::Default("");
    if (argc > 1) {
        auto loaded = theme::Load(argv[1], "");
        if (!loaded) {
            std::fprintf(stderr, "ui demo: %s\n", loaded.error().text.c_str());
            return 1;
        }
        t = *loaded;
    }
    auto screen = platform::TerminalScreen::Open();
    if (!screen) {
        std::fprintf(stderr, "ui demo: %s\n", screen.error().text.c_str());
        return 1;
    }
    if (auto st = (*screen)->Init(); !st) {
        std::fprintf(stderr, "ui demo: %s\n", st.error().text.c_str());
        return 1;
    }
    (*screen)->EnableMouse();
    {
        // The block destroys the Demo, with its windows and dialogs, before Fini shuts the
        // terminal down.
        Demo demo(**screen, t);
        demo.Run();
    }
    (*screen)->Fini();
    return 0;
}
