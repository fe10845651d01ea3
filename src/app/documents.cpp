// Documents and windows: opening, saving, closing and quitting, the window list, the theme
// chooser and the about box.
#include <algorithm>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "app/app.hpp"
#include "app/dialogs.hpp"
#include "platform/files.hpp"
#include "version/version.hpp"

namespace tavrin::app {

namespace fs = std::filesystem;

namespace {

std::string baseName(const std::string& path) {
    fs::path p(path);
    std::string name = p.filename().string();
    return name.empty() ? path : name;
}

// Two paths name the same file when these are equal: absolute, with symbolic links resolved as
// far as the path exists.
std::string canonicalPath(const std::string& path) {
    std::error_code ec;
    fs::path abs = fs::absolute(path, ec);
    if (ec) {
        return path;
    }
    fs::path canon = fs::weakly_canonical(abs, ec);
    if (ec) {
        return abs.lexically_normal().string();
    }
    return canon.string();
}

}  // namespace

std::string App::windowTitle(const buffer::Buffer& buf) {
    std::string title = buf.Path().empty() ? "Untitled" : baseName(buf.Path());
    if (buf.Modified()) {
        title += " *";
    }
    return title;
}

App::document* App::documentOf(const ui::Window* w) {
    for (document& d : documents_) {
        if (d.window == w) {
            return &d;
        }
    }
    return nullptr;
}

App::document* App::activeDocument() { return documentOf(desktop_.Active()); }

editor::View* App::activeView() const {
    const ui::Window* w = desktop_.Active();
    for (const document& d : documents_) {
        if (d.window == w) {
            return d.view;
        }
    }
    return nullptr;
}

ui::Window* App::windowFor(const std::string& path) {
    std::string want = canonicalPath(path);
    for (ui::Window* w : desktop_.Windows()) {
        document* d = documentOf(w);
        if (d && !d->buf->Path().empty() && canonicalPath(d->buf->Path()) == want) {
            return w;
        }
    }
    return nullptr;
}

void App::Open(const std::string& path) {
    if (path.empty()) {
        return;
    }
    if (ui::Window* w = windowFor(path)) {
        desktop_.Focus(w);
        return;
    }
    auto buf = buffer::Open(path);
    if (!buf) {
        ShowMessage("Cannot open", buf.error().text);
        return;
    }
    openBuffer(std::move(*buf));
}

void App::OpenFile() {
    auto fd = std::make_shared<FileDialog>(NewFileDialog("Open", currentDirectory(), screenRect()));
    pushModal(std::move(fd->dialog), [this, fd](ui::Result r) {
        if (r == ui::ResultOK) {
            Open(fd->Path());
        }
    });
}

void App::NewFile() { openBuffer(buffer::New()); }

ui::Window* App::addWindow(std::string title, std::unique_ptr<ui::Widget> content) {
    auto window = ui::NewWindow(std::move(title), std::move(content));
    window->SetGrow(ui::GrowBoth);
    window->SetClosable(true);
    window->SetBounds(newWindowBounds());
    ui::Window* w = window.get();
    windows_.push_back(std::move(window));
    desktop_.Add(w);
    ++windowsOpened_;
    return w;
}

void App::openBuffer(std::unique_ptr<buffer::Buffer> buf) {
    auto view = editor::NewView(*buf, clipboard_);
    editor::View* v = view.get();
    std::string title = windowTitle(*buf);
    ui::Window* w = addWindow(std::move(title), std::move(view));
    // The close box asks about unsaved changes like Ctrl-W; the window stays until answered.
    w->OnClose = [this, w] {
        closeWindow(w);
        return true;
    };
    v->OnChange = [this, w, v] { viewChanged(w, v); };
    std::string path = buf->Path();
    documents_.push_back(document{.window = w, .view = v, .buf = std::move(buf)});
    stampFile(path);
}

void App::viewChanged(ui::Window* window, editor::View* view) {
    window->SetTitle(windowTitle(view->Buffer()));
    noteEdit();
}

ui::Rect App::newWindowBounds() const {
    ui::Rect d = desktopRect();
    int offset = (windowsOpened_ % maxWindowOffsets) * newWindowOffset;
    return ui::Rect{d.X + offset, d.Y + offset, std::max(d.W - offset - 2, ui::MinWindowWidth),
                    std::max(d.H - offset, ui::MinWindowHeight)};
}

std::string App::currentDirectory() {
    document* d = activeDocument();
    return d ? d->buf->Path() : std::string();
}

void App::SaveFile() {
    document* d = activeDocument();
    if (!d) {
        return;
    }
    if (d->buf->Path().empty()) {
        SaveFileAs();
        return;
    }
    save(d->window, d->buf->Path());
}

void App::SaveFileAs() {
    document* d = activeDocument();
    if (!d) {
        return;
    }
    ui::Window* w = d->window;
    auto fd =
        std::make_shared<FileDialog>(NewFileDialog("Save as", currentDirectory(), screenRect()));
    pushModal(std::move(fd->dialog), [this, w, fd](ui::Result r) {
        if (r == ui::ResultOK && documentOf(w)) {
            save(w, fd->Path());
        }
    });
}

bool App::save(ui::Window* window, const std::string& path) {
    document* d = documentOf(window);
    if (!d || path.empty()) {
        return false;
    }
    if (auto st = write(window, path); !st) {
        ShowMessage("Cannot save", st.error().text);
        return false;
    }
    return true;
}

tavrin::Status App::write(ui::Window* window, const std::string& path) {
    document* d = documentOf(window);
    buffer::SaveOptions opts;
    opts.BackupDir = platform::UserStateDir(profile_.Slug);
    auto saved = d->buf->SaveAs(path, opts);
    if (!saved) {
        return Fail(saved.error());
    }
    afterSave(window, path);
    if (!saved->Warning.empty()) {
        Message(fmt::format("Saved {}, but {}", baseName(path), saved->Warning));
    }
    return {};
}

void App::afterSave(ui::Window* window, const std::string& path) {
    document* d = documentOf(window);
    stampFile(path);
    d->view->RefreshSyntax();
    window->SetTitle(windowTitle(*d->buf));
    Message("Saved " + baseName(path));
    reapplySettings(path);
}

void App::CloseFile() {
    if (ui::Window* w = desktop_.Active()) {
        closeWindow(w);
    }
}

bool App::closeWindow(ui::Window* window) {
    document* d = documentOf(window);
    if (!d || !d->buf->Modified() || savedByAutosave(window)) {
        discard(window);
        return true;
    }
    pushModal(NewConfirmDialog("Close",
                               fmt::format("{} has unsaved changes. Save them?", window->Title()),
                               screenRect()),
              [this, window](ui::Result r) {
                  if (!documentOf(window)) {
                      return;
                  }
                  if (r == ui::ResultOK) {
                      saveThen(window, [this, window] { discard(window); });
                  } else if (r == ui::ResultNo) {
                      discard(window);
                  }
              });
    return true;
}

void App::saveThen(ui::Window* window, std::function<void()> then) {
    document* d = documentOf(window);
    if (!d) {
        return;
    }
    desktop_.Focus(window);
    if (!d->buf->Path().empty()) {
        if (save(window, d->buf->Path())) {
            then();
        }
        return;
    }
    // No name yet: ask for one, and go on with the close or the quit once it has been written.
    auto fd =
        std::make_shared<FileDialog>(NewFileDialog("Save as", currentDirectory(), screenRect()));
    pushModal(std::move(fd->dialog), [this, window, fd, then = std::move(then)](ui::Result r) {
        if (r == ui::ResultOK && documentOf(window) && save(window, fd->Path())) {
            then();
        }
    });
}

void App::discard(ui::Window* window) {
    desktop_.Remove(window);
    // The window owns the view, which refers to the buffer: the window goes first.
    std::unique_ptr<buffer::Buffer> buf;
    if (document* d = documentOf(window)) {
        buf = std::move(d->buf);
    }
    std::erase_if(documents_, [&](const document& d) { return d.window == window; });
    std::erase_if(windows_,
                  [&](const std::unique_ptr<ui::Window>& w) { return w.get() == window; });
}

void App::Quit() {
    for (ui::Window* w : desktop_.Windows()) {
        document* d = documentOf(w);
        if (d && d->buf->Modified() && !savedByAutosave(w)) {
            confirmQuit(w);
            return;
        }
    }
    cancelAutosave();
    quitting_ = true;
}

void App::confirmQuit(ui::Window* window) {
    pushModal(
        NewConfirmDialog("Exit", fmt::format("{} has unsaved changes. Save them?", window->Title()),
                         screenRect()),
        [this, window](ui::Result r) {
            if (!documentOf(window)) {
                return;
            }
            if (r == ui::ResultOK) {
                saveThen(window, [this, window] {
                    discard(window);
                    Quit();
                });
            } else if (r == ui::ResultNo) {
                discard(window);
                Quit();
            }
        });
}

void App::ListWindows() {
    const auto& ws = desktop_.Windows();
    if (ws.empty()) {
        return;
    }
    std::vector<std::string> items;
    std::vector<ui::Window*> targets(ws.begin(), ws.end());
    for (ui::Window* w : ws) {
        items.push_back(fmt::format("{}. {}", w->Number(), w->Title()));
    }
    ChoiceDialog cd =
        NewChoiceDialog("Windows", items, static_cast<int>(items.size()) - 1, screenRect());
    ui::ListBox* list = cd.list;
    pushModal(std::move(cd.dialog), [this, list, targets](ui::Result r) {
        int i = list->Selected();
        if (r != ui::ResultOK || i < 0 || i >= static_cast<int>(targets.size())) {
            return;
        }
        // The window may have gone while the list was open.
        const auto& now = desktop_.Windows();
        if (std::find(now.begin(), now.end(), targets[static_cast<size_t>(i)]) != now.end()) {
            desktop_.Focus(targets[static_cast<size_t>(i)]);
        }
    });
}

void App::MaximizeWindow() {
    if (ui::Window* w = desktop_.Active()) {
        desktop_.ToggleMaximize(w);
    }
}

void App::ChooseTheme() {
    std::vector<std::string> names = theme::Available(profile_.ThemeDir());
    auto it = std::find(names.begin(), names.end(), themeName_);
    int selected = it == names.end() ? 0 : static_cast<int>(it - names.begin());
    ChoiceDialog cd = NewChoiceDialog("Theme", names, selected, screenRect());
    ui::ListBox* list = cd.list;
    pushModal(std::move(cd.dialog), [this, list, names](ui::Result r) {
        int i = list->Selected();
        if (r != ui::ResultOK || i < 0 || i >= static_cast<int>(names.size())) {
            return;
        }
        setTheme(names[static_cast<size_t>(i)]);
        Message("Theme: " + theme_->Name());
        // After the message: a failure to record the choice replaces it.
        rememberTheme(themeName_);
    });
}

std::string App::aboutText() const {
    version::Info v = version::Current();
    std::string text = fmt::format("{} {}\n\nA Tavrin C-style editor for {},\nwritten in C++.\n\n",
                                   profile_.Name, v.Number, profile_.Language);
    if (!v.Commit.empty()) {
        text += "Commit: " + v.Commit + "\n";
    }
    if (std::string built = v.BuiltAt(); !built.empty()) {
        text += "Built:  " + built + "\n";
    }
    text += "Theme:  " + theme_->Name();
    return text;
}

void App::ShowAbout() { ShowMessage("About", aboutText()); }

}  // namespace tavrin::app
