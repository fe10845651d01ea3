/*
 * Implements Dialog: its controls live in one vector whose order is the focus ring and the drawing
 * order, and whose reverse is the mouse hit order. focus_ is an index into that vector; SetFocus
 * clears every control's flag before setting one, so at most one control carries it. A key passes
 * through a fixed chain: the OnKey hook, Tab, Backtab and Esc, the focused control, the arrows and
 * Enter for the default button, then hot letters, and while open the dialog claims it whatever
 * happened. CenterIn may cut rows off a tall dialog and raise its buttons, and undoes that cut at
 * the start of every call.
 */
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

// New controls go to the back, so adding order is focus, drawing and mouse order.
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

// An index outside the list or a control that cannot take the focus leaves focus_ and every flag
// unchanged.
void Dialog::SetFocus(int i) {
    if (i < 0 || i >= static_cast<int>(controls_.size()) ||
        !controls_[static_cast<size_t>(i)]->CanFocus()) {
        return;
    }
    // Clearing every flag first keeps a single focused control even if a flag was set elsewhere.
    for (auto& c : controls_) {
        c->SetFocused(false);
    }
    focus_ = i;
    controls_[static_cast<size_t>(i)]->SetFocused(true);
}

// focus_ stays 0 when no control can take the focus, as with only a label, so the check returns
// null then.
Focusable* Dialog::Focused() const {
    if (controls_.empty()) {
        return nullptr;
    }
    Focusable* c = controls_[static_cast<size_t>(focus_)].get();
    return c->CanFocus() ? c : nullptr;
}

// Steps around the ring, skipping controls that cannot take the focus. From index 0 with step -1
// and four controls, (0 - 1 + 4) % 4 = 3 wraps to the last. At most n tries, so a ring with
// nothing focusable leaves the focus alone, and with no controls the loop never reaches the modulo
// by zero.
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

// Every control moves by the same offset as the dialog, keeping its place relative to it.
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

// The previous cut is undone first, so each call starts from the whole dialog and a call with room
// enough restores it.
void Dialog::CenterIn(Rect r) {
    forEachButton([this](Button& b) { b.SetBounds(b.Bounds().Move(0, cutRows_)); });
    bounds.H += cutRows_;
    cutRows_ = 0;
    if (bounds.H > r.H) {
        int lowest = -1;
        forEachButton([&](Button& b) { lowest = std::max(lowest, b.Bounds().Y - bounds.Y); });
        // The lowest button goes to the row above the bottom frame; rows above the buttons
        // are what gets cut.
        int cut = bounds.H - std::max(r.H, 3);
        if (lowest >= 0) {
            cut = std::min(cut, std::max(0, lowest - 1));
        }
        cutRows_ = std::max(0, cut);
        bounds.H -= cutRows_;
        forEachButton([this](Button& b) { b.SetBounds(b.Bounds().Move(0, -cutRows_)); });
    }
    // Centring by integer halves, clamped so a dialog larger than r starts at r's left or top: 24
    // wide in 80 gives x = 28.
    int x = r.X + std::max(0, (r.W - bounds.W) / 2);
    int y = r.Y + std::max(0, (r.H - bounds.H) / 2);
    MoveTo(x, y);
}

// Visits only the controls that are Buttons, in adding order.
void Dialog::forEachButton(const std::function<void(Button&)>& f) {
    for (auto& c : controls_) {
        if (auto* b = dynamic_cast<Button*>(c.get())) {
            f(*b);
        }
    }
}

void Dialog::Draw(const Painter& parent, const theme::Theme& theme) {
    if (Done()) {
        return;
    }
    // Each button learns on every draw whether a different button has the focus, before any
    // control is drawn.
    bool buttonFocused = dynamic_cast<Button*>(Focused()) != nullptr;
    forEachButton(
        [buttonFocused](Button& b) { b.OtherButtonFocused = buttonFocused && !b.Focused(); });
    // The shadow goes first and the controls last, so controls sit over the cleared body and the
    // frame.
    DrawShadow(parent, parent.Local(bounds), theme.Style("shadow"));
    Painter p = parent.Sub(bounds);
    p.Clear(theme.Style("dialog.body"));
    DrawFrame(p, p.Size(), FrameDouble, theme.Style("dialog.frame"));
    if (!title_.empty()) {
        std::string text = " " + title_ + " ";
        // Centred over the width but never before column 1, so the left corner stays; " Find " in
        // 24 columns starts at (24 - 6) / 2 = 9. A longer title runs to the dialog's last column
        // and is cut there.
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
    // The hook sees the key before everything else and can take Tab or any other key from the
    // ring.
    if (auto hook = OnKey; hook && hook(k)) {
        return true;
    }
    if (handleRingKey(k)) {
        return true;
    }
    // The focused control comes before the arrows and Enter, so a list keeps Up and Down, an input
    // line keeps Left and Right, and Enter on a focused button reaches that button before the
    // default one.
    if (Focusable* f = Focused(); f && f->HandleKey(k)) {
        return true;
    }
    if (handleArrowRingKey(k) || pressedDefaultButton(k)) {
        return true;
    }
    // The hot-key result is ignored: the dialog uses the key either way.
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
    // Left and Right only from a button: a list or a field may have its own use for them later.
    bool onButton = dynamic_cast<Button*>(Focused()) != nullptr;
    if (k.Code == Key::Up || (onButton && k.Code == Key::Left)) {
        moveFocus(-1);
        return true;
    }
    if (k.Code == Key::Down || (onButton && k.Code == Key::Right)) {
        moveFocus(+1);
        return true;
    }
    return false;
}

// Presses the first button marked Default, in adding order.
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

// Ctrl combinations are never hot keys; Alt always allows them and a plain letter only with
// PlainHotKeys. The matching button is focused before it is pressed.
bool Dialog::handleHotKey(const KeyEvent& k) {
    if (k.Code != Key::Rune || k.Has(platform::ModCtrl)) {
        return false;
    }
    if (!k.Has(platform::ModAlt) && !PlainHotKeys) {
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

// Used when the dialog is driven on its own: press_ turns the event sequence into a press, drag or
// release.
bool Dialog::HandleMouse(const MouseEvent& m) { return HandleMouse(m, press_.Next(m)); }

// Every event is used while open, even outside the dialog, so nothing passes to what lies beneath.
bool Dialog::HandleMouse(const MouseEvent& m, MouseAction action) {
    if (Done()) {
        return false;
    }
    // A held button moving over the controls must not press, toggle or choose them again:
    // only the press that started it counts.
    if (action == MouseAction::Drag) {
        return true;
    }
    // Last drawn first: buttons raised onto a short screen lie over the controls above them.
    for (int i = static_cast<int>(controls_.size()) - 1; i >= 0; --i) {
        Focusable* c = controls_[static_cast<size_t>(i)].get();
        if (!c->Bounds().Contains(m.X, m.Y)) {
            continue;
        }
        // Only a press moves the focus; a release reaches the control under it without refocusing.
        if (action == MouseAction::Press) {
            SetFocus(i);
        }
        c->HandleMouse(m);
        break;
    }
    return true;
}

}  // namespace tavrin::ui
