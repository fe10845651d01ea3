#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/event.hpp"
#include "ui/menu_bar.hpp"
#include "ui/status_bar.hpp"

namespace tavrin::app {

// A key that runs a command: the key code, the character for Key::Rune (a letter matches in
// either case), and the modifiers that must be held. Modifiers it does not name are not
// examined, so F7 also matches Shift-F7 unless a command claims Shift-F7 itself.
struct KeyChord {
    platform::Key Code = platform::Key::Rune;
    char32_t Rune = 0;
    uint8_t Mods = platform::ModNone;

    bool Matches(const platform::KeyEvent& k) const;
    bool operator==(const KeyChord&) const = default;
};

// Where a command sits in the keyboard help: its words after the key, the help's line and the
// cell column it starts at. A negative line keeps it out of the help.
struct HelpSpot {
    std::string Label{};
    int Line = -1;
    int Column = 0;
};

// One command of the editor, and every place a user meets it: its menu item, its key, its
// status-line hint and its line in the keyboard help. A command added to the table appears in
// all of them at once.
struct Command {
    std::string Name{};     // the App method that runs it ("SaveFile")
    std::string Menu{};     // label of the menu it sits in ("~F~ile"); empty for none
    std::string Label{};    // its item's label, with the "~" hot letter
    bool Group = false;     // a separator goes above it in its menu
    std::string KeyText{};  // its key as shown in menus, the status line and the help
    // Keys the application's shortcut layer runs it for. Empty when the key belongs to another
    // layer (the editor view takes Ctrl-Z, the menu bar F10): the key is then only shown.
    std::vector<KeyChord> Keys{};
    // Keys another layer of the application handles for it, listed so that the set of keys kept
    // from terminal windows knows them (the window numbers, F10).
    std::vector<KeyChord> OtherKeys{};
    std::string StatusLabel{};  // its status-line hint after KeyText; empty for none
    HelpSpot Help{};
    std::function<void()> Action{};   // empty while only its key is described
    std::function<bool()> Enabled{};  // empty means always enabled
};

// A menu of the bar in its place: its items come from the table, or, for an empty table part,
// from OnOpen each time it opens.
struct MenuSpec {
    std::string Label;
    std::function<void()> OnOpen{};
};

// The bar's menus in the order given, each with the table's commands for it in table order.
std::vector<ui::Menu> MenusFrom(const std::vector<Command>& table,
                                const std::vector<MenuSpec>& order);

// The command whose Keys match `k`; when several do, the one naming the most modifiers. Null
// when none does.
const Command* ShortcutFor(const std::vector<Command>& table, const platform::KeyEvent& k);

// The status-line hints: commands with a status label, function keys first by number, then the
// others in table order.
std::vector<ui::StatusItem> StatusItemsFrom(const std::vector<Command>& table);

// The keyboard help's text: each command's key and help label at its spot, lines joined by line
// feeds.
std::string KeyboardHelpFrom(const std::vector<Command>& table);

// Whether the editor keeps `k` for itself even when a terminal window is active: every function
// key, with any modifiers, and every Alt chord of the table. Ctrl chords go to the terminal, where
// the shell needs them, even those that are shortcuts elsewhere.
bool EditorOwnedKey(const std::vector<Command>& table, const platform::KeyEvent& k);

}  // namespace tavrin::app
