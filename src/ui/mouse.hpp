#pragma once

#include "platform/event.hpp"

namespace tavrin::ui {

// What a mouse report means for the primary button. A terminal reports a drag exactly like a
// press (the button is down) and plain motion exactly like a release (no button), so only the
// reports before it tell them apart.
enum class MouseAction { Press, Drag, Release, Move, Other };

// The primary button alone is a press; no button at all is a release.
inline bool isPress(const platform::MouseEvent& m) { return m.Buttons == platform::Button1; }
inline bool isRelease(const platform::MouseEvent& m) { return m.Buttons == platform::ButtonNone; }

// Follows the primary button across the reports one receiver sees. A receiver that misses a
// release (another layer took it) sees its next press as a drag once, then recovers.
class PressTracker {
public:
    MouseAction Next(const platform::MouseEvent& m) {
        if (isPress(m)) {
            bool was = held_;
            held_ = true;
            return was ? MouseAction::Drag : MouseAction::Press;
        }
        if (isRelease(m)) {
            bool was = held_;
            held_ = false;
            return was ? MouseAction::Release : MouseAction::Move;
        }
        return MouseAction::Other;
    }
    bool Held() const { return held_; }

private:
    bool held_ = false;
};

}  // namespace tavrin::ui
