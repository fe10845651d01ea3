#include "ui/menu_bar.hpp"

#include <gtest/gtest.h>

#include "testkit/events.hpp"
#include "ui/test_theme.hpp"

namespace tavrin::ui {
namespace {

using platform::Key;
using platform::KeyEvent;
using platform::MouseEvent;
using testhelp::Canvas;
using testkit::key;
using testkit::Lines;
using testkit::press;
using testkit::release;
using testkit::rune;

// File, Edit and Window menus on a bar 40 wide. Every action appends its name to `ran`, and
// records whether the bar was still open when it ran.
struct Fixture {
    std::vector<std::string> ran;
    bool openDuringAction = false;
    int fileOpened = 0;
    std::unique_ptr<MenuBar> bar;

    std::function<void()> act(std::string name) {
        return [this, name] {
            ran.push_back(name);
            openDuringAction = openDuringAction || bar->Open();
        };
    }

    Fixture() {
        std::vector<Menu> menus = {
            {"~F~ile",
             {
                 {"~N~ew", "Ctrl-N", act("new")},
                 {"~O~pen...", "F3", act("open")},
                 {.Separator = true},
                 {.Label = "~R~ecent",
                  .Items = {{"~a~.go", "", act("a.go")}, {"~b~.go", "", act("b.go")}}},
                 {"~S~ave", "Ctrl-S", act("save"), [] { return false; }},
                 {"E~x~it", "Alt-X", act("exit")},
             },
             [this] { ++fileOpened; }},
            {"~E~dit",
             {
                 {.Separator = true},
                 {"~U~ndo", "", act("undo")},
                 {"~R~edo", "", act("redo")},
                 {.Label = "~C~opy"},  // nothing to do: not usable
             }},
            {"~W~indow", {{"~T~ile", "", act("tile")}, {"~F~ull screen", "", act("full")}}},
        };
        bar = NewMenuBar(std::move(menus));
        bar->SetBounds({0, 0, 40, 1});
    }
    bool key(const KeyEvent& k) { return bar->HandleKey(k); }
    bool mouse(const MouseEvent& m) { return bar->HandleMouse(m); }
};

TEST(MenuBar, DrawsTitlesDropdownAndSubmenu) {
    Canvas c(30, 10);
    Painter p = c.Painter();
    p.Fill({0, 1, 30, 9}, U'░', c.theme.Style("desktop"));
    Fixture f;
    f.bar->SetBounds({0, 0, 30, 1});
    f.bar->Draw(p, c.theme);
    EXPECT_EQ(c.Chars(0, 0, 30, 1), " File  Edit  Window           ");
    EXPECT_EQ(c.Styles(0, 0, 30, 1), "eheeeeeheeeeeheeeeeemmmmmmmmmm");

    f.key(key(Key::F10));
    f.key(key(Key::Down));
    f.key(key(Key::Down));
    f.key(key(Key::Right));  // opens Recent
    p.Fill({0, 1, 30, 9}, U'░', c.theme.Style("desktop"));
    f.bar->Draw(p, c.theme);
    EXPECT_EQ(c.Chars(), Lines({
                             " File  Edit  Window           ",
                             "┌───────────────┐░░░░░░░░░░░░░",
                             "│ New    Ctrl-N │░░░░░░░░░░░░░",
                             "│ Open...    F3 │░░░░░░░░░░░░░",
                             "├───────────────┤┌──────┐░░░░░",
                             "│ Recent      ▶ ││ a.go │░░░░░",
                             "│ Save   Ctrl-S ││ b.go │░░░░░",
                             "│ Exit    Alt-X │└──────┘░░░░░",
                             "└───────────────┘░░░░░░░░░░░░░",
                             "░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░",
                         }));
    EXPECT_EQ(c.Styles(), Lines({
                              "MMMMMMeheeeeeheeeeeemmmmmmmmmm",
                              "eeeeeeeeeeeeeeeeeDDDDDDDDDDDDD",
                              "eeheeeeeeeeeeeeeessDDDDDDDDDDD",
                              "eeheeeeeeeeeeeeeessDDDDDDDDDDD",
                              "eeeeeeeeeeeeeeeeeeeeeeeeeDDDDD",
                              "eMMMMMMMMMMMMMMMeeMMMMMMessDDD",
                              "edddddddddddddddeeeheeeeessDDD",
                              "eeeheeeeeeeeeeeeeeeeeeeeessDDD",
                              "eeeeeeeeeeeeeeeeessssssssssDDD",
                              "DDsssssssssssssssssDDDDDDDDDDD",
                          }));
}

TEST(MenuBar, KeyboardOpensMovesAndChooses) {
    Fixture f;
    EXPECT_FALSE(f.key(rune(U'f')));  // closed: plain runes are not the bar's
    EXPECT_FALSE(f.key(rune(U'q', platform::ModAlt)));
    EXPECT_FALSE(f.key(key(Key::Down)));
    EXPECT_TRUE(f.key(key(Key::F10)));
    EXPECT_EQ(f.bar->OpenIndex(), 0);
    EXPECT_EQ(f.fileOpened, 1);
    EXPECT_EQ(f.bar->Highlight(), 0);

    // Down skips the separator and the disabled Save, and wraps; Up wraps back.
    std::vector<int> seen;
    for (int i = 0; i < 5; ++i) {
        f.key(key(Key::Down));
        seen.push_back(f.bar->Highlight());
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 3, 5, 0, 1}));
    f.key(key(Key::Up));
    f.key(key(Key::Up));
    EXPECT_EQ(f.bar->Highlight(), 5);

    EXPECT_TRUE(f.key(key(Key::Left)));  // wraps to the last menu
    EXPECT_EQ(f.bar->OpenIndex(), 2);
    EXPECT_TRUE(f.key(key(Key::Right)));  // Tile has no submenu: next menu, wrapping
    EXPECT_EQ(f.bar->OpenIndex(), 0);
    EXPECT_EQ(f.fileOpened, 2);
    EXPECT_FALSE(f.key(key(Key::F5)));

    EXPECT_TRUE(f.key(key(Key::Enter)));
    EXPECT_EQ(f.ran, (std::vector<std::string>{"new"}));
    EXPECT_FALSE(f.bar->Open());
    EXPECT_FALSE(f.openDuringAction);
}

TEST(MenuBar, HotLetters) {
    Fixture f;
    EXPECT_TRUE(f.key(rune(U'W', platform::ModAlt)));
    EXPECT_EQ(f.bar->OpenIndex(), 2);
    // Open, Alt-F is the rune f: it chooses Full screen, not the File menu.
    EXPECT_TRUE(f.key(rune(U'F', platform::ModAlt)));
    EXPECT_EQ(f.ran, (std::vector<std::string>{"full"}));
    EXPECT_FALSE(f.bar->Open());

    EXPECT_TRUE(f.key(rune(U'f', platform::ModAlt)));
    EXPECT_EQ(f.bar->OpenIndex(), 0);
    EXPECT_TRUE(f.key(rune(U'q')));  // no such item: used, nothing happens
    EXPECT_TRUE(f.key(rune(U's')));  // Save is disabled
    EXPECT_TRUE(f.bar->Open());
    EXPECT_EQ(f.ran.size(), 1u);
    EXPECT_TRUE(f.key(rune(U'r')));  // Recent opens its submenu
    EXPECT_EQ(f.bar->OpenItem(), 3);
    EXPECT_TRUE(f.key(rune(U'b')));
    EXPECT_EQ(f.ran, (std::vector<std::string>{"full", "b.go"}));
    EXPECT_FALSE(f.bar->Open());
    EXPECT_FALSE(f.openDuringAction);
}

TEST(MenuBar, FirstItemASeparator) {
    Fixture f;
    f.key(rune(U'e', platform::ModAlt));
    EXPECT_EQ(f.bar->Highlight(), 1);
    f.key(key(Key::Up));
    EXPECT_EQ(f.bar->Highlight(), 2);  // Copy has nothing to do: Redo is the last usable
    f.key(key(Key::Down));
    EXPECT_EQ(f.bar->Highlight(), 1);

    // A menu with nothing usable opens, highlights nothing usable, and chooses nothing.
    std::vector<Menu> menus = {{"~H~elp", {{.Separator = true}, {.Label = "~A~bout"}}}};
    auto bar = NewMenuBar(std::move(menus));
    bar->SetBounds({0, 0, 40, 1});
    EXPECT_TRUE(bar->HandleKey(key(Key::F10)));
    EXPECT_EQ(bar->Highlight(), 0);
    EXPECT_TRUE(bar->HandleKey(key(Key::Down)));
    EXPECT_TRUE(bar->HandleKey(key(Key::Enter)));
    EXPECT_TRUE(bar->Open());
}

TEST(MenuBar, SubmenuKeys) {
    Fixture f;
    f.key(key(Key::F10));
    f.key(key(Key::Down));
    f.key(key(Key::Down));
    EXPECT_TRUE(f.key(key(Key::Right)));
    EXPECT_EQ(f.bar->OpenItem(), 3);
    EXPECT_EQ(f.bar->SubHighlight(), 0);
    f.key(key(Key::Down));
    f.key(key(Key::Down));
    EXPECT_EQ(f.bar->SubHighlight(), 0);  // wrapped
    EXPECT_TRUE(f.key(key(Key::Left)));   // closes only the submenu
    EXPECT_EQ(f.bar->OpenIndex(), 0);
    EXPECT_EQ(f.bar->OpenItem(), -1);
    EXPECT_EQ(f.bar->Highlight(), 3);

    f.key(key(Key::Enter));  // Enter on Recent opens it again
    EXPECT_EQ(f.bar->OpenItem(), 3);
    EXPECT_FALSE(f.key(key(Key::F2)));
    EXPECT_TRUE(f.key(key(Key::Esc)));  // closes everything
    EXPECT_FALSE(f.bar->Open());
    EXPECT_EQ(f.bar->OpenItem(), -1);

    f.key(key(Key::F10));
    f.key(rune(U'r'));
    f.key(key(Key::Up));
    EXPECT_TRUE(f.key(key(Key::Right)));  // Right chooses in a submenu
    EXPECT_EQ(f.ran, (std::vector<std::string>{"b.go"}));
    EXPECT_FALSE(f.bar->Open());
}

TEST(MenuBar, ClickTitlesToOpenAndClose) {
    Fixture f;
    EXPECT_FALSE(f.mouse(press(5, 5)));  // closed: only the bar row is the bar's
    EXPECT_FALSE(f.mouse(release(5, 5)));
    EXPECT_TRUE(f.mouse(press(7, 0)));  // Edit, from its leading space...
    EXPECT_TRUE(f.mouse(release(7, 0)));
    EXPECT_EQ(f.bar->OpenIndex(), 1);
    EXPECT_TRUE(f.mouse(press(11, 0)));  // ...to its trailing space: toggles it shut
    EXPECT_TRUE(f.mouse(release(11, 0)));
    EXPECT_FALSE(f.bar->Open());

    f.mouse(press(2, 0));
    f.mouse(release(2, 0));
    EXPECT_EQ(f.bar->OpenIndex(), 0);
    EXPECT_TRUE(f.mouse(press(30, 0)));  // the bar beyond the titles
    EXPECT_FALSE(f.bar->Open());
    f.mouse(release(30, 0));

    f.mouse(press(2, 0));
    f.mouse(release(2, 0));
    EXPECT_FALSE(f.mouse(release(30, 10)));  // plain motion outside is not the menu's
    EXPECT_TRUE(f.bar->Open());
    EXPECT_TRUE(f.mouse(press(30, 10)));  // a press outside closes it
    EXPECT_FALSE(f.bar->Open());
    EXPECT_TRUE(f.ran.empty());
}

TEST(MenuBar, DragAcrossTitlesAndItemsAndReleaseToChoose) {
    Fixture f;
    f.mouse(press(2, 0));  // File
    f.mouse(press(9, 0));  // dragged onto Edit
    EXPECT_EQ(f.bar->OpenIndex(), 1);
    f.mouse(press(14, 0));  // onto Window
    EXPECT_EQ(f.bar->OpenIndex(), 2);
    f.mouse(press(2, 0));  // back onto File
    EXPECT_EQ(f.bar->OpenIndex(), 0);
    f.mouse(press(3, 2));  // down over New: highlighted, not chosen
    EXPECT_EQ(f.bar->Highlight(), 0);
    f.mouse(press(3, 6));  // over the disabled Save: the highlight stays
    EXPECT_EQ(f.bar->Highlight(), 0);
    f.mouse(press(25, 12));  // off the menu while held: it stays open
    EXPECT_TRUE(f.bar->Open());
    f.mouse(press(3, 3));
    EXPECT_TRUE(f.ran.empty());
    EXPECT_TRUE(f.mouse(release(3, 3)));
    EXPECT_EQ(f.ran, (std::vector<std::string>{"open"}));
    EXPECT_FALSE(f.bar->Open());
}

TEST(MenuBar, HoverAndClickItems) {
    Fixture f;
    f.mouse(press(2, 0));
    f.mouse(release(2, 0));
    EXPECT_TRUE(f.mouse(release(4, 7)));  // hovering Exit
    EXPECT_EQ(f.bar->Highlight(), 5);
    EXPECT_TRUE(f.mouse(release(4, 6)));  // hovering the disabled Save
    EXPECT_EQ(f.bar->Highlight(), 5);
    EXPECT_TRUE(f.mouse(press(4, 6)));  // clicking it
    EXPECT_TRUE(f.mouse(release(4, 6)));
    EXPECT_TRUE(f.mouse(press(4, 4)));  // the separator and the frame do nothing
    EXPECT_TRUE(f.mouse(release(0, 1)));
    EXPECT_TRUE(f.bar->Open());
    EXPECT_TRUE(f.ran.empty());

    EXPECT_TRUE(f.mouse(release(4, 5)));  // hovering Recent opens its submenu
    EXPECT_EQ(f.bar->OpenItem(), 3);
    EXPECT_TRUE(f.mouse(release(19, 6)));  // hovering b.go in it
    EXPECT_EQ(f.bar->SubHighlight(), 1);
    EXPECT_TRUE(f.mouse(release(4, 2)));  // back on New: the submenu closes
    EXPECT_EQ(f.bar->OpenItem(), -1);
    f.mouse(release(4, 5));
    EXPECT_TRUE(f.mouse(press(19, 5)));
    EXPECT_EQ(f.ran, (std::vector<std::string>{"a.go"}));
    EXPECT_FALSE(f.bar->Open());
    EXPECT_FALSE(f.mouse(release(19, 5)));  // the closed bar lets the release go by
    EXPECT_EQ(f.ran.size(), 1u);
}

TEST(MenuBar, MenusStayOnScreenAtTheRightEdge) {
    std::vector<std::string> ran;
    std::vector<Menu> menus = {
        {std::string(62, 'x'), {{"~x~", "", [] {}}}},
        {"~T~ools",
         {{.Label = "~R~un", .Items = {{"~B~uild everything", "", [&] { ran.push_back("b"); }}}},
          {"~L~ong item", "", nullptr}}},
    };
    MenuBar bar(std::move(menus));
    bar.SetBounds({0, 0, 80, 1});
    bar.HandleKey(rune(U't', platform::ModAlt));
    bar.HandleKey(key(Key::Right));
    Canvas c(80, 5);
    bar.Draw(c.Painter(), c.theme);
    // The dropdown sits under its title at 64; the submenu, 20 wide, would pass the right
    // edge, so it opens to the left of the dropdown.
    EXPECT_EQ(c.Chars(44, 1, 36, 4), Lines({
                                         "┌──────────────────┐┌───────────┐   ",
                                         "│ Build everything ││ Run     ▶ │   ",
                                         "└──────────────────┘│ Long item │   ",
                                         "                    └───────────┘   ",
                                     }));
    bar.HandleMouse(press(50, 2));
    EXPECT_EQ(ran, (std::vector<std::string>{"b"}));

    // A dropdown wider than the room right of its title is pushed back onto the screen.
    std::vector<Menu> narrow = {{"~A~", {}}, {"~B~", {{"~W~ide entry", "Ctrl-W", [] {}}}}};
    MenuBar small(std::move(narrow));
    small.SetBounds({0, 0, 12, 1});
    small.OpenMenu(1);
    Canvas s(12, 4);
    small.Draw(s.Painter(), s.theme);
    EXPECT_EQ(s.Chars(0, 2, 12, 1), "│ Wide entry");
}

TEST(MenuBar, ActionsMayReplaceTheMenus) {
    std::unique_ptr<MenuBar> bar;
    int rebuilt = 0;
    std::function<std::vector<Menu>()> build = [&] {
        return std::vector<Menu>{{"~T~ools",
                                  {{"~R~eload", "", [&] { bar->SetMenus(build()); }}},
                                  [&] { bar->SetMenus(build()), ++rebuilt; }}};
    };
    // Both OnOpen and the action replace every menu while the bar is using them.
    bar = NewMenuBar({{"~T~ools", {{"~R~eload", "", [&] { bar->SetMenus(build()); }}}}});
    bar->SetBounds({0, 0, 40, 1});
    bar->HandleKey(key(Key::F10));
    bar->HandleKey(key(Key::Enter));
    EXPECT_FALSE(bar->Open());
    bar->HandleKey(key(Key::F10));
    EXPECT_EQ(rebuilt, 1);
    EXPECT_TRUE(bar->Open());  // the rebuilt menu in the same place
    bar->HandleKey(key(Key::Enter));
    EXPECT_FALSE(bar->Open());
    EXPECT_EQ(bar->Menus().size(), 1u);
}

}  // namespace
}  // namespace tavrin::ui
