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

// Follows the primary button across a stream of reports. The application's event routing owns
// the one tracker that sees every report and hands each layer the action with the event, so a
// release that another layer took cannot leave a layer believing the button is still down. A
// layer driven on its own (a test, a demo without routing) follows the button itself.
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
