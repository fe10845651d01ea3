/*
 * Keeps a popup of completion items beside the cursor and narrows it as the user types. Show
 * stores the items with their lower-cased labels and cell widths, and refilter keeps the indices
 * of the labels that start with the prefix; SetPrefix reruns only the filter. fit sizes and places
 * the box from the matches, and move scrolls the selection. Accept and Hide clear every list, so
 * after either the box needs a new Show to appear again.
 */
#include "app/completion.hpp"

#include <algorithm>

#include "base/utf8.hpp"
#include "ui/draw.hpp"
#include "ui/mouse.hpp"

namespace tavrin::app {

using platform::Key;

namespace {

// The detail drawn at the right edge of an entry: the kind's short name after a space.
std::string detailText(const lsp::CompletionItem& item) {
    return " " + std::string(lsp::String(item.Kind));
}

// `s` in lower case, and its width in cells; most labels are ASCII, and those skip the general
// conversion and measure.
std::string lowered(const std::string& s, int& width) {
    std::string out = s;
    for (char& c : out) {
        auto u = static_cast<unsigned char>(c);
        // One non-ASCII or control byte sends the whole original string to the general routines
        // and discards the partial lowering; for plain ASCII the width is the byte count.
        if (u >= 0x80 || u < 0x20 || u == 0x7f) {
            width = utf8::StringWidth(s);
            return utf8::Lower(s);
        }
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    width = static_cast<int>(s.size());
    return out;
}

}  // namespace

// Two spaces and then the kind's name, the same 2 plus name length that Show adds to each width; a
// Kind of 0 gives the label alone.
std::string entryText(const lsp::CompletionItem& item) {
    if (item.Kind == 0) {
        return item.Label;
    }
    return item.Label + "  " + std::string(lsp::String(item.Kind));
}

void CompletionBox::Show(std::vector<lsp::CompletionItem> items, std::string prefix, int cursorX,
                         int cursorY, ui::Rect screen) {
    items_ = std::move(items);
    // Lower-cased once here rather than on every key: the filter runs per typed character.
    lowered_.clear();
    lowered_.reserve(items_.size());
    widths_.clear();
    widths_.reserve(items_.size());
    for (const lsp::CompletionItem& item : items_) {
        int width = 0;
        lowered_.push_back(lowered(item.Label, width));
        // The width includes the kind's name, as entryText does, so widestEntry sizes the box for
        // label and kind together.
        if (item.Kind != 0) {
            width += 2 + static_cast<int>(lsp::String(item.Kind).size());
        }
        widths_.push_back(width);
    }
    prefix_ = std::move(prefix);
    selected_ = 0;
    top_ = 0;
    refilter();
    // When nothing matches, Hide runs and clears the items just stored.
    if (matches_.empty()) {
        Hide();
        return;
    }
    visible_ = true;
    placeUnder(cursorX, cursorY, screen);
}

void CompletionBox::SetPrefix(std::string prefix) {
    if (!visible_) {
        return;
    }
    prefix_ = std::move(prefix);
    selected_ = 0;
    top_ = 0;
    refilter();
    if (matches_.empty()) {
        Hide();
        return;
    }
    fit();
}

void CompletionBox::refilter() {
    matches_.clear();
    // An empty prefix matches every item, and matches_ keeps the items' own order as indices into
    // items_.
    std::string want = utf8::Lower(prefix_);
    for (size_t i = 0; i < lowered_.size(); ++i) {
        if (lowered_[i].starts_with(want)) {
            matches_.push_back(static_cast<int>(i));
        }
    }
}

int CompletionBox::rows() const {
    return std::min(static_cast<int>(matches_.size()), completionMaxRows);
}

int CompletionBox::widestEntry() const {
    int widest = 0;
    for (int i : matches_) {
        widest = std::max(widest, widths_[static_cast<size_t>(i)]);
    }
    return widest;
}

void CompletionBox::placeUnder(int cursorX, int cursorY, ui::Rect screen) {
    anchorX_ = cursorX;
    anchorY_ = cursorY;
    area_ = screen;
    // The side is chosen only here: with Bottom() at 25, cursor row 20 and 8 rows, 31 exceeds 25
    // and the box goes above. SetPrefix refits the size but keeps the side.
    above_ = cursorY + rows() + 3 > screen.Bottom();
    fit();
}

void CompletionBox::fit() {
    int h = rows() + 2;
    int w = std::clamp(widestEntry() + 4, completionMinWidth, completionMaxWidth);
    // One column left of the cursor, so that after the frame column the labels start under the
    // cursor. When the box is above, its lower frame lands on the row just over the cursor.
    int x = anchorX_ - 1;
    int y = above_ ? anchorY_ - rows() - 2 : anchorY_ + 1;
    box_ = ui::Rect{x, y, w, h}.ClampInto(area_);
}

void CompletionBox::Accept() {
    std::optional<lsp::CompletionItem> taken;
    if (visible_ && selected_ >= 0 && selected_ < static_cast<int>(matches_.size())) {
        // The item is copied out before Hide clears items_, and OnAccept runs only after the box
        // is hidden.
        taken = items_[static_cast<size_t>(matches_[static_cast<size_t>(selected_)])];
    }
    Hide();
    if (taken && OnAccept) {
        OnAccept(*taken);
    }
}

void CompletionBox::Hide() {
    visible_ = false;
    items_.clear();
    lowered_.clear();
    widths_.clear();
    matches_.clear();
    prefix_.clear();
    selected_ = 0;
    top_ = 0;
}

void CompletionBox::move(int delta) {
    if (matches_.empty()) {
        return;
    }
    int count = static_cast<int>(matches_.size());
    selected_ = std::clamp(selected_ + delta, 0, count - 1);
    top_ = std::min(top_, selected_);
    // Scrolls just enough to keep the selection in view: with 8 rows, top 0 and the selection
    // moving to 8, top becomes 1.
    if (selected_ >= top_ + rows()) {
        top_ = selected_ - rows() + 1;
    }
}

void CompletionBox::Draw(const ui::Painter& p, const theme::Theme& theme) const {
    if (!visible_) {
        return;
    }
    ui::DrawShadow(p, p.Local(box_), theme.Style("shadow"));
    ui::Painter inner = p.Sub(box_);
    inner.Clear(theme.Style("completion.item"));
    ui::DrawFrame(inner, inner.Size(), ui::FrameSingle, theme.Style("completion.frame"));
    // Counts against the box's own height, which ClampInto may have cut below rows() + 2.
    int shown = std::min(static_cast<int>(matches_.size()) - top_, box_.H - 2);
    for (int r = 0; r < shown; ++r) {
        drawEntry(inner, theme, r);
    }
}

void CompletionBox::drawEntry(const ui::Painter& p, const theme::Theme& theme, int row) const {
    int index = top_ + row;
    const lsp::CompletionItem& item =
        items_[static_cast<size_t>(matches_[static_cast<size_t>(index)])];
    platform::Style style =
        theme.Style(index == selected_ ? "completion.selected" : "completion.item");
    int y = row + 1;
    int inside = box_.W - 2;
    p.Fill(ui::Rect{1, y, inside, 1}, U' ', style);
    int labelEnd = p.TextLimited(1, y, inside, item.Label, style);
    if (item.Kind == 0) {
        return;
    }
    std::string detail = detailText(item);
    // The kind is right-aligned inside the right frame and drawn only if the label ends before it;
    // otherwise the label keeps the space.
    int detailStart = box_.W - 1 - utf8::StringWidth(detail);
    if (labelEnd < detailStart) {
        p.Text(detailStart, y, detail, theme.Style("completion.detail"));
    }
}

bool CompletionBox::HandleKey(const platform::KeyEvent& k) {
    if (!visible_) {
        return false;
    }
    switch (k.Code) {
        case Key::Tab:
        case Key::Enter: Accept(); return true;
        case Key::Esc: Hide(); return true;
        case Key::Up: move(-1); return true;
        case Key::Down: move(+1); return true;
        case Key::PgUp: move(-completionMaxRows); return true;
        case Key::PgDn: move(+completionMaxRows); return true;
        // Any other key returns false, so the editor still receives it while the box is open.
        default: return false;
    }
}

bool CompletionBox::HandleMouse(const platform::MouseEvent& m) {
    if (!visible_) {
        return false;
    }
    if (!box_.Contains(m.X, m.Y)) {
        // A press outside closes the box but returns false, so the click still reaches whatever
        // lies beneath.
        if (ui::isPress(m)) {
            Hide();
        }
        return false;
    }
    int index = m.Y - box_.Y - 1 + top_;
    bool onEntry = m.Y > box_.Y && m.Y < box_.Bottom() - 1 && index >= 0 &&
                   index < static_cast<int>(matches_.size());
    // Hovering an entry selects it. A press accepts the selection, which on a frame row is the
    // entry already highlighted.
    if (onEntry) {
        selected_ = index;
    }
    if (ui::isPress(m)) {
        Accept();
    }
    return true;
}

}  // namespace tavrin::app
