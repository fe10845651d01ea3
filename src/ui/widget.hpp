#pragma once

#include "platform/event.hpp"
#include "theme/theme.hpp"
#include "ui/painter.hpp"
#include "ui/rect.hpp"

namespace tavrin::ui {

// Anything drawn on the screen that takes keys and mouse events. Bounds are absolute screen
// cells; a container moves its children by changing their bounds. Styles are looked up in the
// theme on every draw.
class Widget {
public:
    virtual ~Widget() = default;
    virtual Rect Bounds() const = 0;
    virtual void SetBounds(Rect r) = 0;
    // `p` is the parent's painter; a widget draws its own area through p.Sub(Bounds()).
    virtual void Draw(const Painter& p, const theme::Theme& theme) = 0;
    // Both return whether the event was used; an unused event travels to the next layer.
    virtual bool HandleKey(const platform::KeyEvent& k) = 0;
    virtual bool HandleMouse(const platform::MouseEvent& m) = 0;
    // Whether Draw writes every cell of the bounds, so that whatever holds the widget need not
    // paint a background under it first.
    virtual bool Opaque() const { return false; }
};

// A widget that can hold the keyboard focus.
class Focusable : public Widget {
public:
    virtual bool CanFocus() const = 0;
    virtual bool Focused() const = 0;
    virtual void SetFocused(bool focused) = 0;
};

// Bounds and do-nothing event handlers, shared by every concrete widget.
template <class Interface>
struct BoxOf : Interface {
    Rect bounds;

    Rect Bounds() const override { return bounds; }
    void SetBounds(Rect r) override { bounds = r; }
    bool HandleKey(const platform::KeyEvent&) override { return false; }
    bool HandleMouse(const platform::MouseEvent&) override { return false; }

    bool hit(const platform::MouseEvent& m) const { return bounds.Contains(m.X, m.Y); }
};

using Box = BoxOf<Widget>;

struct FocusBox : BoxOf<Focusable> {
    bool focused = false;

    bool CanFocus() const override { return true; }
    bool Focused() const override { return focused; }
    void SetFocused(bool f) override { focused = f; }
};

}  // namespace tavrin::ui
