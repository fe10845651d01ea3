/*
 * Turns one command table into the editor's menus, key shortcuts, status hints, keyboard help and
 * the set of keys withheld from terminal windows. Each function only reads the table and keeps no
 * state, so any of them can be called again after the table changes. ShortcutFor and
 * EditorOwnedKey share KeyChord::Matches as their key test.
 */
#include "app/commands.hpp"

#include <algorithm>
#include <map>

#include "base/utf8.hpp"

namespace tavrin::app {

using platform::Key;
using platform::KeyEvent;

namespace {

bool isFunctionKey(Key k) { return k >= Key::F1 && k <= Key::F12; }

// Clears the lowest set bit each pass, so Shift|Ctrl takes two passes and gives 2.
int popcount(uint8_t mods) {
    int n = 0;
    for (; mods != 0; mods &= static_cast<uint8_t>(mods - 1)) {
        ++n;
    }
    return n;
}

}  // namespace

// Extra held modifiers do not block a match, and runes are case-folded, so a chord on Alt and 'x'
// also takes Alt-Shift-X.
bool KeyChord::Matches(const KeyEvent& k) const {
    if (k.Code != Code || !k.Has(Mods)) {
        return false;
    }
    return Code != Key::Rune || utf8::Fold(k.Rune) == utf8::Fold(Rune);
}

std::vector<ui::Menu> MenusFrom(const std::vector<Command>& table,
                                const std::vector<MenuSpec>& order) {
    std::vector<ui::Menu> menus;
    for (const MenuSpec& spec : order) {
        ui::Menu m{.Label = spec.Label, .OnOpen = spec.OnOpen};
        for (const Command& c : table) {
            if (c.Menu != spec.Label) {
                continue;
            }
            // A menu's first item gets no separator above it, even when that item starts a group.
            if (c.Group && !m.Items.empty()) {
                m.Items.push_back({.Separator = true});
            }
            m.Items.push_back({c.Label, c.KeyText, c.Action, c.Enabled});
        }
        menus.push_back(std::move(m));
    }
    return menus;
}

const Command* ShortcutFor(const std::vector<Command>& table, const KeyEvent& k) {
    const Command* best = nullptr;
    int bestMods = -1;
    for (const Command& c : table) {
        if (!c.Action) {
            continue;
        }
        for (const KeyChord& chord : c.Keys) {
            // Strict greater-than keeps the earliest table entry on ties. For Shift-F7, FindNext's
            // F7 matches first at 0 modifiers, and FindPrevious's Shift-F7 then replaces it at 1.
            if (chord.Matches(k) && popcount(chord.Mods) > bestMods) {
                best = &c;
                bestMods = popcount(chord.Mods);
            }
        }
    }
    return best;
}

std::vector<ui::StatusItem> StatusItemsFrom(const std::vector<Command>& table) {
    std::vector<const Command*> shown;
    for (const Command& c : table) {
        if (!c.StatusLabel.empty()) {
            shown.push_back(&c);
        }
    }
    auto rank = [](const Command* c) {
        // F10 ranks 9 through OpenMenu's OtherKeys. Non-function keys rank 100, behind every
        // function key, and stable_sort keeps them in table order.
        const std::vector<KeyChord>& keys = c->Keys.empty() ? c->OtherKeys : c->Keys;
        if (keys.empty() || !isFunctionKey(keys.front().Code)) {
            return 100;
        }
        return static_cast<int>(keys.front().Code) - static_cast<int>(Key::F1);
    };
    std::stable_sort(shown.begin(), shown.end(),
                     [&](const Command* a, const Command* b) { return rank(a) < rank(b); });
    std::vector<ui::StatusItem> items;
    for (const Command* c : shown) {
        items.push_back({c->KeyText, c->StatusLabel, c->Action});
    }
    return items;
}

std::string KeyboardHelpFrom(const std::vector<Command>& table) {
    std::map<int, std::map<int, std::string>> spots;  // line, column, text
    for (const Command& c : table) {
        if (c.Help.Line >= 0) {
            // A later entry at the same line and column overwrites the earlier one.
            spots[c.Help.Line][c.Help.Column] = c.KeyText + " " + c.Help.Label;
        }
    }
    std::string text;
    int lastLine = spots.empty() ? -1 : spots.rbegin()->first;
    for (int line = 0; line <= lastLine; ++line) {
        if (line > 0) {
            text += '\n';
        }
        std::string row;
        size_t cells = 0;
        for (const auto& [column, item] : spots[line]) {
            size_t at = static_cast<size_t>(column);
            // An item that would overlap the one before it keeps one space from it.
            size_t pad = at > cells ? at - cells : (cells == 0 ? 0 : 1);
            row.append(pad, ' ');
            row += item;
            cells += pad + utf8::RuneCount(item);
        }
        text += row;
    }
    return text;
}

bool EditorOwnedKey(const std::vector<Command>& table, const KeyEvent& k) {
    if (isFunctionKey(k.Code)) {
        return true;
    }
    for (const Command& c : table) {
        for (const auto* keys : {&c.Keys, &c.OtherKeys}) {
            for (const KeyChord& chord : *keys) {
                // Only chords naming Alt count here, so Ctrl shortcuts such as CtrlW pass through,
                // and so do Alt letters the table lacks, such as Alt-f.
                if ((chord.Mods & platform::ModAlt) != 0 && chord.Matches(k)) {
                    return true;
                }
            }
        }
    }
    return false;
}

}  // namespace tavrin::app
