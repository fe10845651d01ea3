#include "ui/dialog.hpp"

#include <algorithm>

#include "base/utf8.hpp"
#include "ui/controls.hpp"
#include "ui/draw.hpp"

namespace tavrin::ui {

using platform::Key;
using platform::KeyEvent;
using platform::MouseEvent;

std::unique_ptr<Dialog> NewDialog(std::string title) {
    return std::make_unique<Dialog>(std::move(title));
}

void Dialog::add(std::unique_ptr<Focusable> control) {
    controls_.push_back(std::move(control));
    // The first control always goes through SetFocus, so that its flag is set.
    if (controls_.size() > 1 && controls_[static_cast<size_t>(focus_)]->CanFocus()) {
        return;
    }
    for (int i = 0; i < static_cast<int>(controls_.size()); ++i) {
        if (controls_[static_cast<size_t>(i)]->CanFocus()) {
            SetFocus(i);
            return;
        }
    }
}

void Dialog::SetFocus(int i) {
    if (i < 0 || i >= static_cast<int>(controls_.size()) ||
        !controls_[static_cast<size_t>(i)]->CanFocus()) {
        return;
    }
    for (auto& c : controls_) {
        c->SetFocused(false);
    }
    focus_ = i;
    controls_[static_cast<size_t>(i)]->SetFocused(true);
}

Focusable* Dialog::Focused() const {
    if (controls_.empty()) {
        return nullptr;
    }
    Focusable* c = controls_[static_cast<size_t>(focus_)].get();
    return c->CanFocus() ? c : nullptr;
}

void Dialog::moveFocus(int step) {
    int n = static_cast<int>(controls_.size());
    int i = focus_;
    for (int tries = 0; tries < n; ++tries) {
        i = (i + step + n) % n;
        if (controls_[static_cast<size_t>(i)]->CanFocus()) {
            SetFocus(i);
            return;
        }
    }
}

void Dialog::MoveTo(int x, int y) {
    int dx = x - bounds.X;
    int dy = y - bounds.Y;
    if (dx == 0 && dy == 0) {
        return;
    }
    bounds = bounds.Move(dx, dy);
    for (auto& c : controls_) {
        c->SetBounds(c->Bounds().Move(dx, dy));
    }
}

void Dialog::Draw(const Painter& parent, const theme::Theme& theme) {
    if (Done()) {
        return;
    }
    DrawShadow(parent, parent.Local(bounds), theme.Style("shadow"));
    Painter p = parent.Sub(bounds);
    p.Clear(theme.Style("dialog.body"));
    DrawFrame(p, p.Size(), FrameDouble, theme.Style("dialog.frame"));
    if (!title_.empty()) {
        std::string text = " " + title_ + " ";
        int x = std::max(1, (bounds.W - utf8::StringWidth(text)) / 2);
        p.Text(x, 0, text, theme.Style("dialog.title"));
    }
    for (auto& c : controls_) {
        c->Draw(p, theme);
    }
}

bool Dialog::HandleKey(const KeyEvent& k) {
    if (Done()) {
        return false;
    }
    if (auto hook = OnKey; hook && hook(k)) {
        return true;
    }
    if (handleRingKey(k)) {
        return true;
    }
    if (Focusable* f = Focused(); f && f->HandleKey(k)) {
        return true;
    }
    if (handleArrowRingKey(k) || pressedDefaultButton(k)) {
        return true;
    }
    handleHotKey(k);
    // Used whatever happened: nothing typed in a dialog may reach the windows beneath it.
    return true;
}

bool Dialog::handleRingKey(const KeyEvent& k) {
    switch (k.Code) {
        case Key::Tab: moveFocus(+1); return true;
        case Key::Backtab: moveFocus(-1); return true;
        case Key::Esc: Close(ResultCancel); return true;
        default: return false;
    }
}

bool Dialog::handleArrowRingKey(const KeyEvent& k) {
    if (k.Code == Key::Up) {
        moveFocus(-1);
        return true;
    }
    if (k.Code == Key::Down) {
        moveFocus(+1);
        return true;
    }
    return false;
}

bool Dialog::pressedDefaultButton(const KeyEvent& k) {
    if (k.Code != Key::Enter) {
        return false;
    }
    for (auto& c : controls_) {
        if (auto* b = dynamic_cast<Button*>(c.get()); b && b->Default) {
            b->Press();
            return true;
        }
    }
    return false;
}

bool Dialog::handleHotKey(const KeyEvent& k) {
    if (k.Code != Key::Rune || !k.Has(platform::ModAlt)) {
        return false;
    }
    for (int i = 0; i < static_cast<int>(controls_.size()); ++i) {
        auto* b = dynamic_cast<Button*>(controls_[static_cast<size_t>(i)].get());
        if (b && MatchesHotKey(b->Label(), k.Rune)) {
            SetFocus(i);
            b->Press();
            return true;
        }
    }
    return false;
}

bool Dialog::HandleMouse(const MouseEvent& m) {
    if (Done()) {
        return false;
    }
    MouseAction action = press_.Next(m);
    // A held button moving over the controls must not press, toggle or choose them again:
    // only the press that started it counts.
    if (action == MouseAction::Drag) {
        return true;
    }
    for (int i = 0; i < static_cast<int>(controls_.size()); ++i) {
        Focusable* c = controls_[static_cast<size_t>(i)].get();
        if (!c->Bounds().Contains(m.X, m.Y)) {
            continue;
        }
        if (action == MouseAction::Press) {
            SetFocus(i);
        }
        c->HandleMouse(m);
        break;
    }
    return true;
}

}  // namespace tavrin::ui
