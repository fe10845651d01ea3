// Key routing, the application's shortcuts, pastes and the commands on the active window.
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
    Message("");
    // The first layer that takes the key ends the routing.
    if (handleModalKey(k) || handleOpenMenuKey(k) || menu_->HandleKey(k) || handleShortcut(k)) {
        return;
    }
    desktop_.HandleKey(k);
}

bool App::handleModalKey(const KeyEvent& k) {
    ui::Dialog* top = modals_.Top();
    if (top == nullptr) {
        return false;
    }
    // A dialog takes every key while it is open, whether it used it or not.
    top->HandleKey(k);
    return true;
}

bool App::handleOpenMenuKey(const KeyEvent& k) { return menu_->Open() && menu_->HandleKey(k); }

bool App::handleWindowNumber(const KeyEvent& k) {
    if (k.Code != Key::Rune || !k.Has(platform::ModAlt) || k.Rune < '0' || k.Rune > '9') {
        return false;
    }
    // Alt-0 is the window list's key in the command table.
    int n = static_cast<int>(k.Rune - '0');
    if (n == 0 || n > desktop_.Count()) {
        return false;
    }
    desktop_.FocusNumber(n);
    return true;
}

bool App::handleShortcut(const KeyEvent& k) {
    if (handleWindowNumber(k)) {
        return true;
    }
    // Taken whether or not the command can do anything now: F2 with no window saves nothing,
    // and the key goes no further.
    if (const Command* c = ShortcutFor(commands_, k)) {
        c->Action();
        return true;
    }
    return false;
}

bool App::editorOwnedKey(const KeyEvent& k) const { return EditorOwnedKey(commands_, k); }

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

}  // namespace tavrin::app
