// Key routing, the application's shortcuts, pastes and the menu tree.
#include <fmt/format.h>

#include "app/app.hpp"

namespace tavrin::app {

using platform::Key;
using platform::KeyEvent;

void App::handleKey(const KeyEvent& k) {
    if (pasting_) {
        pasted_.push_back(k);
        return;
    }
    status_->SetMessage("");
    // The first layer that takes the key ends the routing.
    if (handleModalKey(k) || handleOpenMenuKey(k) || menu_->HandleKey(k) || handleShortcut(k)) {
        return;
    }
    desktop_.HandleKey(k);
}

bool App::handleModalKey(const KeyEvent& k) {
    if (modals_.empty()) {
        return false;
    }
    // A dialog takes every key while it is open, whether it used it or not.
    modals_.back().dialog->HandleKey(k);
    return true;
}

bool App::handleOpenMenuKey(const KeyEvent& k) { return menu_->Open() && menu_->HandleKey(k); }

bool App::handleWindowNumber(const KeyEvent& k) {
    if (k.Code != Key::Rune || !k.Has(platform::ModAlt) || k.Rune < '0' || k.Rune > '9') {
        return false;
    }
    int n = static_cast<int>(k.Rune - '0');
    if (n == 0) {
        ListWindows();
        return true;
    }
    if (n > desktop_.Count()) {
        return false;
    }
    desktop_.FocusNumber(n);
    return true;
}

bool App::handleShortcut(const KeyEvent& k) {
    if (handleWindowNumber(k)) {
        return true;
    }
    switch (k.Code) {
        case Key::F1: ShowKeyboardHelp(); return true;
        case Key::F2: SaveFile(); return true;
        case Key::F3: OpenFile(); return true;
        case Key::F4: NewFile(); return true;
        case Key::F6: NextWindow(); return true;
        case Key::F7: search(!k.Has(platform::ModShift)); return true;
        case Key::CtrlF: Find(); return true;
        case Key::CtrlG: GoToLine(); return true;
        case Key::CtrlW: CloseFile(); return true;
        case Key::Rune:
            if (k.Has(platform::ModAlt) && (k.Rune == 'x' || k.Rune == 'X')) {
                Quit();
                return true;
            }
            return false;
        default: return false;
    }
}

void App::handlePaste(const platform::PasteEvent& p) {
    if (p.Start) {
        pasting_ = true;
        pasted_.clear();
        return;
    }
    std::vector<KeyEvent> keys = std::exchange(pasted_, {});
    pasting_ = false;
    // Typed key by key, exactly as if entered, so a paste into an editor auto-indents and a
    // paste into a dialog fills its field.
    for (const KeyEvent& k : keys) {
        handleKey(k);
        settleModals();
    }
}

void App::withView(const std::function<void(editor::View&)>& action) {
    if (editor::View* v = activeView()) {
        action(*v);
    }
}

void App::Undo() {
    withView([](editor::View& v) { v.Undo(); });
}
void App::Redo() {
    withView([](editor::View& v) { v.Redo(); });
}
void App::InsertLine() {
    withView([](editor::View& v) { v.InsertLine(); });
}
void App::DeleteLine() {
    withView([](editor::View& v) { v.DeleteLine(); });
}
void App::Cut() {
    withView([](editor::View& v) { v.Cut(); });
}
void App::Copy() {
    withView([](editor::View& v) { v.Copy(); });
}
void App::Paste() {
    withView([](editor::View& v) { v.Paste(); });
}
void App::SelectAll() {
    withView([](editor::View& v) { v.SelectAll(); });
}
void App::ToggleLineNumbers() {
    withView([](editor::View& v) { v.SetLineNumbers(!v.LineNumbers()); });
}

void App::NextWindow() { desktop_.Next(); }
void App::TileWindows() { desktop_.Tile(); }
void App::CascadeWindows() { desktop_.Cascade(); }

void App::ShowKeyboardHelp() {
    ShowMessage("Keyboard",
                "F2 Save     F3 Open     F4 New\n"
                "F6 Next window          F7 Find next\n"
                "F10 Menu    F12 Go to definition\n"
                "Ctrl-F Find     Ctrl-G Go to line\n"
                "Ctrl-Space Completion\n"
                "Alt-1…9 Window          Alt-X Exit");
}

std::vector<ui::Menu> App::buildMenus() {
    return {fileMenu(),   editMenu(),     searchMenu(), optionsMenu(),
            windowMenu(), snippetsMenu(), helpMenu()};
}

ui::Menu App::fileMenu() {
    auto window = [this] { return hasWindow(); };
    return ui::Menu{"~F~ile",
                    {
                        {"~N~ew", "F4", [this] { NewFile(); }},
                        {"~O~pen…", "F3", [this] { OpenFile(); }},
                        {"~S~ave", "F2", [this] { SaveFile(); }, window},
                        {"Save ~a~s…", "", [this] { SaveFileAs(); }, window},
                        {.Separator = true},
                        {"~C~lose", "Ctrl-W", [this] { CloseFile(); }, window},
                        {.Separator = true},
                        {"E~x~it", "Alt-X", [this] { Quit(); }},
                    }};
}

ui::Menu App::editMenu() {
    auto window = [this] { return hasWindow(); };
    return ui::Menu{"~E~dit",
                    {
                        {"~U~ndo", "Ctrl-Z", [this] { Undo(); }, window},
                        {"~R~edo", "Ctrl-R", [this] { Redo(); }, window},
                        {.Separator = true},
                        {"~I~nsert line", "Ctrl-N", [this] { InsertLine(); }, window},
                        {"~D~elete line", "Ctrl-Y", [this] { DeleteLine(); }, window},
                        {.Separator = true},
                        {"Cu~t~", "Shift-Del", [this] { Cut(); }, window},
                        {"~C~opy", "Ctrl-Ins", [this] { Copy(); }, window},
                        {"~P~aste", "Shift-Ins", [this] { Paste(); }, window},
                        {.Separator = true},
                        {"Select ~a~ll", "Ctrl-A", [this] { SelectAll(); }, window},
                    }};
}

ui::Menu App::searchMenu() {
    auto window = [this] { return hasWindow(); };
    return ui::Menu{"~S~earch",
                    {
                        {"~F~ind…", "Ctrl-F", [this] { Find(); }, window},
                        {"Find ~n~ext", "F7", [this] { FindNext(); }, window},
                        {"Find ~p~revious", "Shift-F7", [this] { FindPrevious(); }, window},
                        {.Separator = true},
                        {"~G~o to line…", "Ctrl-G", [this] { GoToLine(); }, window},
                    }};
}

ui::Menu App::optionsMenu() {
    auto window = [this] { return hasWindow(); };
    return ui::Menu{"~O~ptions",
                    {
                        {"~T~heme…", "", [this] { ChooseTheme(); }},
                        {"~L~ine numbers", "", [this] { ToggleLineNumbers(); }, window},
                        {.Separator = true},
                        {"~C~reate project settings", "", [this] { CreateProjectSettings(); },
                         [this] { return !HasProjectSettings(); }},
                        {"~P~roject settings…", "", [this] { OpenProjectSettings(); },
                         [this] { return HasProjectSettings(); }},
                    }};
}

ui::Menu App::windowMenu() {
    auto window = [this] { return hasWindow(); };
    return ui::Menu{"~W~indow",
                    {
                        {"~N~ext", "F6", [this] { NextWindow(); }, window},
                        {.Separator = true},
                        {"~T~ile", "", [this] { TileWindows(); }, window},
                        {"~C~ascade", "", [this] { CascadeWindows(); }, window},
                        {"~M~aximise", "", [this] { MaximizeWindow(); }, window},
                        {.Separator = true},
                        {"~L~ist…", "Alt-0", [this] { ListWindows(); }, window},
                    }};
}

ui::Menu App::helpMenu() {
    return ui::Menu{"~H~elp",
                    {
                        {"~K~eyboard", "", [this] { ShowKeyboardHelp(); }},
                        {"~A~bout", "", [this] { ShowAbout(); }},
                    }};
}

}  // namespace tavrin::app
