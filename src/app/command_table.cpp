// The editor's commands, once each: the menus, the shortcut layer, the status-line hints and the
// keyboard help are all built from this table.
#include "app/app.hpp"

namespace tavrin::app {

using platform::Key;
using platform::ModAlt;
using platform::ModShift;

namespace {

// Menu titles, with "~" around the hot letter. MenusFrom groups commands by comparing each entry's
// Menu string to a MenuSpec label, so buildMenus must pass these same constants; a title spelled
// differently in either place would leave its menu empty.
constexpr std::string_view fileMenu = "~F~ile";
constexpr std::string_view editMenu = "~E~dit";
constexpr std::string_view searchMenu = "~S~earch";
constexpr std::string_view optionsMenu = "~O~ptions";
constexpr std::string_view windowMenu = "~W~indow";
constexpr std::string_view helpMenu = "~H~elp";

// Builds an Alt chord on a character key. KeyChord::Matches folds case, so alt('x') also answers
// Alt-X, with or without Shift held.
KeyChord alt(char32_t r) { return KeyChord{Key::Rune, r, ModAlt}; }

}  // namespace

// Builds the one list held in commands_ that MenusFrom, ShortcutFor, StatusItemsFrom,
// KeyboardHelpFrom and EditorOwnedKey all read. Entries with empty Keys are only displayed, so
// Undo's Ctrl-Z never reaches ShortcutFor. FindPrevious lists Shift-F7, so ShortcutFor, which
// prefers the chord naming more modifiers, picks it over FindNext's plain F7 when Shift is held.
// The last two entries have no Action, so ShortcutFor skips them and they appear only in the
// keyboard help.
std::vector<Command> App::commandTable() {
    // Enabled predicate shared by every command that acts on an open window; each such menu item
    // is disabled while hasWindow() is false.
    auto window = [this] { return hasWindow(); };
    // Turns a member-function pointer into a void() closure. Both captures hold the raw this, so
    // these actions, like the Enabled lambdas, must not run after this App is destroyed.
    auto run = [this](void (App::*method)()) { return [this, method] { (this->*method)(); }; };
    // Alt-1 to Alt-9, in digit order. They go into FocusWindowNumber's OtherKeys, not its Keys, so
    // ShortcutFor never runs them, but EditorOwnedKey still keeps them away from terminal windows.
    std::vector<KeyChord> windowNumbers;
    for (char32_t d = '1'; d <= '9'; ++d) {
        windowNumbers.push_back(alt(d));
    }
    // Entries of one menu stay together, in the menu's order. Help spots are line and column of
    // the keyboard help.
    // clang-format off
    return {
        {.Name = "NewFile", .Menu = std::string(fileMenu), .Label = "~N~ew", .KeyText = "F4",
         .Keys = {{Key::F4}}, .Help = {"New", 0, 24}, .Action = run(&App::NewFile)},
        {.Name = "OpenFile", .Menu = std::string(fileMenu), .Label = "~O~pen…", .KeyText = "F3",
         .Keys = {{Key::F3}}, .StatusLabel = "Open", .Help = {"Open", 0, 12},
         .Action = run(&App::OpenFile)},
        {.Name = "SaveFile", .Menu = std::string(fileMenu), .Label = "~S~ave", .KeyText = "F2",
         .Keys = {{Key::F2}}, .StatusLabel = "Save", .Help = {"Save", 0, 0},
         .Action = run(&App::SaveFile), .Enabled = window},
        {.Name = "SaveFileAs", .Menu = std::string(fileMenu), .Label = "Save ~a~s…",
         .Action = run(&App::SaveFileAs), .Enabled = window},
        {.Name = "CloseFile", .Menu = std::string(fileMenu), .Label = "~C~lose", .Group = true,
         .KeyText = "Ctrl-W", .Keys = {{Key::CtrlW}}, .Action = run(&App::CloseFile),
         .Enabled = window},
        {.Name = "Quit", .Menu = std::string(fileMenu), .Label = "E~x~it", .Group = true,
         .KeyText = "Alt-X", .Keys = {alt('x')}, .StatusLabel = "Exit", .Help = {"Exit", 5, 24},
         .Action = run(&App::Quit)},

        // The editor view handles these keys itself; the table only shows them.
        {.Name = "Undo", .Menu = std::string(editMenu), .Label = "~U~ndo", .KeyText = "Ctrl-Z",
         .Action = run(&App::Undo), .Enabled = window},
        {.Name = "Redo", .Menu = std::string(editMenu), .Label = "~R~edo", .KeyText = "Ctrl-R",
         .Action = run(&App::Redo), .Enabled = window},
        {.Name = "InsertLine", .Menu = std::string(editMenu), .Label = "~I~nsert line",
         .Group = true, .KeyText = "Ctrl-N", .Action = run(&App::InsertLine), .Enabled = window},
        {.Name = "DeleteLine", .Menu = std::string(editMenu), .Label = "~D~elete line",
         .KeyText = "Ctrl-Y", .Action = run(&App::DeleteLine), .Enabled = window},
        {.Name = "Cut", .Menu = std::string(editMenu), .Label = "Cu~t~", .Group = true,
         .KeyText = "Shift-Del", .Action = run(&App::Cut), .Enabled = window},
        {.Name = "Copy", .Menu = std::string(editMenu), .Label = "~C~opy", .KeyText = "Ctrl-Ins",
         .Action = run(&App::Copy), .Enabled = window},
        {.Name = "Paste", .Menu = std::string(editMenu), .Label = "~P~aste",
         .KeyText = "Shift-Ins", .Action = run(&App::Paste), .Enabled = window},
        {.Name = "SelectAll", .Menu = std::string(editMenu), .Label = "Select ~a~ll",
         .Group = true, .KeyText = "Ctrl-A", .Action = run(&App::SelectAll), .Enabled = window},

        {.Name = "Find", .Menu = std::string(searchMenu), .Label = "~F~ind…", .KeyText = "Ctrl-F",
         .Keys = {{Key::CtrlF}}, .Help = {"Find", 3, 0}, .Action = run(&App::Find),
         .Enabled = window},
        {.Name = "FindNext", .Menu = std::string(searchMenu), .Label = "Find ~n~ext",
         .KeyText = "F7", .Keys = {{Key::F7}}, .StatusLabel = "Next",
         .Help = {"Find next", 1, 24}, .Action = run(&App::FindNext), .Enabled = window},
        {.Name = "FindPrevious", .Menu = std::string(searchMenu), .Label = "Find ~p~revious",
         .KeyText = "Shift-F7", .Keys = {{Key::F7, 0, ModShift}},
         .Action = run(&App::FindPrevious), .Enabled = window},
        {.Name = "GoToLine", .Menu = std::string(searchMenu), .Label = "~G~o to line…",
         .Group = true, .KeyText = "Ctrl-G", .Keys = {{Key::CtrlG}},
         .Help = {"Go to line", 3, 16}, .Action = run(&App::GoToLine), .Enabled = window},

        {.Name = "ChooseTheme", .Menu = std::string(optionsMenu), .Label = "~T~heme…",
         .Action = run(&App::ChooseTheme)},
        {.Name = "ToggleLineNumbers", .Menu = std::string(optionsMenu),
         .Label = "~L~ine numbers", .Action = run(&App::ToggleLineNumbers), .Enabled = window},
        {.Name = "CreateProjectSettings", .Menu = std::string(optionsMenu),
         .Label = "~C~reate project settings", .Group = true,
         .Action = run(&App::CreateProjectSettings),
         .Enabled = [this] { return !HasProjectSettings(); }},
        {.Name = "OpenProjectSettings", .Menu = std::string(optionsMenu),
         .Label = "~P~roject settings…", .Action = run(&App::OpenProjectSettings),
         .Enabled = [this] { return HasProjectSettings(); }},

        {.Name = "NextWindow", .Menu = std::string(windowMenu), .Label = "~N~ext", .KeyText = "F6",
         .Keys = {{Key::F6}}, .StatusLabel = "Window", .Help = {"Next window", 1, 0},
         .Action = run(&App::NextWindow), .Enabled = window},
        {.Name = "ProjectTree", .Menu = std::string(windowMenu), .Label = "~P~roject tree",
         .Group = true, .KeyText = "F9", .Keys = {{Key::F9}}, .Action = run(&App::ProjectTree)},
        {.Name = "TileWindows", .Menu = std::string(windowMenu), .Label = "~T~ile", .Group = true,
         .Action = run(&App::TileWindows), .Enabled = window},
        {.Name = "CascadeWindows", .Menu = std::string(windowMenu), .Label = "~C~ascade",
         .Action = run(&App::CascadeWindows), .Enabled = window},
        {.Name = "MaximizeWindow", .Menu = std::string(windowMenu), .Label = "~M~aximise",
         .Action = run(&App::MaximizeWindow), .Enabled = window},
        {.Name = "ListWindows", .Menu = std::string(windowMenu), .Label = "~L~ist…",
         .Group = true, .KeyText = "Alt-0", .Keys = {alt('0')}, .Action = run(&App::ListWindows),
         .Enabled = window},
        // Alt-1 to Alt-9 focus the window of that number (handleWindowNumber), when there is one.
        {.Name = "FocusWindowNumber", .KeyText = "Alt-1…9", .OtherKeys = windowNumbers,
         .Help = {"Window", 5, 0}},

        {.Name = "ShowKeyboardHelp", .Menu = std::string(helpMenu), .Label = "~K~eyboard",
         .Keys = {{Key::F1}}, .Action = run(&App::ShowKeyboardHelp)},
        {.Name = "ShowAbout", .Menu = std::string(helpMenu), .Label = "~A~bout",
         .Action = run(&App::ShowAbout)},

        // The menu bar takes F10 itself; the hint on the status line opens the first menu.
        {.Name = "OpenMenu", .KeyText = "F10", .OtherKeys = {{Key::F10}}, .StatusLabel = "Menu",
         .Help = {"Menu", 2, 0}, .Action = [this] { menu_->OpenMenu(0); }},
        // Keys the help has always described whose commands come with the language service:
        // their entries get an action, and a menu, when it does.
        {.Name = "GoToDefinition", .KeyText = "F12", .Help = {"Go to definition", 2, 12}},
        {.Name = "RequestCompletion", .KeyText = "Ctrl-Space", .Help = {"Completion", 4, 0}},
    };
    // clang-format on
}

// The bar's order follows this list, not the table. The snippets menu has no table entries, so its
// items come only from refreshSnippetsMenu, run each time it opens. Every other menu is filled
// here from commands_.
std::vector<ui::Menu> App::buildMenus() {
    return MenusFrom(commands_,
                     {
                         {std::string(fileMenu)},
                         {std::string(editMenu)},
                         {std::string(searchMenu)},
                         {std::string(optionsMenu)},
                         {std::string(windowMenu)},
                         {std::string(snippetsMenuLabel), [this] { refreshSnippetsMenu(); }},
                         {std::string(helpMenu)},
                     });
}

// The help text is rebuilt from commands_ on each call and laid out by each entry's Help line and
// column, so it lists whatever the table holds at that moment.
void App::ShowKeyboardHelp() { ShowMessage("Keyboard", KeyboardHelpFrom(commands_)); }

}  // namespace tavrin::app
