#include "ui/desktop.hpp"

#include <algorithm>

#include "ui/draw.hpp"

namespace tavrin::ui {

namespace {

constexpr char32_t desktopPattern = U'░';
constexpr int cascadeStep = 2;

void setContentFocus(Window* w, bool focused) {
    if (auto* f = dynamic_cast<Focusable*>(w->Content())) {
        f->SetFocused(focused);
    }
}

}  // namespace

std::unique_ptr<Desktop> NewDesktop() { return std::make_unique<Desktop>(); }

bool Desktop::contains(const Window* w) const {
    return std::find(windows_.begin(), windows_.end(), w) != windows_.end();
}

void Desktop::refresh() {
    for (size_t i = 0; i < windows_.size(); ++i) {
        windows_[i]->SetNumber(static_cast<int>(i) + 1);
        windows_[i]->SetActive(false);
        setContentFocus(windows_[i], false);
    }
    if (Window* top = Active()) {
        top->SetActive(true);
        setContentFocus(top, true);
    }
}

void Desktop::Add(Window* w) {
    if (w == nullptr) {
        return;
    }
    std::erase(windows_, w);
    w->OnMaximize = [this, w] { ToggleMaximize(w); };
    windows_.push_back(w);
    refresh();
}

bool Desktop::Remove(Window* w) {
    if (!contains(w)) {
        return false;
    }
    std::erase(windows_, w);
    // The window may outlive its place here; it must not reach back into this desktop.
    w->OnMaximize = nullptr;
    w->SetActive(false);
    setContentFocus(w, false);
    refresh();
    return true;
}

bool Desktop::Focus(Window* w) {
    if (!Remove(w)) {
        return false;
    }
    Add(w);
    return true;
}

bool Desktop::FocusNumber(int n) {
    if (n < 1 || n > Count()) {
        return false;
    }
    return Focus(windows_[static_cast<size_t>(n - 1)]);
}

void Desktop::Next() {
    if (windows_.size() < 2) {
        return;
    }
    std::rotate(windows_.begin(), windows_.end() - 1, windows_.end());
    refresh();
}

void Desktop::ToggleMaximize(Window* w) {
    if (!contains(w)) {
        return;
    }
    if (w->Maximized()) {
        w->Restore();
    } else {
        w->Maximize(bounds);
    }
}

void Desktop::Tile() {
    int n = Count();
    if (n == 0) {
        return;
    }
    int columns = 1;
    while (columns * columns < n) {
        ++columns;
    }
    int rows = (n + columns - 1) / columns;
    int cellW = std::max(bounds.W / columns, MinWindowWidth);
    int cellH = std::max(bounds.H / rows, MinWindowHeight);
    for (int i = 0; i < n; ++i) {
        Window* w = windows_[static_cast<size_t>(i)];
        // On a desktop too small for every cell at the least window size, the cells overlap
        // rather than leave the desktop.
        Rect cell{bounds.X + cellW * (i % columns), bounds.Y + cellH * (i / columns), cellW, cellH};
        w->SetBounds(cell.ClampInto(bounds));
        w->forgetMaximized();
    }
}

void Desktop::Cascade() {
    for (int i = 0; i < Count(); ++i) {
        Window* w = windows_[static_cast<size_t>(i)];
        int step = cascadeStep * i;
        Rect r{bounds.X + step, bounds.Y + step,
               std::max(MinWindowWidth, bounds.W - step - cascadeStep),
               std::max(MinWindowHeight, bounds.H - step - cascadeStep)};
        w->SetBounds(r.ClampInto(bounds));
        w->forgetMaximized();
    }
}

void Desktop::SetBounds(Rect r) {
    if (r == bounds) {
        return;
    }
    Rect from = bounds;
    bounds = r;
    for (Window* w : windows_) {
        w->refit(from, r);
    }
}

void Desktop::Draw(const Painter& parent, const theme::Theme& theme) {
    Painter p = parent.Sub(bounds);
    // A window covering the whole desktop (a maximised one, most of the time) hides the pattern
    // and every window below it, so drawing starts there.
    size_t first = windows_.size();
    while (first > 0 && windows_[first - 1]->Bounds().Intersect(bounds) != bounds) {
        --first;
    }
    if (first == 0) {
        p.Fill(p.Size(), desktopPattern, theme.Style("desktop"));
    } else {
        --first;
    }
    for (size_t i = first; i < windows_.size(); ++i) {
        windows_[i]->Draw(p, theme);
    }
}

bool Desktop::HandleKey(const platform::KeyEvent& k) {
    Window* top = Active();
    return top && top->HandleKey(k);
}

bool Desktop::HandleMouse(const platform::MouseEvent& m) { return HandleMouse(m, press_.Next(m)); }

bool Desktop::HandleMouse(const platform::MouseEvent& m, MouseAction action) {
    if (Window* top = Active(); top && top->Dragging()) {
        return top->HandleMouse(m);
    }
    for (auto it = windows_.rbegin(); it != windows_.rend(); ++it) {
        Window* w = *it;
        if (!w->Bounds().Contains(m.X, m.Y)) {
            continue;
        }
        if (action == MouseAction::Press) {
            Focus(w);
        } else if (action == MouseAction::Drag && !w->InteriorBounds().Contains(m.X, m.Y)) {
            // A held button passing over a frame neither raises the window nor presses its
            // boxes, and does not start a drag of its own; the content still sees drags.
            return true;
        }
        return w->HandleMouse(m);
    }
    return false;
}

}  // namespace tavrin::ui
