#include "app/app.hpp"

#include <algorithm>
#include <chrono>
#include <variant>

#include <fmt/format.h>

#include "app/dialogs.hpp"
#include "theme/reduce.hpp"
#include "ui/painter.hpp"

namespace tavrin::app {

using platform::Event;
using platform::KeyEvent;
using platform::MouseEvent;

App::App(platform::Screen& screen, const std::string& themeName, profile::Profile profile)
    : screen_(screen),
      profile_(std::move(profile)),
      now_([] { return std::chrono::steady_clock::now(); }),
      autosaveTimer_([this] { wake(); }) {
    status_ = ui::NewStatusBar({
        {"F2", "Save", [this] { SaveFile(); }},
        {"F3", "Open", [this] { OpenFile(); }},
        {"F6", "Window", [this] { NextWindow(); }},
        {"F7", "Next", [this] { FindNext(); }},
        {"F10", "Menu", [this] { menu_->OpenMenu(0); }},
        {"Alt-X", "Exit", [this] { Quit(); }},
    });
    setTheme(themeName);
    screen_.EnablePaste();
    menu_ = ui::NewMenuBar(buildMenus());
    // Copies also reach the terminal's clipboard, so text copied here pastes in other programs.
    clipboard_.OnSet = [this](const std::string& text) { screen_.SetClipboard(text); };
}

App::~App() {
    autosaveTimer_.Stop();
    // Views reference buffers owned by documents_; windows own the views. Drop the windows
    // first so no view outlives its buffer.
    for (auto& w : windows_) {
        desktop_.Remove(w.get());
    }
    windows_.clear();
    documents_.clear();
}

void App::Run() {
    std::function<void()> stopWatching = watchFiles();
    while (!quitting_ && Step()) {
    }
    stopWatching();
}

bool App::Step() {
    // A frame the next key replaces at once is not worth sending: while keys are queued (a
    // fast typist, a paste, a held key) frames are skipped, yet one is drawn at least every
    // maxFrameInterval so the screen keeps up with a long burst. The look at the disk, a system
    // call per open file, waits the same way; a change made on disk meanwhile is noticed when
    // the burst ends.
    auto now = std::chrono::steady_clock::now();
    bool catchUp = !screen_.HasPendingEvent() || now - lastFrame_ >= maxFrameInterval;
    tick(catchUp);
    layout();
    if (catchUp) {
        draw();
        lastFrame_ = now;
    }
    std::optional<Event> e = screen_.PollEvent();
    if (!e) {
        return false;
    }
    handle(*e);
    return true;
}

void App::wake() {
    if (!wakePending_.exchange(true)) {
        screen_.PostInterrupt();
    }
}

void App::tick(bool lookAtDisk) {
    if (lookAtDisk) {
        reloadChangedFiles();
    }
    saveDueDocuments();
}

void App::layout() {
    int w = screen_.Width();
    int h = screen_.Height();
    menu_->SetBounds({0, 0, w, menuBarHeight});
    status_->SetBounds({0, std::max(h - statusBarHeight, 0), w, statusBarHeight});
    desktop_.SetBounds(desktopRect());
}

void App::draw() {
    ui::Painter p = ui::NewPainter(screen_);
    screen_.HideCursor();
    desktop_.Draw(p.Sub(desktop_.Bounds()), *theme_);
    updateStatus();
    status_->Draw(p, *theme_);
    menu_->Draw(p, *theme_);
    for (modal& m : modals_) {
        m.dialog->Draw(p, *theme_);
    }
    screen_.Show();
}

void App::updateStatus() {
    if (editor::View* v = activeView()) {
        status_->SetExtra(v->CursorStatus());
    } else {
        status_->SetExtra("");
    }
}

void App::handle(const Event& e) {
    if (const auto* k = std::get_if<KeyEvent>(&e)) {
        handleKey(*k);
    } else if (const auto* m = std::get_if<MouseEvent>(&e)) {
        handleMouse(*m);
    } else if (const auto* p = std::get_if<platform::PasteEvent>(&e)) {
        handlePaste(*p);
    } else if (std::holds_alternative<platform::ResizeEvent>(e)) {
        resize();
    } else if (std::holds_alternative<platform::InterruptEvent>(e)) {
        // Cleared before the turn that follows reads any state, so a wake-up that arrives
        // during the turn posts a new event rather than being lost.
        wakePending_ = false;
    }
    settleModals();
}

void App::handleMouse(const MouseEvent& m) {
    if (!modals_.empty()) {
        modals_.back().dialog->HandleMouse(m);
        return;
    }
    if (menu_->HandleMouse(m)) {
        return;
    }
    if (status_->Bounds().Contains(m.X, m.Y) && status_->HandleMouse(m)) {
        return;
    }
    desktop_.HandleMouse(m);
}

void App::resize() {
    screen_.Sync();
    ui::Rect r = screenRect();
    for (modal& m : modals_) {
        m.dialog->CenterIn(r);
    }
}

void App::ShowMessage(const std::string& title, const std::string& message) {
    pushModal(NewMessageDialog(title, message, screenRect()));
}

void App::Message(std::string text) { status_->SetMessage(std::move(text)); }

void App::pushModal(std::unique_ptr<ui::Dialog> dialog, std::function<void(ui::Result)> onClose) {
    modals_.push_back(modal{std::move(dialog), std::move(onClose)});
}

void App::settleModals() {
    while (!modals_.empty() && modals_.back().dialog->Result() != ui::ResultNone) {
        // The dialog stays alive until its close action has run: the action reads its controls.
        modal done = std::move(modals_.back());
        modals_.pop_back();
        if (done.onClose) {
            done.onClose(done.dialog->Result());
        }
    }
}

ui::Dialog* App::TopModal() const {
    return modals_.empty() ? nullptr : modals_.back().dialog.get();
}

ui::Rect App::screenRect() const { return {0, 0, screen_.Width(), screen_.Height()}; }

ui::Rect App::desktopRect() const {
    return {0, menuBarHeight, screen_.Width(),
            std::max(screen_.Height() - menuBarHeight - statusBarHeight, 0)};
}

void App::setTheme(const std::string& name) {
    auto loaded = theme::Load(name, profile_.ThemeDir());
    if (loaded) {
        theme_ = *loaded;
        themeName_ = name;
    } else {
        theme_ = theme::Default(profile_.ThemeDir());
        themeName_ = "tavrin-classic";
    }
    theme_ = theme::ReduceColors(theme_, screen_.Colors());
    applyCursorStyle();
}

void App::applyCursorStyle() {
    screen_.SetCursorStyle(platform::CursorShape::SteadyBlock, theme_->Style("editor.cursor").Bg);
}

}  // namespace tavrin::app
