/*
 * Gives key events a readable name for tests and debugging. KeyName writes the held modifiers in a
 * fixed Ctrl, Alt, Shift order, then the key: a typed character as UTF-8, function keys by number,
 * control letters as "Ctrl+" and a capital letter, and the other keys from namedKey's table.
 */
#include "platform/event.hpp"

#include "base/utf8.hpp"

namespace tavrin::platform {

namespace {

// nullptr for Rune, the function keys and the control letters, which KeyName handles before it
// asks. Any other key missing here leaves only the modifier prefixes.
const char* namedKey(Key k) {
    switch (k) {
        case Key::Enter: return "Enter";
        case Key::Tab: return "Tab";
        case Key::Backtab: return "Backtab";
        case Key::Esc: return "Esc";
        case Key::Backspace: return "Backspace";
        case Key::Delete: return "Delete";
        case Key::Insert: return "Insert";
        case Key::Up: return "Up";
        case Key::Down: return "Down";
        case Key::Left: return "Left";
        case Key::Right: return "Right";
        case Key::Home: return "Home";
        case Key::End: return "End";
        case Key::PgUp: return "PgUp";
        case Key::PgDn: return "PgDn";
        case Key::CtrlSpace: return "Ctrl+Space";
        default: return nullptr;
    }
}

}  // namespace

std::string KeyName(const KeyEvent& k) {
    std::string s;
    if (k.Has(ModCtrl)) {
        s += "Ctrl+";
    }
    if (k.Has(ModAlt)) {
        s += "Alt+";
    }
    if (k.Has(ModShift)) {
        s += "Shift+";
    }
    if (k.Code == Key::Rune) {
        utf8::AppendRune(s, k.Rune);
    } else if (k.Code >= Key::F1 && k.Code <= Key::F12) {
        // Appended in two steps: g++ 12 at -O3 warns falsely (-Wrestrict) on "F" + to_string.
        s += 'F';
        // Relies on F1..F12 being consecutive in Key: Key::F10 gives 9 + 1 = 10.
        s += std::to_string(static_cast<int>(k.Code) - static_cast<int>(Key::F1) + 1);
    } else if (k.Code >= Key::CtrlA && k.Code <= Key::CtrlZ) {
        s += "Ctrl+";
        // Relies on CtrlA..CtrlZ being consecutive: CtrlK is 10 past CtrlA, so 'A' + 10 = 'K'.
        s.push_back(
            static_cast<char>('A' + static_cast<int>(k.Code) - static_cast<int>(Key::CtrlA)));
    } else if (const char* n = namedKey(k.Code)) {
        s += n;
    }
    return s;
}

}  // namespace tavrin::platform
