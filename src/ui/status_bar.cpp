#include "ui/status_bar.hpp"

#include <algorithm>

#include "base/utf8.hpp"

namespace tavrin::ui {

namespace {

int cells(const std::string& s) { return utf8::StringWidth(s); }

}  // namespace

int StatusItem::width() const { return cells(Key) + cells(Label) + 3; }

std::unique_ptr<StatusBar> NewStatusBar(std::vector<StatusItem> items) {
    return std::make_unique<StatusBar>(std::move(items));
}

void StatusBar::Draw(const Painter& parent, const theme::Theme& theme) {
    Painter p = parent.Sub(bounds);
    platform::Style st = theme.Style("statusbar");
    p.Clear(st);
    int limit = drawExtra(p, theme);
    if (!message_.empty()) {
        p.TextLimited(1, 0, limit - 1, message_, st);
        return;
    }
    drawItems(p, theme, limit);
}

// The column where the extra text starts, the limit for everything else on the bar.
int StatusBar::extraColumn() const {
    int width = bounds.W;
    if (extra_.empty()) {
        return width;
    }
    int used = 0;
    utf8::PrefixInCells(extra_, std::max(0, width - 2), &used);
    return std::max(0, width - used - 1);
}

// Draws the extra text and returns the column where it starts.
int StatusBar::drawExtra(const Painter& p, const theme::Theme& theme) const {
    int x = extraColumn();
    if (extra_.empty()) {
        return x;
    }
    std::string_view text = utf8::PrefixInCells(extra_, std::max(0, bounds.W - 2));
    p.Text(x, 0, text, theme.Style("statusbar.hint"));
    return x;
}

void StatusBar::drawItems(const Painter& p, const theme::Theme& theme, int limit) const {
    platform::Style st = theme.Style("statusbar");
    platform::Style key = theme.Style("statusbar.key");
    int x = 1;
    for (const StatusItem& item : items_) {
        if (x + item.width() > limit) {
            return;
        }
        int after = p.Text(x, 0, item.Key, key);
        p.Text(after, 0, " " + item.Label + "  ", st);
        x += item.width();
    }
}

bool StatusBar::HandleMouse(const platform::MouseEvent& m) {
    return HandleMouse(m, press_.Next(m));
}

bool StatusBar::HandleMouse(const platform::MouseEvent& m, MouseAction action) {
    if (!hit(m)) {
        return false;
    }
    if (action != MouseAction::Press || !message_.empty()) {
        return true;
    }
    int col = m.X - bounds.X;
    int limit = extraColumn();
    int x = 1;
    for (const StatusItem& item : items_) {
        // An item left out for lack of room is not there to be clicked.
        if (x + item.width() > limit) {
            break;
        }
        if (col >= x && col < x + item.width()) {
            // A copy: the action may replace the items.
            if (auto run = item.Action) {
                run();
            }
            break;
        }
        x += item.width();
    }
    return true;
}

}  // namespace tavrin::ui
