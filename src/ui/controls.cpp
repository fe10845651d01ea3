/*
 * Implements the dialog controls: label, push button, one-line input field, check box and list
 * box. Every Draw paints through a sub-painter over the control's bounds, with a theme style
 * picked by focus. Key handlers do nothing unless the control is focused. Mouse handlers claim any
 * event inside the bounds but act only on a press or wheel. State changes go through helpers
 * (changed, Toggle, setSelected) that call the optional callbacks. InputLine and ListBox fix their
 * scroll positions (offset_, top_) only inside Draw, so the view follows the cursor or selection
 * at the next redraw.
 */
#include "ui/controls.hpp"

#include <algorithm>

#include "base/utf8.hpp"
#include "ui/draw.hpp"
#include "ui/mouse.hpp"

namespace tavrin::ui {

using platform::Key;
using platform::KeyEvent;
using platform::MouseEvent;

namespace {

constexpr char32_t buttonMarker = U'►';
constexpr char32_t checkMark = U'×';

// A plain space only; with Ctrl or Alt held it returns false, so Button and CheckBox leave the key
// unhandled.
bool isSpace(const KeyEvent& k) {
    return k.Code == Key::Rune && k.Rune == U' ' && !k.Has(platform::ModCtrl) &&
           !k.Has(platform::ModAlt);
}

// A rune that joins the character before it: an input line moves, scrolls and deletes over a
// character together with its marks.
bool joinsBefore(const std::u32string& text, int i) {
    // A zero-width rune at index 0 joins nothing, so the cursor can stop before a leading mark; an
    // index at the end is no rune.
    return i > 0 && i < static_cast<int>(text.size()) && utf8::Width(text[i]) == 0;
}

// The start of the character after the one at `i`.
int nextCharacter(const std::u32string& text, int i) {
    int n = static_cast<int>(text.size());
    // Clamped to the length, so stepping right at the end stays there. Example: "e", a mark, "x"
    // from 0 gives 1, which joins, so 2.
    i = std::min(i + 1, n);
    while (joinsBefore(text, i)) {
        ++i;
    }
    return i;
}

int previousCharacter(const std::u32string& text, int i) {
    // Steps back onto the base: from 2 in "e", a mark, "x" it goes to 1, which joins, so 0.
    i = std::max(i - 1, 0);
    while (joinsBefore(text, i)) {
        --i;
    }
    return i;
}

// The cells of runes [from, to) drawn from `from`.
int cellsBetween(const std::u32string& text, int from, int to) {
    int cells = 0;
    for (int i = from; i < to; ++i) {
        // The second argument is false only for the first rune of the run; an empty or reversed
        // range gives 0.
        cells += utf8::CellWidth(text[static_cast<size_t>(i)], i > from);
    }
    return cells;
}

}  // namespace

// --- Label ---

void Label::Draw(const Painter& parent, const theme::Theme& theme) {
    Painter p = parent.Sub(bounds);
    p.TextLimited(0, 0, bounds.W, text_, theme.Style("dialog.label"));
}

// --- Button ---

int ButtonWidth(std::string_view label) { return LabelWidth(label) + 4; }

void Button::Draw(const Painter& parent, const theme::Theme& theme) {
    Painter p = parent.Sub(bounds);
    platform::Style fill = theme.Style(focused ? "button.focused" : "button");
    p.Clear(fill);
    // A default button that holds the focus itself is also marked.
    bool marked = focused || (Default && !OtherButtonFocused);
    p.SetCell(0, 0, marked ? buttonMarker : U' ', fill);
    DrawLabel(p, 2, 0, label_, fill, theme.Style("button.shortcut"));
}

bool Button::HandleKey(const KeyEvent& k) {
    if (!focused) {
        return false;
    }
    if (k.Code == Key::Enter || isSpace(k)) {
        Press();
        return true;
    }
    return false;
}

bool Button::HandleMouse(const MouseEvent& m) {
    if (!hit(m)) {
        return false;
    }
    if (isPress(m)) {
        Press();
    }
    return true;
}

void Button::Press() {
    // A copy: the action may replace this button's action while it runs.
    if (auto action = action_) {
        action();
    }
}

// --- InputLine ---

InputLine::InputLine(std::string_view text)
    : text_(utf8::ToU32(text)), cursor_(static_cast<int>(text_.size())) {}

std::string InputLine::Text() const { return utf8::FromU32(text_); }

void InputLine::SetText(std::string_view text) {
    text_ = utf8::ToU32(text);
    // offset_ goes back to 0 and Draw scrolls forward until the cursor at the end fits.
    cursor_ = static_cast<int>(text_.size());
    offset_ = 0;
    // Called even when the new text equals the old; Ctrl+U also goes through here.
    changed();
}

void InputLine::changed() {
    if (auto cb = OnChange) {
        cb(Text());
    }
}

void InputLine::insert(char32_t r) {
    // cursor_ stays within 0..length, so the position is valid; a typed mark lands after the
    // cursor and joins the character before it.
    text_.insert(text_.begin() + cursor_, r);
    ++cursor_;
    changed();
}

void InputLine::erase(int index) {
    if (index < 0 || index >= static_cast<int>(text_.size())) {
        return;
    }
    text_.erase(text_.begin() + index);
    // Backspace at 0 asks for index -1 and Delete at the end asks for the length, so both return
    // above without calling OnChange. Backspace removes one rune, so a mark goes before its base.
    cursor_ = index;
    changed();
}

void InputLine::Draw(const Painter& parent, const theme::Theme& theme) {
    Painter p = parent.Sub(bounds);
    platform::Style fill = theme.Style(focused ? "input.focused" : "input");
    p.Clear(fill);
    int width = bounds.W;
    if (width > 0) {
        // Pulls the view back when the cursor moved left of it, then onto the start of a whole
        // character.
        offset_ = std::min(offset_, cursor_);
        while (joinsBefore(text_, offset_)) {
            --offset_;
        }
        // The cursor's cell must lie inside the field.
        while (offset_ < cursor_ && cellsBetween(text_, offset_, cursor_) >= width) {
            offset_ = nextCharacter(text_, offset_);
        }
    }
    int base = 0;
    for (int i = offset_, x = 0; i < static_cast<int>(text_.size()) && x < width; ++i) {
        char32_t r = text_[static_cast<size_t>(i)];
        int w = utf8::CellWidth(r, i > offset_);
        // A mark goes onto the cell of the last base drawn; a leading mark at index 0 goes onto
        // cell 0.
        if (w == 0) {
            p.AddMark(base, 0, r);
            continue;
        }
        p.SetCell(x, 0, r, fill);  // the painter does not split a wide character at the edge
        base = x;
        x += w;
    }
    if (focused) {
        // The same measure the scrolling above used, so the cursor lands within the width.
        p.ShowCursor(cellsBetween(text_, offset_, cursor_), 0);
    }
}

bool InputLine::HandleKey(const KeyEvent& k) {
    if (!focused) {
        return false;
    }
    int length = static_cast<int>(text_.size());
    switch (k.Code) {
        case Key::Backspace:
        case Key::CtrlH: erase(cursor_ - 1); return true;
        case Key::Delete:
            // A character goes with its marks, so none is left to join the one before.
            for (int n = nextCharacter(text_, cursor_) - cursor_; n > 1; --n) {
                text_.erase(text_.begin() + cursor_ + 1);
            }
            erase(cursor_);
            return true;
        case Key::CtrlU: SetText(""); return true;
        case Key::Left: cursor_ = previousCharacter(text_, cursor_); return true;
        case Key::Right: cursor_ = std::min(length, nextCharacter(text_, cursor_)); return true;
        case Key::Home: cursor_ = 0; return true;
        case Key::End: cursor_ = length; return true;
        case Key::Rune:
            // Ctrl and Alt letters return false, so they stay free for other handlers.
            if (k.Has(platform::ModCtrl) || k.Has(platform::ModAlt)) {
                return false;
            }
            insert(k.Rune);
            return true;
        default: return false;
    }
}

bool InputLine::HandleMouse(const MouseEvent& m) {
    if (!hit(m)) {
        return false;
    }
    if (isPress(m)) {
        // The character whose cells reach past the clicked one; the end past the text.
        int column = m.X - bounds.X;
        int n = static_cast<int>(text_.size());
        // offset_ is only corrected in Draw and may lie past a text shortened since.
        int i = std::clamp(offset_, 0, n);
        int cells = 0;
        while (i < n) {
            cells += cellsBetween(text_, i, nextCharacter(text_, i));
            if (cells > column) {
                break;
            }
            i = nextCharacter(text_, i);
        }
        cursor_ = i;
    }
    return true;
}

// --- CheckBox ---

void CheckBox::Draw(const Painter& parent, const theme::Theme& theme) {
    Painter p = parent.Sub(bounds);
    platform::Style fill = theme.Style(focused ? "checkbox.focused" : "checkbox");
    p.Clear(fill);
    p.SetCell(0, 0, U'[', fill);
    p.SetCell(1, 0, checked_ ? checkMark : U' ', fill);
    p.Text(2, 0, "] ", fill);
    // The fill style also serves for the hot letter, so it is not highlighted here.
    DrawLabel(p, 4, 0, label_, fill, fill);
}

bool CheckBox::HandleKey(const KeyEvent& k) {
    if (!focused) {
        return false;
    }
    if (k.Code == Key::Enter || isSpace(k)) {
        Toggle();
        return true;
    }
    return false;
}

bool CheckBox::HandleMouse(const MouseEvent& m) {
    if (!hit(m)) {
        return false;
    }
    if (isPress(m)) {
        Toggle();
    }
    return true;
}

void CheckBox::Toggle() {
    // Reports the new state; SetChecked changes it without a callback.
    checked_ = !checked_;
    if (auto cb = OnToggle) {
        cb(checked_);
    }
}

// --- ListBox ---

ListBox::ListBox(std::vector<std::string> items) : items_(std::move(items)) {}

void ListBox::SetItems(std::vector<std::string> items) {
    items_ = std::move(items);
    top_ = 0;
    // If selected_ was already 0, setSelected returns early and OnSelect is not called for the new
    // list.
    setSelected(0);
}

void ListBox::setSelected(int i) {
    if (items_.empty()) {
        selected_ = 0;
        return;
    }
    // Example: 5 items, PgDn from 3 with a page of 10 asks for 13, which is clamped to 4.
    i = std::clamp(i, 0, count() - 1);
    if (i == selected_) {
        return;
    }
    selected_ = i;
    if (auto cb = OnSelect) {
        cb(i);
    }
}

std::string ListBox::SelectedItem() const {
    // selected_ is clamped on every change and reset when the items are replaced, so the index is
    // in range.
    return items_.empty() ? std::string() : items_[static_cast<size_t>(selected_)];
}

void ListBox::Choose() {
    if (items_.empty()) {
        return;
    }
    if (auto cb = OnChoose) {
        cb(selected_);
    }
}

void ListBox::Draw(const Painter& parent, const theme::Theme& theme) {
    Painter p = parent.Sub(bounds);
    platform::Style normal = theme.Style("list");
    p.Clear(normal);
    int height = bounds.H;
    int width = bounds.W - 1;  // the last column belongs to the scroll bar
    if (height > 0) {
        // Example: height 4, top 2, selected 9 gives 9 >= 6, so top becomes 6 and rows 6..9 show.
        // The clamp below then keeps a shortened list from leaving empty rows at the bottom.
        top_ = std::min(top_, selected_);
        if (selected_ >= top_ + height) {
            top_ = selected_ - height + 1;
        }
        top_ = std::clamp(top_, 0, std::max(0, count() - height));
    }
    platform::Style selection = theme.Style(focused ? "list.selected" : "list.unfocused");
    for (int row = 0; row < height && top_ + row < count(); ++row) {
        int i = top_ + row;
        platform::Style style = normal;
        if (i == selected_) {
            style = selection;
            // The selected row is filled across the whole width, not just under its text.
            p.HLine(0, row, width, U' ', style);
        }
        p.TextLimited(0, row, width, items_[static_cast<size_t>(i)], style);
    }
    DrawVScrollBar(p, bounds.W - 1, 0, height, top_, height, count(), theme.Style("scrollbar"),
                   theme.Style("scrollbar.thumb"));
}

bool ListBox::HandleKey(const KeyEvent& k) {
    if (!focused) {
        return false;
    }
    // At least 1, so PgUp and PgDn still move when the list has no height.
    int page = std::max(1, bounds.H);
    switch (k.Code) {
        case Key::Enter: Choose(); return true;
        case Key::Up: setSelected(selected_ - 1); return true;
        case Key::Down: setSelected(selected_ + 1); return true;
        case Key::PgUp: setSelected(selected_ - page); return true;
        case Key::PgDn: setSelected(selected_ + page); return true;
        case Key::Home: setSelected(0); return true;
        // With no items this asks for -1, which setSelected treats as the empty case.
        case Key::End: setSelected(count() - 1); return true;
        default: return false;
    }
}

bool ListBox::HandleMouse(const MouseEvent& m) {
    if (!hit(m)) {
        return false;
    }
    if (isPress(m)) {
        // A click below the last item gives an index past the end, which setSelected clamps to the
        // last item.
        int i = top_ + (m.Y - bounds.Y);
        if (i == selected_) {
            // Choosing may replace the items (a file list entering a directory); selecting the
            // clicked row afterwards would pick an arbitrary row of the new list.
            Choose();
            return true;
        }
        setSelected(i);
    } else if (m.Buttons & platform::WheelUp) {
        setSelected(selected_ - 1);
    } else if (m.Buttons & platform::WheelDown) {
        setSelected(selected_ + 1);
    }
    // Any event inside the bounds is claimed, even one that changes nothing.
    return true;
}

// The factories hand the caller ownership of a new control.
std::unique_ptr<Label> NewLabel(std::string text) {
    return std::make_unique<Label>(std::move(text));
}

std::unique_ptr<Button> NewButton(std::string label, std::function<void()> action) {
    return std::make_unique<Button>(std::move(label), std::move(action));
}

std::unique_ptr<InputLine> NewInputLine(std::string_view text) {
    return std::make_unique<InputLine>(text);
}

std::unique_ptr<CheckBox> NewCheckBox(std::string label, bool checked) {
    return std::make_unique<CheckBox>(std::move(label), checked);
}

std::unique_ptr<ListBox> NewListBox(std::vector<std::string> items) {
    return std::make_unique<ListBox>(std::move(items));
}

}  // namespace tavrin::ui
