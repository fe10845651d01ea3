#pragma once

#include <functional>
#include <memory>
#include <string>

#include "ui/widget.hpp"

namespace tavrin::ui {

// Which edges of the desktop a window's size follows when the desktop changes size.
enum Grow { GrowNone = 0, GrowRight = 2, GrowBottom = 4, GrowBoth = 6 };

// No resize, tile, cascade or refit makes a window smaller than this, unless the desktop
// itself is smaller.
inline constexpr int MinWindowWidth = 12;
inline constexpr int MinWindowHeight = 4;

enum DragMode { dragNone = 0, dragMove = 1, dragResize = 2 };

// A mouse drag of a window: where the pointer was and the bounds it had when the drag began.
struct DragState {
    DragMode mode = dragNone;
    int startX = 0;
    int startY = 0;
    Rect origin;
};

// A numbered, framed window on the desktop with one content widget inside its frame. Dragging
// the top row moves it, dragging the bottom-right corner resizes it; the close and maximise
// boxes call back to the owner, which decides what happens.
class Window final : public Box {
public:
    Window(std::string title, std::unique_ptr<Widget> content);
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Run when the close box is clicked. The window does not remove itself, and nothing of it
    // is touched after the call, so the owner may destroy it from here.
    std::function<bool()> OnClose;
    // Run when the maximise box is clicked; the box is shown only while this is set. The desktop
    // sets it when the window is added.
    std::function<void()> OnMaximize;

    // Stores the bounds and gives the content the interior.
    void SetBounds(Rect r) override;
    Rect InteriorBounds() const { return bounds.Inset(1, 1); }

    void Draw(const Painter& p, const theme::Theme& theme) override;
    // Passes the key to the content; false without content.
    bool HandleKey(const platform::KeyEvent& k) override;
    bool HandleMouse(const platform::MouseEvent& m) override;

    const std::string& Title() const { return title_; }
    void SetTitle(std::string title) { title_ = std::move(title); }
    // 1-based position in the desktop's stacking order, set by the desktop.
    int Number() const { return number_; }
    void SetNumber(int n) { number_ = n; }
    bool Active() const { return active_; }
    void SetActive(bool active) { active_ = active; }
    bool Closable() const { return closable_; }
    void SetClosable(bool closable) { closable_ = closable; }
    ui::Grow Grow() const { return grow_; }
    void SetGrow(ui::Grow g) { grow_ = g; }
    Widget* Content() const { return content_.get(); }
    bool Maximized() const { return maximized_; }
    bool Dragging() const { return drag_.mode != dragNone; }

    // Remembers the bounds and takes `area`.
    void Maximize(Rect area);
    // Returns to the bounds it had before Maximize.
    void Restore();
    // Clears the maximised flag but keeps the bounds to restore (tiling and cascading do this).
    void forgetMaximized() { maximized_ = false; }
    // Fits the window into a desktop that changed from `from` to `to`, following the edges its
    // grow bits name, starting from the bounds it was last given rather than from the squeezed
    // ones, so that a desktop that shrinks and grows back leaves it as it was.
    void refit(Rect from, Rect to);

private:
    bool closeBoxShown() const;
    bool maximizeBoxShown() const;
    bool startFrameAction(const platform::MouseEvent& m);

    std::string title_;
    std::unique_ptr<Widget> content_;
    int number_ = 0;
    bool active_ = false;
    bool closable_ = true;
    ui::Grow grow_ = GrowBoth;
    bool maximized_ = false;
    // A rectangle as it was given (by the user, a placement, tiling) and the desktop it was given
    // in. Refits always start from it, so a window squeezed by a small terminal gets its size
    // and place back when the terminal grows again.
    struct Placement {
        Rect rect;
        Rect in;
        bool known = false;  // whether `in` is known
    };
    void place(Rect r);
    Rect fitted(const Placement& p) const;

    Placement wanted_;
    Placement restore_;  // what Restore returns to while maximised
    Rect area_;          // the desktop as the last refit gave it
    bool hasArea_ = false;
    DragState drag_;
};

// A closable window that grows with the desktop on both edges; the owner places it.
std::unique_ptr<Window> NewWindow(std::string title, std::unique_ptr<Widget> content);

}  // namespace tavrin::ui
