#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <variant>

// Input events of the terminal cell screen.
namespace tavrin::platform {

enum class Key : uint8_t {
    Rune,  // a typed character, in KeyEvent::Rune
    Enter,
    Tab,
    Backtab,
    Esc,
    Backspace,
    Delete,
    Insert,
    Up,
    Down,
    Left,
    Right,
    Home,
    End,
    PgUp,
    PgDn,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    // Control letters that have no key of their own. Ctrl-H, Ctrl-I and Ctrl-M arrive as
    // Backspace, Tab and Enter, because a terminal sends the same byte for them.
    CtrlA,
    CtrlB,
    CtrlC,
    CtrlD,
    CtrlE,
    CtrlF,
    CtrlG,
    CtrlH,
    CtrlI,
    CtrlJ,
    CtrlK,
    CtrlL,
    CtrlM,
    CtrlN,
    CtrlO,
    CtrlP,
    CtrlQ,
    CtrlR,
    CtrlS,
    CtrlT,
    CtrlU,
    CtrlV,
    CtrlW,
    CtrlX,
    CtrlY,
    CtrlZ,
    CtrlSpace,
};

// The control-letter key for 'a'..'z' (either case).
constexpr Key CtrlKey(char letter) {
    char l = (letter >= 'A' && letter <= 'Z') ? static_cast<char>(letter - 'A' + 'a') : letter;
    return static_cast<Key>(static_cast<int>(Key::CtrlA) + (l - 'a'));
}

enum Mod : uint8_t {
    ModNone = 0,
    ModShift = 1 << 0,
    ModCtrl = 1 << 1,
    ModAlt = 1 << 2,
};

struct KeyEvent {
    Key Code = Key::Rune;
    char32_t Rune = 0;  // for Key::Rune
    uint8_t Mods = ModNone;

    bool Has(uint8_t mod) const { return (Mods & mod) == mod; }
    bool operator==(const KeyEvent&) const = default;
};

enum Button : uint8_t {
    ButtonNone = 0,  // a release, or motion without a button
    Button1 = 1 << 0,
    Button2 = 1 << 1,
    Button3 = 1 << 2,
    WheelUp = 1 << 3,
    WheelDown = 1 << 4,
    WheelLeft = 1 << 5,
    WheelRight = 1 << 6,
};

// A mouse report: the cell and the buttons held. The primary button alone is a press (and what a
// drag reports); no button is a release or plain motion.
struct MouseEvent {
    int X = 0;
    int Y = 0;
    uint8_t Buttons = ButtonNone;
    uint8_t Mods = ModNone;
    bool operator==(const MouseEvent&) const = default;
};

// Start or end of a bracketed paste; the pasted text arrives as key events in between.
struct PasteEvent {
    bool Start = true;
    bool operator==(const PasteEvent&) const = default;
};

struct ResizeEvent {
    int W = 0;
    int H = 0;
    bool operator==(const ResizeEvent&) const = default;
};

// Posted by any thread to wake the UI loop; carries nothing but the time it was posted.
struct InterruptEvent {
    std::chrono::steady_clock::time_point When;
    bool operator==(const InterruptEvent&) const = default;
};

// The session is ending: a hang-up or termination signal arrived (Signal: SIGHUP or SIGTERM), or
// the terminal went away (Signal 0). The program has this turn to keep its user's work before it
// exits; see Screen::DeliverEndSignals.
struct EndEvent {
    int Signal = 0;
    bool operator==(const EndEvent&) const = default;
};

using Event = std::variant<KeyEvent, MouseEvent, PasteEvent, ResizeEvent, InterruptEvent, EndEvent>;

// A readable name of a key event ("Ctrl+Shift+Left", "Alt+x", "F10"), for tests and debugging.
std::string KeyName(const KeyEvent& k);

}  // namespace tavrin::platform
