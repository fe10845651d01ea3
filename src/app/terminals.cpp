// Terminal windows: a shell beside the code, opened with F8, closed with its window or when the
// shell ends.
#include <filesystem>
#include <system_error>

#include "app/app.hpp"
#include "base/path.hpp"

namespace tavrin::app {

namespace fs = std::filesystem;

void App::NewTerminal() {
    // The user's shell without arguments, in the editor's environment, at the default size until
    // the window's first layout gives it its own.
    terminal::ViewOptions options;
    options.Options.Dir = terminalDirectory();
    // Both run on the view's threads: they only wake the loop, whose turn reads the view.
    options.OnChange = [this] { wake(); };
    options.OnExit = [this] { wake(); };
    auto view = terminal::NewView(std::move(options));
    if (!view) {
        reportTerminalFailure(view.error());
        return;
    }
    terminal::View* v = view->get();
    std::string title = v->Title();
    WindowEntry& e = addWindow(std::move(title), std::move(*view), TerminalWindow{.view = v});
    ui::Window* w = e.window.get();
    w->OnClose = [this, w] {
        closeTerminal(w);
        return true;
    };
}

void App::reportTerminalFailure(const Error& err) { ShowMessage("Terminal", err.text); }

std::string App::terminalDirectory() {
    // The shell starts beside the file being edited, where its commands most likely apply.
    if (Document* d = activeDocument(); d && !d->buf->Path().empty()) {
        std::error_code ec;
        fs::path abs = fs::absolute(fs::path(d->buf->Path()), ec);
        if (!ec) {
            return abs.parent_path().string();
        }
    }
    auto wd = WorkingDirectory();
    return wd ? *wd : std::string();
}

terminal::View* App::activeTerminal() const {
    const TerminalWindow* t = windows_.Get<TerminalWindow>(desktop_.Active());
    return t ? t->view : nullptr;
}

void App::closeTerminal(ui::Window* window) {
    TerminalWindow* t = windows_.Get<TerminalWindow>(window);
    if (t == nullptr) {
        return;
    }
    // Whatever the session reports, the child and its jobs are gone and the window goes.
    (void)t->view->Close();
    discard(window);
}

void App::closeTerminals() {
    // A copy: closing changes the list.
    std::vector<ui::Window*> windows = desktop_.Windows();
    for (ui::Window* w : windows) {
        closeTerminal(w);
    }
}

void App::refreshTerminalTitles() {
    std::vector<ui::Window*> windows = desktop_.Windows();
    for (ui::Window* w : windows) {
        TerminalWindow* t = windows_.Get<TerminalWindow>(w);
        if (t == nullptr) {
            continue;
        }
        if (t->view->Exited()) {
            closeTerminal(w);
            continue;
        }
        std::string title = t->view->Title();
        if (title != w->Title()) {
            w->SetTitle(std::move(title));
        }
    }
}

bool App::terminalTakesKey(const platform::KeyEvent& k) const {
    return activeTerminal() != nullptr && !editorOwnedKey(k);
}

bool App::handleTerminalKey(const platform::KeyEvent& k) {
    return terminalTakesKey(k) && desktop_.HandleKey(k);
}

}  // namespace tavrin::app
