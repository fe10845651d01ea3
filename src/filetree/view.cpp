/*
 * A widget that shows a Tree as rows, keeping a selected row index and the first row shown. Rows
 * are rebuilt from the tree whenever they are needed. Keys, the wheel and clicks move the
 * selection through moveTo, which clamps it to the rows. Every change to the tree (Poll, Refresh,
 * Toggle, Expand) runs inside keepSelection, so the selection follows its node's path when rows
 * are added or removed above it. Draw polls first, so reads finished in the background join before
 * painting, then scrolls top_ to keep the selection in view. Read errors reach OnMessage after
 * passing through DisplayName.
 */
#include "filetree/view.hpp"

#include <algorithm>

#include "ui/draw.hpp"

namespace tavrin::filetree {

using platform::Key;
using platform::KeyEvent;
using platform::MouseEvent;

namespace {

// Each marker is a glyph followed by a space, so file names line up with directory names at the
// same depth.
std::string_view marker(const Node& n) {
    if (!n.IsDir()) {
        return "  ";
    }
    return n.Expanded() ? "▼ " : "▶ ";
}

// Two spaces per level, the marker and the name; a directory still being read says so.
std::string label(const Row& r) {
    // Depth 1 gives two spaces before the marker.
    std::string s(static_cast<size_t>(r.Depth) * 2, ' ');
    s += marker(*r.Item);
    s += DisplayName(r.Item->Name());
    // The ellipsis shows only on an open directory whose read has not arrived; a closed directory
    // never shows it.
    if (r.Item->Expanded() && r.Item->Reading()) {
        s += " …";
    }
    return s;
}

}  // namespace

View::View(std::unique_ptr<Tree> tree) : tree_(std::move(tree)) {
    // The tree belongs to the view, so the callback never outlives it.
    tree_->OnReadError = [this](const Error& e) {
        if (OnMessage) {
            OnMessage(DisplayName(e.text));
        }
    };
}

std::unique_ptr<View> NewView(std::unique_ptr<Tree> tree) {
    return std::make_unique<View>(std::move(tree));
}

std::string View::Title() const { return DisplayName(tree_->Root().Name()); }

// Rebuilds the rows on every call. It returns nullptr for an empty tree or when selected_ is
// outside the rows.
Node* View::Selected() {
    std::vector<Row> rows = tree_->Rows();
    if (selected_ < 0 || selected_ >= static_cast<int>(rows.size())) {
        return nullptr;
    }
    return rows[static_cast<size_t>(selected_)].Item;
}

template <class F>
void View::keepSelection(F&& change) {
    // Only the path is kept across the change, because the change may rebuild the tree and leave
    // the node pointer dangling.
    Node* was = Selected();
    std::string path = was != nullptr ? was->Path() : std::string();
    // When the rows did not change, both the index and the node stay as they were.
    if (!change()) {
        return;
    }
    std::vector<Row> rows = tree_->Rows();
    // An empty path means nothing was selected. If the path is gone, the index is kept but
    // limited: with row 3 selected and three rows left, it becomes row 2.
    if (!path.empty()) {
        for (size_t i = 0; i < rows.size(); ++i) {
            if (rows[i].Item->Path() == path) {
                selected_ = static_cast<int>(i);
                return;
            }
        }
    }
    // The upper bound is at least 0, so an empty tree leaves selected_ at 0.
    selected_ = std::clamp(selected_, 0, std::max(0, static_cast<int>(rows.size()) - 1));
}

bool View::Poll() {
    // Skips the work when nothing is pending, since keepSelection rebuilds the rows twice and Draw
    // calls Poll on every frame.
    if (!tree_->Busy()) {
        return false;
    }
    bool changed = false;
    // The assignment inside the lambda records the tree's answer so Poll can return it.
    keepSelection([&] { return changed = tree_->Poll(); });
    return changed;
}

void View::Refresh() {
    keepSelection([&] { return tree_->Refresh(); });
}

void View::Choose() {
    Node* n = Selected();
    if (n == nullptr) {
        return;
    }
    // A file is handed to OnOpen, and the tree and selection stay as they are.
    if (!n->IsDir()) {
        if (OnOpen) {
            OnOpen(n->Path());
        }
        return;
    }
    keepSelection([&] { return tree_->Toggle(*n); });
}

void View::moveTo(int row) {
    // With 4 rows, -2 becomes 0 and 7 becomes 3; with no rows, every value becomes 0.
    int count = static_cast<int>(tree_->Rows().size());
    selected_ = std::clamp(row, 0, std::max(0, count - 1));
}

void View::expandOrDescend() {
    Node* n = Selected();
    if (n == nullptr) {
        return;
    }
    // Right on a closed directory opens it. On an open directory or a file it steps down one row,
    // which after an open directory is its first child.
    if (n->IsDir() && !n->Expanded()) {
        keepSelection([&] { return tree_->Expand(*n); });
        return;
    }
    moveTo(selected_ + 1);
}

void View::collapseOrAscend() {
    // Checks the index first, so the keys do nothing on an empty tree.
    std::vector<Row> rows = tree_->Rows();
    if (selected_ < 0 || selected_ >= static_cast<int>(rows.size())) {
        return;
    }
    const Row& r = rows[static_cast<size_t>(selected_)];
    if (r.Item->IsDir() && r.Item->Expanded()) {
        // Collapsing only removes rows below the selection, so the selected index still points at
        // this directory and needs no keepSelection.
        r.Item->Collapse();
        return;
    }
    // The parent is the nearest row above with a smaller depth.
    for (int i = selected_ - 1; i >= 0; --i) {
        if (rows[static_cast<size_t>(i)].Depth < r.Depth) {
            selected_ = i;
            return;
        }
    }
}

void View::Draw(const ui::Painter& parent, const theme::Theme& theme) {
    // Takes in reads finished in the background before painting, after Wake has brought the loop
    // round.
    Poll();
    ui::Painter p = parent.Sub(bounds);
    platform::Style text = theme.Style("tree.text");
    p.Clear(text);
    std::vector<Row> rows = tree_->Rows();
    int count = static_cast<int>(rows.size());
    int height = bounds.H;
    int width = bounds.W - 1;  // the last column belongs to the scroll bar
    // With no height the scroll is left alone, since the clamp below would need a negative range.
    if (height > 0) {
        // First pulls top_ up to the selection, then down so the selection fits. Example: height
        // 5, selected 5, top 0 gives top 1. The clamp then keeps the last screen full when rows
        // shrink.
        top_ = std::min(top_, selected_);
        if (selected_ >= top_ + height) {
            top_ = selected_ - height + 1;
        }
        top_ = std::clamp(top_, 0, std::max(0, count - height));
    }
    platform::Style selection = theme.Style(focused ? "tree.selected" : "tree.unfocused");
    platform::Style directory = theme.Style("tree.directory");
    for (int y = 0; y < height && top_ + y < count; ++y) {
        int i = top_ + y;
        const Row& r = rows[static_cast<size_t>(i)];
        platform::Style style = r.Item->IsDir() ? directory : text;
        if (i == selected_) {
            style = selection;
            // The selected row is filled across the full width first, so the highlight also covers
            // the cells after the label.
            p.HLine(0, y, width, U' ', style);
        }
        p.TextLimited(0, y, width, label(r), style);
    }
    ui::DrawVScrollBar(p, bounds.W - 1, 0, height, top_, height, count, theme.Style("scrollbar"),
                       theme.Style("scrollbar.thumb"));
}

bool View::HandleKey(const KeyEvent& k) {
    // An unfocused view, or any key with Alt, is left for other handlers.
    if (!focused || k.Has(platform::ModAlt)) {
        return false;
    }
    // A page is at least one row, so PgUp and PgDn still move when the view has no height.
    int page = std::max(1, bounds.H);
    switch (k.Code) {
        case Key::Up: moveTo(selected_ - 1); return true;
        case Key::Down: moveTo(selected_ + 1); return true;
        case Key::PgUp: moveTo(selected_ - page); return true;
        case Key::PgDn: moveTo(selected_ + page); return true;
        case Key::Home: moveTo(0); return true;
        // With no rows this gives -1, which moveTo clamps to 0.
        case Key::End: moveTo(static_cast<int>(tree_->Rows().size()) - 1); return true;
        case Key::Enter: Choose(); return true;
        case Key::CtrlR:
        case Key::F5: Refresh(); return true;
        case Key::Right: expandOrDescend(); return true;
        case Key::Left: collapseOrAscend(); return true;
        default: return false;
    }
}

void View::clickRow(int y, bool press) {
    int count = static_cast<int>(tree_->Rows().size());
    if (count == 0) {
        return;
    }
    // A click below the last row selects the last row.
    int row = std::min(top_ + y, count - 1);
    // Only a press on the row that is already selected chooses it; a drag, or a press on another
    // row, just selects.
    if (press && row == selected_) {
        Choose();
        return;
    }
    selected_ = row;
}

// The arrows step a row, the track on either side of the thumb a page.
void View::clickScrollBar(int y) {
    int height = bounds.H;
    int page = std::max(1, height);
    // The top and bottom cells of the column are the arrows.
    if (y == 0) {
        moveTo(selected_ - 1);
    } else if (y == height - 1) {
        moveTo(selected_ + 1);
    } else if (height > 2) {
        int count = static_cast<int>(tree_->Rows().size());
        int thumb = 1 + ui::thumbOffset(top_, height, count, height - 2);
        // A click above the thumb pages up and a click below pages down; a click on the thumb's
        // own row does nothing.
        if (y < thumb) {
            moveTo(selected_ - page);
        } else if (y > thumb) {
            moveTo(selected_ + page);
        }
    }
}

bool View::HandleMouse(const MouseEvent& m) {
    if (!hit(m)) {
        return false;
    }
    // Wheel notches move the selection by wheelStep wherever the pointer is and never reach the
    // press tracker.
    if ((m.Buttons & platform::WheelUp) != 0) {
        moveTo(selected_ - wheelStep);
        return true;
    }
    if ((m.Buttons & platform::WheelDown) != 0) {
        moveTo(selected_ + wheelStep);
        return true;
    }
    // The tracker turns raw button states into Press or Drag; a held button reported again shows
    // up as a drag.
    ui::MouseAction a = presses_.Next(m);
    int y = m.Y - bounds.Y;
    bool scrollBar = m.X == bounds.X + bounds.W - 1;
    if (a == ui::MouseAction::Press) {
        if (scrollBar) {
            clickScrollBar(y);
        } else {
            clickRow(y, true);
        }
    } else if (a == ui::MouseAction::Drag && !scrollBar) {
        clickRow(y, false);
    }
    // Any event inside the view's bounds is consumed, whether or not it did anything.
    return true;
}

}  // namespace tavrin::filetree
