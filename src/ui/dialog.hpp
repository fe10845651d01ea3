#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/mouse.hpp"
#include "ui/widget.hpp"

namespace tavrin::ui {

class Button;

// How a dialog ended; ResultNone while it is open.
enum Result { ResultNone = 0, ResultOK = 1, ResultCancel = 2, ResultNo = 3 };

// A framed, shadowed panel with a title and controls. Its focus ring runs over the controls in
// the order they were added, which is also their drawing and mouse order. While open it takes
// every key and mouse event it is given, so nothing reaches the windows beneath it; once closed
// it draws and handles nothing and its owner removes it.
class Dialog final : public Box {
public:
    explicit Dialog(std::string title) : title_(std::move(title)) {}
    Dialog(const Dialog&) = delete;
    Dialog& operator=(const Dialog&) = delete;

    // Whether a plain letter presses the button with that hot letter, as Alt with it does. Only
    // for boxes without an input field, where a letter would be text.
    bool PlainHotKeys = false;

    // A hook asked first for every key; returns whether it used the key.
    std::function<bool(const platform::KeyEvent&)> OnKey;

    void Draw(const Painter& p, const theme::Theme& theme) override;
    bool HandleKey(const platform::KeyEvent& k) override;
    bool HandleMouse(const platform::MouseEvent& m) override;
    bool HandleMouse(const platform::MouseEvent& m, MouseAction action);

    // The screen rectangle for a control placed at (x, y) inside the dialog.
    Rect Layout(int x, int y, int w, int h) const { return {bounds.X + x, bounds.Y + y, w, h}; }

    // Appends a control (the dialog owns it) and returns it for the builder to keep. The first
    // control that can take the focus gets it.
    template <class C>
    C* Add(std::unique_ptr<C> control) {
        C* raw = control.get();
        add(std::move(control));
        return raw;
    }

    // Ignored for an index outside the list or a control that cannot take the focus.
    void SetFocus(int i);
    // The focused control, or none when no control can take the focus.
    Focusable* Focused() const;
    int FocusIndex() const { return focus_; }
    const std::vector<std::unique_ptr<Focusable>>& Controls() const { return controls_; }

    void Close(ui::Result result) { result_ = result; }
    bool Done() const { return result_ != ResultNone; }
    ui::Result Result() const { return result_; }

    const std::string& Title() const { return title_; }
    void SetTitle(std::string title) { title_ = std::move(title); }

    // Moves the dialog, and every control with it, so its top-left corner is at (x, y).
    void MoveTo(int x, int y);
    // Centres the dialog in `r`. A dialog taller than `r` goes to its top, cut to its height,
    // with the buttons raised onto its last rows so that it can still be answered; a later call
    // with room enough restores it.
    void CenterIn(Rect r);

private:
    void add(std::unique_ptr<Focusable> control);
    void moveFocus(int step);
    void forEachButton(const std::function<void(Button&)>& f);
    bool handleRingKey(const platform::KeyEvent& k);
    bool handleArrowRingKey(const platform::KeyEvent& k);
    bool pressedDefaultButton(const platform::KeyEvent& k);
    bool handleHotKey(const platform::KeyEvent& k);

    std::string title_;
    std::vector<std::unique_ptr<Focusable>> controls_;
    int focus_ = 0;
    int cutRows_ = 0;  // rows taken off the height, and the buttons raised by, to fit the screen
    ui::Result result_ = ResultNone;
    PressTracker press_;  // only when driven on its own, without the routing
};

// An open dialog without controls; its builder sets the bounds and adds them.
std::unique_ptr<Dialog> NewDialog(std::string title);

}  // namespace tavrin::ui
