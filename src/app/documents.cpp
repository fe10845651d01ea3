// Documents and windows: opening, saving, closing and quitting, the window list, the theme
// chooser and the about box; autosave's writing and the reaction to files changed on disk.
#include <algorithm>
#include <filesystem>
#include <system_error>
#include <variant>

#include <fmt/format.h>

#include "app/app.hpp"
#include "app/dialogs.hpp"
#include "base/path.hpp"
#include "platform/files.hpp"
#include "version/version.hpp"

namespace tavrin::app {

namespace fs = std::filesystem;

std::string App::windowTitle(const buffer::Buffer& buf) {
    std::string title = buf.Path().empty() ? "Untitled" : BaseName(buf.Path());
    if (buf.Modified()) {
        title += " *";
    }
    return title;
}

editor::View* App::activeView() const {
    const Document* d = windows_.Get<Document>(desktop_.Active());
    return d ? d->view : nullptr;
}

ui::Window* App::windowFor(const std::string& path) {
    std::string want = CanonicalKey(path);
    for (ui::Window* w : desktop_.Windows()) {
        Document* d = documentOf(w);
        if (d && !d->buf->Path().empty() && CanonicalKey(d->buf->Path()) == want) {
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

WindowEntry& App::addWindow(std::string title, std::unique_ptr<ui::Widget> widget,
                            WindowContent content) {
    auto window = ui::NewWindow(std::move(title), std::move(widget));
    window->SetGrow(ui::GrowBoth);
    window->SetClosable(true);
    window->SetBounds(newWindowBounds());
    WindowEntry& e = windows_.Add(std::move(window), std::move(content));
    desktop_.Add(e.window.get());
    return e;
}

void App::openBuffer(std::unique_ptr<buffer::Buffer> buf) {
    auto view = editor::NewView(*buf, clipboard_);
    editor::View* v = view.get();
    std::string title = windowTitle(*buf);
    FileStamp disk = diskWatch_.Stamp(buf->Path());
    WindowEntry& e = addWindow(std::move(title), std::move(view),
                               Document{.buf = std::move(buf), .view = v, .disk = disk});
    ui::Window* w = e.window.get();
    // The close box asks about unsaved changes like Ctrl-W; the window stays until answered.
    w->OnClose = [this, w] {
        closeWindow(w);
        return true;
    };
    v->OnChange = [this, w, v] { viewChanged(w, v); };
    v->OnCompletionRequest = [this] { RequestCompletion(); };
    // A server that is not ready yet hears of the file when it is (announceOpenDocuments).
    if (language_.Ready()) {
        language_.DidOpen(v->Buffer().Path(), SharedTextOf(v->Buffer()));
    }
}

void App::viewChanged(ui::Window* window, editor::View* view) {
    window->SetTitle(windowTitle(view->Buffer()));
    if (Document* d = documentOf(window)) {
        noteUnsent(*d);
    }
    refreshCompletionPrefix();
    autosave_.NoteEdit();
}

ui::Rect App::newWindowBounds() const {
    ui::Rect d = desktopRect();
    int offset = (windows_.Opened() % maxWindowOffsets) * newWindowOffset;
    return ui::Rect{d.X + offset, d.Y + offset, std::max(d.W - offset - 2, ui::MinWindowWidth),
                    std::max(d.H - offset, ui::MinWindowHeight)};
}

std::string App::currentDirectory() {
    Document* d = activeDocument();
    return d ? d->buf->Path() : std::string();
}

void App::SaveFile() {
    Document* d = activeDocument();
    if (!d) {
        return;
    }
    if (d->buf->Path().empty()) {
        SaveFileAs();
        return;
    }
    save(desktop_.Active(), d->buf->Path());
}

void App::SaveFileAs() {
    if (activeDocument()) {
        saveAs(desktop_.Active());
    }
}

void App::saveAs(ui::Window* window, std::function<void()> then) {
    auto fd =
        std::make_shared<FileDialog>(NewFileDialog("Save as", currentDirectory(), screenRect()));
    pushModal(std::move(fd->dialog), [this, window, fd, then = std::move(then)](ui::Result r) {
        if (r == ui::ResultOK && documentOf(window)) {
            save(window, fd->Path(), then);
        }
    });
}

void App::save(ui::Window* window, const std::string& path, std::function<void()> then) {
    Document* d = documentOf(window);
    if (!d || path.empty()) {
        return;
    }
    auto [title, question] = replaceQuestion(*d, path);
    if (question.empty()) {
        writeThen(window, path, then);
        return;
    }
    pushModal(NewConfirmDialog(title, question, screenRect()),
              [this, window, path, then = std::move(then)](ui::Result r) {
                  if (r == ui::ResultOK && documentOf(window)) {
                      writeThen(window, path, then);
                  }
              });
}

std::pair<std::string, std::string> App::replaceQuestion(const Document& d,
                                                         const std::string& path) const {
    // Looked at now rather than taken from the last turn's look: that look waits while keys
    // are queued, and a change made during a burst of typing must still be caught. Only a file
    // has content to lose; writing over anything else fails and says why.
    FileStamp now = StampOf(path);
    if (!now.regular) {
        return {};
    }
    std::string name = BaseName(path);
    if (!d.buf->Path().empty() && SamePath(d.buf->Path(), path)) {
        if (now == d.disk) {
            return {};
        }
        return {"Save", fmt::format("{} changed on disk. Overwrite it?", name)};
    }
    return {"Save as", fmt::format("{} already exists. Replace it?", name)};
}

void App::writeThen(ui::Window* window, const std::string& path, const std::function<void()>& then,
                    bool force) {
    auto st = write(window, path, force);
    if (!st && !force && Is(st.error(), buffer::ErrReadOnly)) {
        pushModal(
            NewConfirmDialog("Save", fmt::format("{} is read-only. Overwrite it?", BaseName(path)),
                             screenRect()),
            [this, window, path, then](ui::Result r) {
                if (r == ui::ResultOK && documentOf(window)) {
                    writeThen(window, path, then, true);
                }
            });
        return;
    }
    if (!st) {
        ShowMessage("Cannot save", st.error().text);
        return;
    }
    if (then) {
        then();
    }
}

tavrin::Status App::write(ui::Window* window, const std::string& path, bool force) {
    Document* d = documentOf(window);
    buffer::SaveOptions opts;
    opts.Force = force;
    opts.BackupDir = platform::UserStateDir(profile_.Slug);
    std::string previous = d->buf->Path();
    // The server has the text under the old name before it hears of the save.
    sendChanges(true);
    // A status query that fails counts as no file: the save then creates it.
    std::error_code ec;
    bool existed = fs::exists(path, ec) && !ec;
    auto saved = d->buf->SaveAs(path, opts);
    if (!saved) {
        return Fail(saved.error());
    }
    // The server forgets the old name; afterSave tells it about the new one.
    if (!previous.empty() && !SamePath(previous, path)) {
        language_.DidClose(previous);
    }
    afterSave(window, path, !existed);
    if (!saved->Warning.empty()) {
        Message(fmt::format("Saved {}, but {}", BaseName(path), saved->Warning));
    }
    return {};
}

void App::afterSave(ui::Window* window, const std::string& path, bool created) {
    Document* d = documentOf(window);
    d->disk = diskWatch_.Stamp(path);
    d->view->RefreshSyntax();
    window->SetTitle(windowTitle(*d->buf));
    announceSaved(path, *d->buf, created);
    Message("Saved " + BaseName(path));
    othersSeeTheWrite(window, path);
    refreshTree();
    reapplySettings(path);
}

const std::string& App::fileKey(Document& d) {
    if (d.keyOf != d.buf->Path()) {
        d.keyOf = d.buf->Path();
        d.key = CanonicalKey(d.keyOf);
    }
    return d.key;
}

void App::othersSeeTheWrite(ui::Window* window, const std::string& path) {
    std::string written = CanonicalKey(path);
    // A copy: a reload re-titles windows but must not be disturbed by the list changing.
    std::vector<ui::Window*> windows = desktop_.Windows();
    for (ui::Window* w : windows) {
        Document* d = documentOf(w);
        if (w == window || !d || d->buf->Path().empty() || fileKey(*d) != written) {
            continue;
        }
        if (d->buf->Modified()) {
            Message(BaseName(path) + " changed on disk; your unsaved changes are kept");
        } else {
            reloadFromDisk(w);
        }
    }
}

void App::CloseFile() {
    if (ui::Window* w = desktop_.Active()) {
        closeWindow(w);
    }
}

bool App::closeWindow(ui::Window* window) {
    WindowEntry* e = windows_.Find(window);
    if (e == nullptr) {
        return false;
    }
    // Each kind closes its own way; the call may end the entry, so nothing follows it.
    std::visit(Overloaded{
                   [&](Document&) { closeDocument(window); },
                   [&](TreeWindow&) { closeTree(); },
                   [&](TerminalWindow&) { closeTerminal(window); },
               },
               e->content);
    return true;
}

void App::closeDocument(ui::Window* window) {
    Document* d = documentOf(window);
    if (!d->buf->Modified() || savedByAutosave(window)) {
        discard(window);
        return;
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
}

void App::saveThen(ui::Window* window, std::function<void()> then) {
    Document* d = documentOf(window);
    if (!d) {
        return;
    }
    desktop_.Focus(window);
    // Without a name yet, the close or the quit goes on once it has been saved under one.
    if (d->buf->Path().empty()) {
        saveAs(window, std::move(then));
    } else {
        save(window, d->buf->Path(), std::move(then));
    }
}

void App::discard(ui::Window* window) {
    if (Document* d = documentOf(window); d && !d->buf->Path().empty()) {
        language_.DidClose(d->buf->Path());
    }
    desktop_.Remove(window);
    completion_.Hide();
    // The entry goes whole: its window first, then what the window's content referred to.
    windows_.Remove(window);
}

void App::Quit() {
    // Bottom first: the first window that must not go yet stops the quit with a question.
    for (ui::Window* w : desktop_.Windows()) {
        WindowEntry* e = windows_.Find(w);
        if (e == nullptr) {
            continue;
        }
        bool holdsQuit =
            std::visit(Overloaded{
                           [&](Document& d) { return d.buf->Modified() && !savedByAutosave(w); },
                           [&](TreeWindow&) { return false; },
                           [&](TerminalWindow&) { return false; },
                       },
                       e->content);
        if (holdsQuit) {
            confirmQuit(w);
            return;
        }
    }
    // No shell, nor anything started from one, outlives the editor.
    closeTerminals();
    autosave_.Cancel();
    quitting_ = true;
}

void App::handleEnd(const platform::EndEvent& e) {
    // What an interrupted paste brought is typing too.
    if (pasting_) {
        handlePaste(platform::PasteEvent{false});
    }
    ending_ = Ending{.Signal = e.Signal, .Report = keepUnsavedWork()};
    closeTerminals();
    autosave_.Cancel();
    quitting_ = true;
}

std::vector<std::string> App::keepUnsavedWork() {
    std::vector<std::string> report;
    std::string stateDir = platform::UserStateDir(profile_.Slug);
    for (ui::Window* w : desktop_.Windows()) {
        Document* d = documentOf(w);
        if (!d || !d->buf->Modified()) {
            continue;
        }
        // Never the file itself: it may hold what someone else wrote, and the user has not
        // chosen to replace it.
        std::string name = d->buf->Path().empty() ? "Untitled" : d->buf->Path();
        auto kept = d->buf->WriteRecoveryFile(stateDir);
        if (kept) {
            report.push_back(fmt::format("unsaved changes to {} kept in {}", name, *kept));
        } else {
            report.push_back(
                fmt::format("unsaved changes to {} lost: {}", name, kept.error().text));
        }
    }
    return report;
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

// --- autosave: the writing, on the UI thread, once the Autosave part says it is time ---

void App::SetAutosave(bool enabled, std::chrono::nanoseconds delay) {
    autosave_.Set(enabled, delay);
}

void App::SetClock(std::function<TimePoint()> now) { autosave_.SetClock(std::move(now)); }

void App::saveDueDocuments() {
    if (!autosave_.TakeDue()) {
        return;
    }
    // A copy: saving re-titles windows but must not be disturbed by the list changing.
    std::vector<ui::Window*> windows = desktop_.Windows();
    for (ui::Window* w : windows) {
        autosaveOne(w);
    }
}

void App::autosaveOne(ui::Window* window) {
    Document* d = documentOf(window);
    if (d && d->buf->Modified() && !d->buf->Path().empty()) {
        writeQuietly(window);
    }
}

bool App::writeQuietly(ui::Window* window) {
    Document* d = documentOf(window);
    std::string path = d->buf->Path();
    // Someone else's writing is never replaced unasked: the user saves such a file, and is
    // asked then.
    if (FileStamp now = StampOf(path); now.regular && now != d->disk) {
        Message(BaseName(path) + " changed on disk; not saved automatically");
        return false;
    }
    if (auto st = write(window, path); !st) {
        Message("Cannot save " + BaseName(path) + ": " + st.error().text);
        return false;
    }
    return true;
}

bool App::savedByAutosave(ui::Window* window) {
    Document* d = documentOf(window);
    return d && autosave_.Enabled() && d->buf->Modified() && !d->buf->Path().empty() &&
           writeQuietly(window);
}

// --- files changed by other programs: the UI thread's side of the disk watch ---

void App::reloadChangedFiles() {
    diskWatch_.BeginLook();
    // A copy: a reload re-titles windows but must not be disturbed by the list changing.
    std::vector<ui::Window*> windows = desktop_.Windows();
    for (ui::Window* w : windows) {
        Document* d = documentOf(w);
        if (!d || d->buf->Path().empty()) {
            continue;
        }
        // Also a buffer without unsaved changes whose text is older than the file: one whose
        // changes were undone after the file changed, or whose file another window wrote.
        DiskWatch::Seen seen = diskWatch_.Look(fileKey(*d), d->buf->Path());
        if (seen.changed || (!d->buf->Modified() && seen.now != d->disk)) {
            fileChangedOnDisk(w);
        }
    }
    diskWatch_.EndLook();
}

void App::fileChangedOnDisk(ui::Window* window) {
    Document* d = documentOf(window);
    std::string name = BaseName(d->buf->Path());
    if (d->buf->Modified()) {
        Message(name + " changed on disk; your unsaved changes are kept");
        return;
    }
    if (reloadFromDisk(window)) {
        Message("Reloaded " + name);
    }
}

bool App::reloadFromDisk(ui::Window* window) {
    Document* d = documentOf(window);
    // Stamped before reading: a write that lands while the file is read shows as a change at
    // the next look and is read then.
    d->disk = diskWatch_.Stamp(d->buf->Path());
    auto reloaded = d->buf->Reload();
    if (!reloaded || !*reloaded) {
        return false;
    }
    d->view->RefreshSyntax();
    window->SetTitle(windowTitle(*d->buf));
    noteUnsent(*d);
    return true;
}

}  // namespace tavrin::app
