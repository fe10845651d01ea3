#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/mouse.hpp"
#include "ui/widget.hpp"

namespace tavrin::ui {

// One entry of a dropdown or submenu.
struct MenuItem {
    // Every field has a default, so that menus can be written as short aggregates.
    std::string Label{};     // with a "~" hot letter
    std::string Shortcut{};  // shown right-aligned ("Ctrl-S"); the bar does not bind it
    std::function<void()> Action{};
    std::function<bool()> Enabled{};  // empty means enabled
    bool Separator = false;
    std::vector<MenuItem> Items{};  // a submenu, opened instead of running an action

    // Not a separator, has something to do, and not disabled.
    bool enabled() const;
    // Cells the item needs between the dropdown's frame and its padding.
    int width() const;
};

// A title on the bar and its dropdown.
struct Menu {
    std::string Label{};  // with a "~" hot letter
    std::vector<MenuItem> Items{};
    // Run each time the menu opens, so that items can be rebuilt or re-evaluated.
    std::function<void()> OnOpen{};
};

// The first usable item stepping from `from` by `step` with wrap-around; `from` (or 0 when it
// is negative) when none is usable.
int nextUsableIn(const std::vector<MenuItem>& items, int from, int step);

// The top row of the screen: the menu titles, a dropdown below the open one, and one level of
// submenu beside the dropdown. The dropdown and submenu are drawn on the painter the bar is
// given, which should cover the whole screen so they can lie over the desktop.
//
// Items run their actions after the bar has closed, so an action may replace the menus.
class MenuBar final : public Box {
public:
    explicit MenuBar(std::vector<Menu> menus) : menus_(std::move(menus)) {}

    void Draw(const Painter& p, const theme::Theme& theme) override;
    // With the bar closed only F10 and Alt with a title's hot letter are used; with a menu open
    // the keys that move through it.
    bool HandleKey(const platform::KeyEvent& k) override;
    // A press on a title opens it; dragging across titles and items follows the pointer, and a
    // press or the release of a drag on an item chooses it.
    bool HandleMouse(const platform::MouseEvent& m) override;
    bool HandleMouse(const platform::MouseEvent& m, MouseAction action);

    const std::vector<Menu>& Menus() const { return menus_; }
    // Closes the bar and replaces the menus.
    void SetMenus(std::vector<Menu> menus);
    bool Open() const { return openMenu_ >= 0; }
    void Close();
    // Runs the menu's OnOpen and opens it with its first usable item highlighted.
    void OpenMenu(int i);

    // The open menu (-1 when closed), its highlighted item, the item whose submenu is open (-1
    // when none) and the submenu's highlighted item.
    int OpenIndex() const { return openMenu_; }
    int Highlight() const { return highlight_; }
    int OpenItem() const { return openItem_; }
    int SubHighlight() const { return subHighlight_; }

private:
    int menuX(int i) const;
    int titleAt(int x) const;
    Rect dropdownBounds() const;
    Rect submenuBounds() const;
    const std::vector<MenuItem>& openItems() const;
    const std::vector<MenuItem>& submenuItems() const;

    void drawMenu(const Painter& p, const theme::Theme& theme, Rect r,
                  const std::vector<MenuItem>& items, int hi, int alsoHi) const;
    void drawLine(const Painter& p, const theme::Theme& theme, int row, int width,
                  const MenuItem& item, bool highlighted) const;

    void activate(int i);
    void activateSubmenu(int i);
    void openSubmenu(int i);
    void run(const MenuItem& item);

    bool handleClosedKey(const platform::KeyEvent& k);
    bool handleOpenKey(const platform::KeyEvent& k);
    bool handleSubmenuKey(const platform::KeyEvent& k);
    void selectByHotKey(const std::vector<MenuItem>& items, char32_t rune, bool submenu);
    void stepRight();

    bool handleBarMouse(const platform::MouseEvent& m, MouseAction action);
    bool handleSubmenuMouse(const platform::MouseEvent& m, MouseAction action);
    bool handleDropdownMouse(const platform::MouseEvent& m, MouseAction action);

    std::vector<Menu> menus_;
    int openMenu_ = -1;
    int highlight_ = 0;
    int openItem_ = -1;
    int subHighlight_ = 0;
    PressTracker press_;  // only when driven on its own, without the routing
};

std::unique_ptr<MenuBar> NewMenuBar(std::vector<Menu> menus);

}  // namespace tavrin::ui
