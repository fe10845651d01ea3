#include "ui/window.hpp"

#include <algorithm>

#include "base/utf8.hpp"
#include "ui/draw.hpp"

namespace tavrin::ui {

using platform::MouseEvent;

namespace {

constexpr int boxWidth = 3;
constexpr int closeBoxOffset = 2;
constexpr int maximizeOffset = 4;  // from the right edge
constexpr int numberOffset = 6;    // from the right edge
constexpr int titleMargin = 11;    // cells of the top row the title leaves to the boxes

FrameKind frameKind(bool active) { return active ? FrameDouble : FrameSingle; }

const char* frameStyleKey(bool active) {
    return active ? "window.frame.active" : "window.frame.inactive";
}

const char* maximizeBoxLabelFor(bool maximized) { return maximized ? "[▬]" : "[■]"; }

// The title as the top row shows it: padded with a space each side, and cut with "… " to fit.
std::string titleText(const std::string& title, int width) {
    int room = width - titleMargin;
    if (utf8::StringWidth(title) + 2 <= room) {
        return " " + title + " ";
    }
    // A wide character that would straddle the cut goes; a space keeps the width exact.
    int used = 0;
    std::string cut(utf8::PrefixInCells(title, std::max(0, room - 3), &used));
    cut.append(static_cast<size_t>(std::max(0, room - 3 - used)), ' ');
    return " " + cut + "… ";
}

Rect fitRect(Rect b, Rect from, Rect to, Grow grow) {
    int w = b.W;
    int h = b.H;
    if (!from.IsEmpty()) {
        if (grow & GrowRight) {
            w += to.Right() - from.Right();
        }
        if (grow & GrowBottom) {
            h += to.Bottom() - from.Bottom();
        }
    }
    w = std::min(std::max(w, MinWindowWidth), to.W);
    h = std::min(std::max(h, MinWindowHeight), to.H);
    int x = std::max(std::min(b.X, to.Right() - w), to.X);
    int y = std::max(std::min(b.Y, to.Bottom() - h), to.Y);
    return {x, y, w, h};
}

}  // namespace

std::unique_ptr<Window> NewWindow(std::string title, std::unique_ptr<Widget> content) {
    return std::make_unique<Window>(std::move(title), std::move(content));
}

Window::Window(std::string title, std::unique_ptr<Widget> content)
    : title_(std::move(title)), content_(std::move(content)) {}

void Window::SetBounds(Rect r) {
    place(r);
    wanted_ = {r, area_, hasArea_};
}

void Window::place(Rect r) {
    bounds = r;
    if (content_) {
        content_->SetBounds(r.Inset(1, 1));
    }
}

Rect Window::fitted(const Placement& p) const {
    return hasArea_ ? fitRect(p.rect, p.in, area_, grow_) : p.rect;
}

void Window::Maximize(Rect area) {
    restore_ = wanted_;
    maximized_ = true;
    SetBounds(area);
}

void Window::Restore() {
    if (!maximized_) {
        return;
    }
    maximized_ = false;
    wanted_ = restore_;
    place(fitted(wanted_));
}

void Window::refit(Rect from, Rect to) {
    // Placements made before the window knew its desktop were made in the one it had then, or,
    // before the first layout, in the first real one.
    for (Placement* p : {&wanted_, &restore_}) {
        if (!p->known) {
            *p = {p->rect, from.IsEmpty() ? to : from, true};
        }
    }
    area_ = to;
    hasArea_ = true;
    place(fitted(wanted_));
}

bool Window::closeBoxShown() const { return closable_ && bounds.W > 7; }

bool Window::maximizeBoxShown() const { return OnMaximize && bounds.W > 9; }

void Window::Draw(const Painter& parent, const theme::Theme& theme) {
    int w = bounds.W;
    if (w < 2 || bounds.H < 2) {
        return;
    }
    DrawShadow(parent, parent.Local(bounds), theme.Style("shadow"));
    Painter p = parent.Sub(bounds);
    platform::Style frame = theme.Style(frameStyleKey(active_));
    // The frame covers the border; an opaque content covering the interior leaves nothing for a
    // background to show through.
    if (!content_ || !content_->Opaque() || content_->Bounds() != InteriorBounds()) {
        p.Clear(theme.Style("window.body"));
    }
    DrawFrame(p, p.Size(), frameKind(active_), frame);
    if (closeBoxShown()) {
        p.Text(closeBoxOffset, 0, "[x]", frame);
    }
    if (maximizeBoxShown()) {
        p.Text(w - maximizeOffset, 0, maximizeBoxLabelFor(maximized_), frame);
    }
    if (!title_.empty() && w - titleMargin >= 4) {
        std::string text = titleText(title_, w);
        int x = (w - utf8::StringWidth(text)) / 2;
        p.Text(x, 0, text, theme.Style(active_ ? "window.title.active" : "window.title.inactive"));
    }
    if (number_ >= 1 && number_ <= 9 && w >= 10) {
        p.SetCell(w - numberOffset, 0, static_cast<char32_t>(U'0' + number_), frame);
    }
    if (content_) {
        content_->Draw(p.Sub(InteriorBounds()), theme);
    }
}

bool Window::HandleKey(const platform::KeyEvent& k) { return content_ && content_->HandleKey(k); }

bool Window::HandleMouse(const MouseEvent& m) {
    if (Dragging()) {
        int dx = m.X - drag_.startX;
        int dy = m.Y - drag_.startY;
        Rect o = drag_.origin;
        if (drag_.mode == dragMove) {
            SetBounds(o.Move(dx, dy));
        } else {
            SetBounds({o.X, o.Y, std::max(MinWindowWidth, o.W + dx),
                       std::max(MinWindowHeight, o.H + dy)});
        }
        if ((m.Buttons & (platform::Button1 | platform::Button2 | platform::Button3)) == 0) {
            drag_.mode = dragNone;
        }
        return true;
    }
    if (!hit(m)) {
        return false;
    }
    if (InteriorBounds().Contains(m.X, m.Y)) {
        return content_ && content_->HandleMouse(m);
    }
    if (m.Buttons == platform::Button1) {
        startFrameAction(m);
    }
    return true;
}

bool Window::startFrameAction(const MouseEvent& m) {
    int col = m.X - bounds.X;
    bool top = m.Y == bounds.Y;
    if (top && closeBoxShown() && col >= closeBoxOffset && col < closeBoxOffset + boxWidth) {
        // A copy: the owner may destroy this window, and so the callback, from inside it.
        if (auto cb = OnClose) {
            cb();
        }
        return true;
    }
    int maxCol = bounds.W - maximizeOffset;
    if (top && maximizeBoxShown() && col >= maxCol && col < maxCol + boxWidth) {
        if (auto cb = OnMaximize) {
            cb();
        }
        return true;
    }
    bool corner = m.X == bounds.Right() - 1 && m.Y == bounds.Bottom() - 1;
    if (corner || top) {
        drag_ = DragState{corner ? dragResize : dragMove, m.X, m.Y, bounds};
        return true;
    }
    return false;
}

}  // namespace tavrin::ui
