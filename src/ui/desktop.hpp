#pragma once

#include <memory>
#include <vector>

#include "ui/mouse.hpp"
#include "ui/widget.hpp"
#include "ui/window.hpp"

namespace tavrin::ui {

// The patterned area between the menu bar and the status line, holding overlapping windows in
// a stacking order. The topmost window is the active one: it has the keyboard, the double frame
// and the highest number.
//
// The desktop does not own its windows: whoever adds a window keeps it alive until it is
// removed. Windows keep a callback into the desktop, so the desktop stays where it is.
class Desktop final : public Box {
public:
    Desktop() = default;
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    // Refits every window when the rectangle changes, so windows follow a resized terminal.
    void SetBounds(Rect r) override;
    void Draw(const Painter& p, const theme::Theme& theme) override;
    // The active window's content gets the key.
    bool HandleKey(const platform::KeyEvent& k) override;
    bool HandleMouse(const platform::MouseEvent& m) override;
    bool HandleMouse(const platform::MouseEvent& m, MouseAction action);

    // From the bottom (first) to the top (last).
    const std::vector<Window*>& Windows() const { return windows_; }
    int Count() const { return static_cast<int>(windows_.size()); }
    // The topmost window, or none.
    Window* Active() const { return windows_.empty() ? nullptr : windows_.back(); }

    // Puts the window on top and makes its maximise box toggle maximising on this desktop.
    void Add(Window* w);
    // False when the window is not on the desktop.
    bool Remove(Window* w);
    // Brings the window to the top.
    bool Focus(Window* w);
    // Focuses the window at 1-based position n of the stacking order.
    bool FocusNumber(int n);
    // Sends the topmost window to the bottom, so the one beneath it becomes active.
    void Next();

    void Tile();
    void Cascade();
    void ToggleMaximize(Window* w);

private:
    void refresh();
    bool contains(const Window* w) const;

    std::vector<Window*> windows_;  // not owned
    PressTracker press_;            // only when driven on its own, without the routing
};

std::unique_ptr<Desktop> NewDesktop();

}  // namespace tavrin::ui
