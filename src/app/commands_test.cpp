/*
 * Checks the surfaces built from the application's real command table. A full App on an 80 by 25
 * simulated screen supplies the table, and each test compares the generated menus, status hints,
 * keyboard-help text, shortcut choices and terminal-window key split against literal expectations.
 * Changing an entry's label, group flag, key or help spot changes one of these literals.
 */
#include "app/commands.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/app.hpp"
#include "testkit/sim_screen.hpp"

namespace tavrin::app {
namespace {

using platform::Key;
using platform::KeyEvent;
using platform::ModAlt;
using platform::ModCtrl;
using platform::ModShift;

// The application's own table, which is what every test here is about.
struct Table {
    testkit::SimScreen screen{80, 25};
    // Each test builds its own App, so enabled states reflect a fresh app with no window open.
    App app{screen, "tavrin-classic", profile::Profile{}};
    const std::vector<Command>& commands() { return app.Commands(); }
};

// Each menu as "label [shortcut]" lines, "-" for separators.
std::vector<std::string> items(const ui::Menu& m) {
    std::vector<std::string> out;
    for (const ui::MenuItem& it : m.Items) {
        // Separators print as "-", so a group boundary shows in the compared list exactly where
        // MenusFrom inserted one.
        out.push_back(it.Separator ? "-"
                                   : it.Label + (it.Shortcut.empty() ? "" : " " + it.Shortcut));
    }
    return out;
}

TEST(CommandTable, BuildsTheMenus) {
    Table t;
    const std::vector<ui::Menu>& menus = t.app.Menu().Menus();
    std::vector<std::string> titles;
    for (const ui::Menu& m : menus) {
        titles.push_back(m.Label);
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"~F~ile", "~E~dit", "~S~earch", "~O~ptions",
                                                "~W~indow", "S~n~ippets", "~H~elp"}));
    using L = std::vector<std::string>;
    // Close and Exit are both Group entries, so each gets a separator above it; Save as has no
    // KeyText and so no shortcut suffix.
    EXPECT_EQ(items(menus[0]), (L{"~N~ew F4", "~O~pen… F3", "~S~ave F2", "Save ~a~s…", "-",
                                  "~C~lose Ctrl-W", "-", "E~x~it Alt-X"}));
    EXPECT_EQ(items(menus[1]), (L{"~U~ndo Ctrl-Z", "~R~edo Ctrl-R", "-", "~I~nsert line Ctrl-N",
                                  "~D~elete line Ctrl-Y", "-", "Cu~t~ Shift-Del", "~C~opy Ctrl-Ins",
                                  "~P~aste Shift-Ins", "-", "Select ~a~ll Ctrl-A"}));
    EXPECT_EQ(items(menus[2]), (L{"~F~ind… Ctrl-F", "Find ~n~ext F7", "Find ~p~revious Shift-F7",
                                  "-", "~G~o to line… Ctrl-G"}));
    EXPECT_EQ(items(menus[3]), (L{"~T~heme…", "~L~ine numbers", "-", "~C~reate project settings",
                                  "~P~roject settings…"}));
    EXPECT_EQ(items(menus[4]), (L{"~N~ext F6", "-", "~P~roject tree F9", "-", "~T~ile", "~C~ascade",
                                  "~M~aximise", "-", "~L~ist… Alt-0"}));
    // menus[5] is the snippets menu, filled only when it opens, so its items are not compared.
    EXPECT_EQ(items(menus[6]), (L{"~K~eyboard", "~A~bout"}));
    // Items that need a window are off without one.
    EXPECT_FALSE(menus[0].Items[2].enabled());
    // New has no Enabled predicate, so it stays on with no window open, while Save above it is
    // off.
    EXPECT_TRUE(menus[0].Items[0].enabled());
}

TEST(CommandTable, BuildsTheStatusHintsAndTheKeyboardHelp) {
    Table t;
    std::vector<std::string> hints;
    for (const ui::StatusItem& it : t.app.Status().Items()) {
        hints.push_back(it.Key + " " + it.Label);
    }
    // F2 comes before F3 although Open precedes Save in the table, because hints sort by
    // function-key number; Alt-X, not a function key, comes last.
    EXPECT_EQ(hints, (std::vector<std::string>{"F2 Save", "F3 Open", "F6 Window", "F7 Next",
                                               "F10 Menu", "Alt-X Exit"}));
    // F12 Go to definition is listed here although its entry has no Action and ShortcutFor ignores
    // it.
    EXPECT_EQ(KeyboardHelpFrom(t.commands()),
              "F2 Save     F3 Open     F4 New\n"
              "F6 Next window          F7 Find next\n"
              "F10 Menu    F12 Go to definition\n"
              "Ctrl-F Find     Ctrl-G Go to line\n"
              "Ctrl-Space Completion\n"
              "Alt-1…9 Window          Alt-X Exit");
}

TEST(CommandTable, ShortcutsPreferTheChordNamingMoreModifiers) {
    Table t;
    struct Case {
        KeyEvent key;
        const char* command;  // null: no shortcut
    };
    // Shift-Ctrl-F7 still picks FindPrevious, the chord naming more modifiers. Ctrl-F2 picks
    // SaveFile because unnamed modifiers are ignored. Plain 'x' lacks Alt and matches nothing.
    const Case cases[] = {
        {{Key::F7}, "FindNext"},
        {{Key::F7, 0, ModShift}, "FindPrevious"},
        {{Key::F7, 0, uint8_t{ModShift | ModCtrl}}, "FindPrevious"},
        {{Key::F2, 0, ModCtrl}, "SaveFile"},  // modifiers not named are not examined
        {{Key::Rune, 'x', ModAlt}, "Quit"},
        {{Key::Rune, 'X', uint8_t{ModAlt | ModShift}}, "Quit"},
        {{Key::Rune, '0', ModAlt}, "ListWindows"},
        {{Key::CtrlW}, "CloseFile"},
        {{Key::Rune, 'x'}, nullptr},
        {{Key::F10}, nullptr},    // the menu bar's
        {{Key::F12}, nullptr},    // described, not yet a command
        {{Key::CtrlZ}, nullptr},  // the editor view's
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::KeyName(c.key));
        const Command* got = ShortcutFor(t.commands(), c.key);
        if (c.command == nullptr) {
            // The streamed name is evaluated only when the expectation fails, which is when got is
            // not null.
            EXPECT_EQ(got, nullptr) << got->Name;
        } else {
            ASSERT_NE(got, nullptr);
            EXPECT_EQ(got->Name, c.command);
        }
    }
}

TEST(CommandTable, TerminalWindowsGetEverythingButFunctionKeysAndAltChords) {
    Table t;
    // Function keys with any modifier, and the Alt chords the table names, including each window
    // number from FocusWindowNumber's OtherKeys; Alt-X is kept because Matches folds case.
    const KeyEvent kept[] = {
        {Key::F1},
        {Key::F2, 0, ModShift},
        {Key::F5},
        {Key::F10},
        {Key::F11, 0, ModCtrl},
        {Key::F12},
        {Key::Rune, 'x', ModAlt},
        {Key::Rune, 'X', ModAlt},
        {Key::Rune, '0', ModAlt},
        {Key::Rune, '3', ModAlt},
        {Key::Rune, '9', ModAlt},
    };
    for (const KeyEvent& k : kept) {
        EXPECT_TRUE(t.app.editorOwnedKey(k)) << platform::KeyName(k);
    }
    // Ctrl shortcuts go to the terminal even where the table runs them, and Alt-f passes because
    // no table chord names it.
    const KeyEvent passed[] = {
        {Key::CtrlW}, {Key::CtrlF}, {Key::CtrlT}, {Key::CtrlG},     {Key::Rune, 'f', ModAlt},
        {Key::Tab},   {Key::Esc},   {Key::Up},    {Key::Rune, 'x'}, {Key::Rune, '3'},
    };
    for (const KeyEvent& k : passed) {
        EXPECT_FALSE(t.app.editorOwnedKey(k)) << platform::KeyName(k);
    }
}

}  // namespace
}  // namespace tavrin::app
