#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/widget.hpp"

// The controls that live inside dialogs. Each handles keys only while it has the focus; its
// dialog gives it the focus on a press before passing the mouse event on. Callbacks are
// optional: an empty one does nothing.
namespace tavrin::ui {

// Fixed text; never takes the focus. Tildes are shown as they are.
class Label final : public FocusBox {
public:
    explicit Label(std::string text) : text_(std::move(text)) {}

    bool CanFocus() const override { return false; }
    void Draw(const Painter& p, const theme::Theme& theme) override;

    const std::string& Text() const { return text_; }
    void SetText(std::string text) { text_ = std::move(text); }

private:
    std::string text_;
};

// A push button with a hot letter in its label ("~O~K").
class Button final : public FocusBox {
public:
    Button(std::string label, std::function<void()> action)
        : label_(std::move(label)), action_(std::move(action)) {}

    // Whether this is the dialog's default button, pressed by Enter anywhere in the dialog.
    bool Default = false;
    // Set by the dialog while another button holds the focus: Enter then presses that one, so
    // the default button gives up the marker.
    bool OtherButtonFocused = false;

    void Draw(const Painter& p, const theme::Theme& theme) override;
    bool HandleKey(const platform::KeyEvent& k) override;
    bool HandleMouse(const platform::MouseEvent& m) override;

    const std::string& Label() const { return label_; }
    // Runs the action. The action may close or replace the dialog, but the dialog itself stays
    // alive until its owner removes it after the event.
    void Press();

private:
    std::string label_;
    std::function<void()> action_;
};

// The width a button needs for `label`: the marker, a space, the label and two spaces.
int ButtonWidth(std::string_view label);

// A one-line text field that scrolls sideways to keep the cursor in view.
class InputLine final : public FocusBox {
public:
    explicit InputLine(std::string_view text);

    // Called with the whole text after every change.
    std::function<void(const std::string&)> OnChange;

    void Draw(const Painter& p, const theme::Theme& theme) override;
    bool HandleKey(const platform::KeyEvent& k) override;
    bool HandleMouse(const platform::MouseEvent& m) override;

    std::string Text() const;
    // Replaces the text, puts the cursor at its end and calls OnChange.
    void SetText(std::string_view text);
    // The cursor as a rune index, 0 .. length.
    int Cursor() const { return cursor_; }

private:
    void insert(char32_t r);
    void erase(int index);
    void changed();

    std::u32string text_;
    int cursor_ = 0;  // rune index
    int offset_ = 0;  // first rune shown
};

// "[×] label": a flag the user toggles.
class CheckBox final : public FocusBox {
public:
    CheckBox(std::string label, bool checked) : label_(std::move(label)), checked_(checked) {}

    // Called with the new state after the user toggles it.
    std::function<void(bool)> OnToggle;

    void Draw(const Painter& p, const theme::Theme& theme) override;
    bool HandleKey(const platform::KeyEvent& k) override;
    bool HandleMouse(const platform::MouseEvent& m) override;

    bool Checked() const { return checked_; }
    // Sets the state without calling OnToggle.
    void SetChecked(bool checked) { checked_ = checked; }
    void Toggle();

private:
    std::string label_;
    bool checked_;
};

// A scrolling list of strings with one selected item and a scroll bar in its last column.
class ListBox final : public FocusBox {
public:
    explicit ListBox(std::vector<std::string> items);

    // Called with the index when the user chooses an item (Enter, or a second click on it).
    std::function<void(int)> OnChoose;
    // Called with the index whenever the selection moves to another item.
    std::function<void(int)> OnSelect;

    void Draw(const Painter& p, const theme::Theme& theme) override;
    bool HandleKey(const platform::KeyEvent& k) override;
    bool HandleMouse(const platform::MouseEvent& m) override;

    const std::vector<std::string>& Items() const { return items_; }
    // Replaces the items and selects the first.
    void SetItems(std::vector<std::string> items);
    void Select(int i) { setSelected(i); }
    // -1 when there are no items.
    int Selected() const { return items_.empty() ? -1 : selected_; }
    // The empty string when there are no items.
    std::string SelectedItem() const;
    void Choose();

private:
    void setSelected(int i);
    int count() const { return static_cast<int>(items_.size()); }

    std::vector<std::string> items_;
    int selected_ = 0;
    int top_ = 0;  // first row shown
};

std::unique_ptr<Label> NewLabel(std::string text);
std::unique_ptr<Button> NewButton(std::string label, std::function<void()> action);
std::unique_ptr<InputLine> NewInputLine(std::string_view text);
std::unique_ptr<CheckBox> NewCheckBox(std::string label, bool checked);
std::unique_ptr<ListBox> NewListBox(std::vector<std::string> items);

}  // namespace tavrin::ui
