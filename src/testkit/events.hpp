#pragma once

#include <cstdint>

#include "platform/event.hpp"

// Events as the screen delivers them, for tests that hand them to widgets directly.
namespace tavrin::testkit {

inline platform::KeyEvent key(platform::Key k, uint8_t mods = platform::ModNone) {
    return {k, 0, mods};
}
inline platform::KeyEvent rune(char32_t r, uint8_t mods = platform::ModNone) {
    return {platform::Key::Rune, r, mods};
}
inline platform::MouseEvent press(int x, int y) { return {x, y, platform::Button1, 0}; }
inline platform::MouseEvent release(int x, int y) { return {x, y, platform::ButtonNone, 0}; }

}  // namespace tavrin::testkit
