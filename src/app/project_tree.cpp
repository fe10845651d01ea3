// The project tree window: at most one, opened from the Window menu or F9.
#include <fmt/format.h>

#include "app/app.hpp"
#include "base/path.hpp"

namespace tavrin::app {

// At most one tree window exists, and a second call focuses it. Otherwise the tree is built on the
// working directory; each failure is shown in a message box and adds no window.
void App::ProjectTree() {
    if (treeWindow_ != nullptr) {
        desktop_.Focus(treeWindow_);
        return;
    }
    auto wd = WorkingDirectory();
    if (!wd) {
        ShowMessage("Project tree", "Cannot tell which directory this is:\n" + wd.error().text);
        return;
    }
    // The Wake callback lets the tree request a turn of the loop.
    auto tree = filetree::New(*wd, {.Wake = [this] { wake(); }});
    if (!tree) {
        ShowMessage("Project tree", tree.error().text);
        return;
    }
    auto view = filetree::NewView(std::move(*tree));
    filetree::View* v = view.get();
    v->OnOpen = [this](const std::string& path) { Open(path); };
    v->OnMessage = [this](const std::string& text) { Message(text); };
    std::string title = v->Title();
    WindowEntry& e = addWindow(std::move(title), std::move(view), TreeWindow{.view = v});
    ui::Window* w = e.window.get();
    // Closing by any route goes through closeTree, which clears treeWindow_ so the next call
    // builds a new tree; returning true lets the close proceed.
    w->OnClose = [this] {
        closeTree();
        return true;
    };
    treeWindow_ = w;
}

void App::closeTree() {
    if (treeWindow_ == nullptr) {
        return;
    }
    // std::exchange clears treeWindow_ before discard, so a repeated call returns at once.
    ui::Window* w = std::exchange(treeWindow_, nullptr);
    discard(w);
}

void App::refreshTree() {
    // Get yields null when no tree window is open, and then nothing happens.
    if (TreeWindow* t = windows_.Get<TreeWindow>(treeWindow_)) {
        t->view->Refresh();
    }
}

}  // namespace tavrin::app
