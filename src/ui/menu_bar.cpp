/*
 * Runs a pull-down menu bar: a row of titles, a dropdown for the open title and at most one
 * submenu beside it, driven by keys and the mouse. State is four indices. openMenu_ and openItem_
 * name the open menu and the item whose submenu shows, -1 for none; highlight_ and subHighlight_
 * name the lit entries, and Close resets them all. Positions are recomputed from the labels on
 * every call, so drawing and hit-testing agree. A choice by Enter, hot key or click goes through
 * activate or activateSubmenu, and run closes the bar before calling the chosen action.
 */
#include "ui/menu_bar.hpp"

#include <algorithm>

#include "base/utf8.hpp"
#include "ui/draw.hpp"

namespace tavrin::ui {

using platform::Key;
using platform::KeyEvent;
using platform::MouseEvent;

namespace {

constexpr char32_t submenuRune = U'▶';
// Room a submenu keeps from the bar's right edge before it opens to the left instead.
constexpr int submenuMargin = 2;

int widest(const std::vector<MenuItem>& items) {
    int w = 0;
    for (const MenuItem& item : items) {
        w = std::max(w, item.width());
    }
    return w;
}

}  // namespace

// Separators are never enabled, and an item with neither an action nor subitems is inert;
// otherwise the Enabled callback decides when it is set.
bool MenuItem::enabled() const {
    if (Separator || (!Action && Items.empty())) {
        return false;
    }
    return !Enabled || Enabled();
}

int MenuItem::width() const {
    if (Separator) {
        return 0;
    }
    int w = LabelWidth(Label);
    // A shortcut or a submenu arrow adds 3 cells: Save with shortcut F2 is 4 + 2 + 3 = 9.
    if (!Shortcut.empty()) {
        w += utf8::StringWidth(Shortcut) + 3;
    } else if (!Items.empty()) {
        w += 3;
    }
    return w;
}

int nextUsableIn(const std::vector<MenuItem>& items, int from, int step) {
    int n = static_cast<int>(items.size());
    if (n == 0) {
        return 0;
    }
    int i = from;
    for (int tries = 0; tries < n; ++tries) {
        // Walks cyclically, at most n steps; the double modulo keeps negatives in range, so Up
        // from 0 in 3 items gives (-1 % 3 + 3) % 3 = 2. Starting at -1 with step +1 checks 0
        // first.
        i = ((i + step) % n + n) % n;
        if (items[static_cast<size_t>(i)].enabled()) {
            return i;
        }
    }
    // When nothing is enabled it stays at from, or 0 when from was -1.
    return std::max(from, 0);
}

std::unique_ptr<MenuBar> NewMenuBar(std::vector<Menu> menus) {
    return std::make_unique<MenuBar>(std::move(menus));
}

void MenuBar::SetMenus(std::vector<Menu> menus) {
    // Closing first drops indices that point into the old menus.
    Close();
    menus_ = std::move(menus);
}

void MenuBar::Close() {
    openMenu_ = -1;
    openItem_ = -1;
    highlight_ = 0;
    subHighlight_ = 0;
}

void MenuBar::OpenMenu(int i) {
    if (i < 0 || i >= static_cast<int>(menus_.size())) {
        return;
    }
    // OnOpen is copied out and run before any state changes. It may replace the menus, so i is
    // checked again against the new count.
    if (auto onOpen = menus_[static_cast<size_t>(i)].OnOpen) {
        onOpen();
        if (i >= static_cast<int>(menus_.size())) {
            return;
        }
    }
    openMenu_ = i;
    openItem_ = -1;
    subHighlight_ = 0;
    highlight_ = nextUsableIn(menus_[static_cast<size_t>(i)].Items, -1, +1);
}

// --- geometry ---

int MenuBar::menuX(int i) const {
    // Each title takes its label width plus a space on either side, and the first label starts one
    // cell in; with labels 4 wide, title 1 starts at bounds.X + 7.
    int x = bounds.X + 1;
    for (int j = 0; j < i; ++j) {
        x += LabelWidth(menus_[static_cast<size_t>(j)].Label) + 2;
    }
    return x;
}

int MenuBar::titleAt(int x) const {
    int start = bounds.X + 1;
    for (int i = 0; i < static_cast<int>(menus_.size()); ++i) {
        int w = LabelWidth(menus_[static_cast<size_t>(i)].Label);
        // The hit range includes both padding spaces, start-1 to start+w, so the ranges of
        // neighbouring titles meet without a gap.
        if (x >= start - 1 && x <= start + w) {
            return i;
        }
        start += w + 2;
    }
    return -1;
}

const std::vector<MenuItem>& MenuBar::openItems() const {
    return menus_[static_cast<size_t>(openMenu_)].Items;
}

const std::vector<MenuItem>& MenuBar::submenuItems() const {
    return openItems()[static_cast<size_t>(openItem_)].Items;
}

Rect MenuBar::dropdownBounds() const {
    const auto& items = openItems();
    // The dropdown starts at the space before its title, one row below the bar. 4 extra columns
    // hold the frame sides and a space on each side of the text, and 2 extra rows hold the top and
    // bottom frame.
    Rect r{menuX(openMenu_) - 1, bounds.Y + 1, widest(items) + 4,
           static_cast<int>(items.size()) + 2};
    // A menu at the right end of a narrow bar is pushed back on screen rather than cut off.
    r.X = std::max(bounds.X, std::min(r.X, bounds.Right() - r.W));
    return r;
}

Rect MenuBar::submenuBounds() const {
    Rect d = dropdownBounds();
    const auto& items = submenuItems();
    int w = std::min(widest(items) + 4, bounds.W);
    // Its top frame sits one row above the opening item, so its first entry lines up with that
    // item.
    Rect r{0, d.Y + openItem_, w, static_cast<int>(items.size()) + 2};
    // It opens to the right unless that would come within submenuMargin of the bar's right edge.
    // With a dropdown ending at 70, w 12 and a bar ending at 80, 70+12+2 > 80, so it opens at d.X
    // - 12.
    if (bounds.Right() < d.Right() + w + submenuMargin) {
        r.X = d.X - w;
    } else {
        r.X = d.Right();
    }
    r.X = std::max(r.X, bounds.X);
    r.X = std::min(r.X, std::max(bounds.X, bounds.Right() - w));
    return r;
}

// --- drawing ---

void MenuBar::Draw(const Painter& p, const theme::Theme& theme) {
    Painter bar = p.Sub(bounds);
    bar.Clear(theme.Style("menu.bar"));
    platform::Style item = theme.Style("menu.item");
    platform::Style hot = theme.Style("menu.shortcut");
    platform::Style selected = theme.Style("menu.selected");
    for (int i = 0; i < static_cast<int>(menus_.size()); ++i) {
        bool open = i == openMenu_;
        // bar takes local coordinates, hence the shift. An open title is drawn wholly in the
        // selected style, so its hot letter is not set apart.
        int x = menuX(i) - bounds.X;
        platform::Style st = open ? selected : item;
        bar.SetCell(x - 1, 0, U' ', st);
        x = DrawLabel(bar, x, 0, menus_[static_cast<size_t>(i)].Label, st, open ? selected : hot);
        bar.SetCell(x, 0, U' ', st);
    }
    if (!Open()) {
        return;
    }
    // The submenu is drawn after the dropdown so it covers it where they overlap; openItem_ is
    // passed as a second highlight so the opening item stays lit.
    drawMenu(p, theme, dropdownBounds(), openItems(), highlight_, openItem_);
    if (openItem_ >= 0) {
        drawMenu(p, theme, submenuBounds(), submenuItems(), subHighlight_, -1);
    }
}

void MenuBar::drawMenu(const Painter& parent, const theme::Theme& theme, Rect r,
                       const std::vector<MenuItem>& items, int hi, int alsoHi) const {
    // The shadow goes first, as DrawShadow needs. r is the rectangle Sub takes, while DrawShadow
    // takes painter coordinates, hence Local.
    DrawShadow(parent, parent.Local(r), theme.Style("shadow"));
    Painter p = parent.Sub(r);
    platform::Style st = theme.Style("menu.item");
    p.Clear(st);
    DrawFrame(p, p.Size(), FrameSingle, st);
    for (int i = 0; i < static_cast<int>(items.size()); ++i) {
        drawLine(p, theme, i + 1, r.W, items[static_cast<size_t>(i)], i == hi || i == alsoHi);
    }
}

void MenuBar::drawLine(const Painter& p, const theme::Theme& theme, int row, int width,
                       const MenuItem& item, bool highlighted) const {
    if (item.Separator) {
        platform::Style st = theme.Style("menu.item");
        p.SetCell(0, row, U'├', st);
        p.HLine(1, row, width - 2, U'─', st);
        p.SetCell(width - 1, row, U'┤', st);
        return;
    }
    platform::Style normal = theme.Style("menu.item");
    platform::Style hot = theme.Style("menu.shortcut");
    // Disabled wins over highlighted, and both styles become one, so no hot letter stands out.
    if (!item.enabled()) {
        normal = hot = theme.Style("menu.disabled");
    } else if (highlighted) {
        normal = hot = theme.Style("menu.selected");
    }
    p.HLine(1, row, width - 2, U' ', normal);
    DrawLabel(p, 2, row, item.Label, normal, hot);
    if (!item.Shortcut.empty()) {
        int n = utf8::StringWidth(item.Shortcut);
        // A shortcut of width n ends at width-3, one space before the right frame, the same cell
        // the submenu arrow uses.
        p.Text(width - n - 2, row, item.Shortcut, normal);
    } else if (!item.Items.empty()) {
        p.SetCell(width - 3, row, submenuRune, normal);
    }
}

// --- choosing ---

void MenuBar::run(const MenuItem& item) {
    // A copy, taken before closing: the action may replace the menus and with them the item.
    auto action = item.Action;
    Close();
    if (action) {
        action();
    }
}

void MenuBar::openSubmenu(int i) {
    highlight_ = i;
    openItem_ = i;
    subHighlight_ = nextUsableIn(submenuItems(), -1, +1);
}

void MenuBar::activate(int i) {
    const auto& items = openItems();
    if (i < 0 || i >= static_cast<int>(items.size()) || !items[static_cast<size_t>(i)].enabled()) {
        return;
    }
    if (!items[static_cast<size_t>(i)].Items.empty()) {
        openSubmenu(i);
        return;
    }
    run(items[static_cast<size_t>(i)]);
}

void MenuBar::activateSubmenu(int i) {
    const auto& items = submenuItems();
    if (i < 0 || i >= static_cast<int>(items.size()) || !items[static_cast<size_t>(i)].enabled()) {
        return;
    }
    // Submenu entries are only run; a deeper list is never opened.
    run(items[static_cast<size_t>(i)]);
}

// --- keys ---

bool MenuBar::HandleKey(const KeyEvent& k) {
    if (!Open()) {
        return handleClosedKey(k);
    }
    if (openItem_ >= 0) {
        return handleSubmenuKey(k);
    }
    return handleOpenKey(k);
}

bool MenuBar::handleClosedKey(const KeyEvent& k) {
    if (k.Code == Key::F10) {
        if (menus_.empty()) {
            return false;
        }
        OpenMenu(0);
        return true;
    }
    if (k.Code == Key::Rune && k.Has(platform::ModAlt)) {
        for (int i = 0; i < static_cast<int>(menus_.size()); ++i) {
            if (MatchesHotKey(menus_[static_cast<size_t>(i)].Label, k.Rune)) {
                OpenMenu(i);
                return true;
            }
        }
    }
    return false;
}

void MenuBar::selectByHotKey(const std::vector<MenuItem>& items, char32_t rune, bool submenu) {
    for (int i = 0; i < static_cast<int>(items.size()); ++i) {
        const MenuItem& item = items[static_cast<size_t>(i)];
        if (item.enabled() && MatchesHotKey(item.Label, rune)) {
            if (submenu) {
                activateSubmenu(i);
            } else {
                activate(i);
            }
            return;
        }
    }
}

void MenuBar::stepRight() {
    const auto& items = openItems();
    if (highlight_ >= 0 && highlight_ < static_cast<int>(items.size())) {
        const MenuItem& item = items[static_cast<size_t>(highlight_)];
        if (!item.Items.empty() && item.enabled()) {
            openSubmenu(highlight_);
            return;
        }
    }
    OpenMenu((openMenu_ + 1) % static_cast<int>(menus_.size()));
}

bool MenuBar::handleOpenKey(const KeyEvent& k) {
    int n = static_cast<int>(menus_.size());
    switch (k.Code) {
        case Key::Enter: activate(highlight_); return true;
        case Key::Esc: Close(); return true;
        // A rune is consumed even when no item matches, so it is not passed on while the menu is
        // open.
        case Key::Rune: selectByHotKey(openItems(), k.Rune, false); return true;
        case Key::Up: highlight_ = nextUsableIn(openItems(), highlight_, -1); return true;
        case Key::Down: highlight_ = nextUsableIn(openItems(), highlight_, +1); return true;
        case Key::Right: stepRight(); return true;
        case Key::Left: OpenMenu((openMenu_ - 1 + n) % n); return true;
        default: return false;
    }
}

bool MenuBar::handleSubmenuKey(const KeyEvent& k) {
    switch (k.Code) {
        case Key::Enter:
        // Right acts like Enter, since there is no deeper level to step into.
        case Key::Right: activateSubmenu(subHighlight_); return true;
        case Key::Esc: Close(); return true;
        case Key::Rune: selectByHotKey(submenuItems(), k.Rune, true); return true;
        case Key::Up: subHighlight_ = nextUsableIn(submenuItems(), subHighlight_, -1); return true;
        case Key::Down:
            subHighlight_ = nextUsableIn(submenuItems(), subHighlight_, +1);
            return true;
        case Key::Left:
            // Left closes only the submenu; highlight_ still marks its item in the dropdown.
            openItem_ = -1;
            subHighlight_ = 0;
            return true;
        default: return false;
    }
}

// --- mouse ---

bool MenuBar::HandleMouse(const MouseEvent& m) { return HandleMouse(m, press_.Next(m)); }

// The bar is tried first, then the submenu where it covers the point; the dropdown takes
// everything else, including points outside every menu.
bool MenuBar::HandleMouse(const MouseEvent& m, MouseAction action) {
    if (hit(m)) {
        return handleBarMouse(m, action);
    }
    if (!Open()) {
        return false;
    }
    if (openItem_ >= 0 && submenuBounds().Contains(m.X, m.Y)) {
        return handleSubmenuMouse(m, action);
    }
    return handleDropdownMouse(m, action);
}

bool MenuBar::handleBarMouse(const MouseEvent& m, MouseAction action) {
    int i = titleAt(m.X);
    if (i < 0) {
        if (action == MouseAction::Press) {
            Close();
        }
        return true;
    }
    if (action == MouseAction::Press) {
        // Pressing the open title closes it, and dragging across titles while a menu is open
        // switches menus, so a press-drag-release along the bar works.
        if (i == openMenu_) {
            Close();
        } else {
            OpenMenu(i);
        }
    } else if (action == MouseAction::Drag && Open() && i != openMenu_) {
        OpenMenu(i);
    }
    return true;
}

bool MenuBar::handleSubmenuMouse(const MouseEvent& m, MouseAction action) {
    const auto& items = submenuItems();
    // Row 0 of the box is the frame, hence - 1; frame rows and disabled entries are consumed
    // without effect.
    int i = m.Y - submenuBounds().Y - 1;
    if (i < 0 || i >= static_cast<int>(items.size()) || !items[static_cast<size_t>(i)].enabled()) {
        return true;
    }
    subHighlight_ = i;
    // A drag only moves the highlight, while a press or release runs the entry, so both a click
    // and a press-drag-release choose.
    if (action == MouseAction::Press || action == MouseAction::Release) {
        activateSubmenu(i);
    }
    return true;
}

bool MenuBar::handleDropdownMouse(const MouseEvent& m, MouseAction action) {
    Rect d = dropdownBounds();
    if (!d.Contains(m.X, m.Y)) {
        if (action == MouseAction::Press) {
            Close();
            return true;
        }
        // A drag that began on the menu is the menu's to the end, even over the desktop.
        return action == MouseAction::Drag || action == MouseAction::Release;
    }
    const auto& items = openItems();
    int i = m.Y - d.Y - 1;
    if (i < 0 || i >= static_cast<int>(items.size()) || !items[static_cast<size_t>(i)].enabled()) {
        return true;
    }
    highlight_ = i;
    if (!items[static_cast<size_t>(i)].Items.empty()) {
        // The submenu is reopened only when it is not already open, so dragging within its item
        // keeps the submenu's highlight; other items close any open submenu.
        if (openItem_ != i) {
            openSubmenu(i);
        }
    } else {
        openItem_ = -1;
        subHighlight_ = 0;
    }
    if (action == MouseAction::Press || action == MouseAction::Release) {
        activate(i);
    }
    return true;
}

}  // namespace tavrin::ui
