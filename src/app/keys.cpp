// Key routing, the application's shortcuts, pastes and the commands on the active window.
#include <fmt/format.h>

#include "app/app.hpp"
#include "base/utf8.hpp"
#include "ui/controls.hpp"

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

namespace {

// The text of a bracketed paste from the keys it arrived as. A terminal sends a line break as
// CR (Enter), LF (Ctrl-J) or both; each is one line break. Other control keys carry no text.
std::string pastedText(const std::vector<KeyEvent>& keys) {
    std::string text;
    bool afterCR = false;
    for (const KeyEvent& k : keys) {
        bool cr = false;
        switch (k.Code) {
            case Key::Rune:
                if (!k.Has(platform::ModCtrl) && !k.Has(platform::ModAlt)) {
                    utf8::AppendRune(text, k.Rune);
                }
                break;
            case Key::Tab: text += '\t'; break;
            case Key::Enter:
                text += '\n';
                cr = true;
                break;
            case Key::CtrlJ:
                if (!afterCR) {
                    text += '\n';
                }
                break;
            default: break;
        }
        afterCR = cr;
    }
    return text;
}

}  // namespace

void App::handlePaste(const platform::PasteEvent& p) {
    if (p.Start) {
        pasting_ = true;
        pasted_.clear();
        return;
    }
    if (!pasting_) {
        return;
    }
    std::vector<KeyEvent> keys = std::exchange(pasted_, {});
    pasting_ = false;
    paste(pastedText(keys));
}

void App::paste(std::string_view text) {
    // Like a key, a paste clears the last message.
    Message("");
    if (text.empty()) {
        return;
    }
    // Never replayed as keys: a pasted line break would press a dialog's default button or a
    // menu's item, and in an editor Enter and Tab would indent what is already indented.
    if (ui::Dialog* top = modals_.Top()) {
        auto* field = dynamic_cast<ui::InputLine*>(top->Focused());
        if (field == nullptr) {
            return;
        }
        std::string_view line = text.substr(0, text.find('\n'));
        for (char32_t r : utf8::ToU32(line)) {
            // A tab has no place in a one-line field.
            if (r >= 0x20) {
                field->HandleKey(KeyEvent{Key::Rune, r, platform::ModNone});
            }
        }
        return;
    }
    if (menu_->Open()) {
        return;
    }
    withView([&](editor::View& v) { v.InsertText(text); });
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
