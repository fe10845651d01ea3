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
      diskWatch_([this] { wake(); }),
      autosave_([this] { wake(); }),
      language_(profile_.Server, profile_.Name, [this] { wake(); }),
      changeTimer_([this] { wakeForWork(); }) {
    commands_ = commandTable();
    status_ = ui::NewStatusBar(StatusItemsFrom(commands_));
    setTheme(themeName);
    screen_.EnablePaste();
    // A hang-up or a termination signal comes through the loop, which keeps unsaved work first.
    screen_.DeliverEndSignals();
    menu_ = ui::NewMenuBar(buildMenus());
    completion_.OnAccept = [this](const lsp::CompletionItem& item) { acceptCompletion(item); };
    // Copies also reach the terminal's clipboard, so text copied here pastes in other programs.
    clipboard_.OnSet = [this](const std::string& text) { screen_.SetClipboard(text); };
}

App::~App() {
    // Their threads call wake, which uses the screen: stop them before anything else goes.
    closeTerminals();
    changeTimer_.Stop();
    language_.Stop();
    diskWatch_.Stop();
    autosave_.Stop();
}

Messages App::messages() {
    return Messages{
        .Status = [this](std::string text) { Message(std::move(text)); },
        .Box = [this](const std::string& title,
                      const std::string& text) { ShowMessage(title, text); },
    };
}

void App::Run() {
    // A test clock stands in for the watcher's ticker too: the test runs the turns that look at
    // the disk.
    if (autosave_.RealClock()) {
        diskWatch_.Start();
    }
    // Whoever runs the loop sees the state as it is now, whatever changed it meanwhile.
    frameDue_ = true;
    while (!quitting_ && Step()) {
    }
    diskWatch_.Stop();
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
    if (catchUp && frameDue_) {
        draw();
        lastFrame_ = now;
        frameDue_ = false;
    }
    std::optional<Event> e = screen_.PollEvent();
    if (!e) {
        return false;
    }
    handle(*e);
    return true;
}

void App::wake() {
    frameWanted_ = true;
    wakeForWork();
}

void App::wakeForWork() {
    if (!wakePending_.exchange(true)) {
        screen_.PostInterrupt();
    }
}

void App::tick(bool lookAtDisk) {
    announceOpenDocuments();
    if (lookAtDisk) {
        reloadChangedFiles();
    }
    saveDueDocuments();
    refreshTerminalTitles();
    // A burst of queued keys sends the text once, when it ends; marks are only seen drawn.
    if (lookAtDisk) {
        sendChanges(false);
        refreshMarks();
    }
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
    modals_.Draw(p, *theme_);
    completion_.Draw(p, *theme_);
    screen_.Show();
}

void App::updateStatus() {
    Document* d = activeDocument();
    if (!d) {
        status_->SetExtra(language_.Status());
        return;
    }
    std::optional<lsp::Diagnostic> err;
    if (!d->buf->Path().empty()) {
        err = language_.FirstErrorAt(fileKey(*d));
    }
    status_->SetExtra(err ? fmt::format("{}  ⚠ {}", d->view->CursorStatus(), err->Message)
                          : fmt::format("{}  {}", d->view->CursorStatus(), language_.Status()));
}

void App::handle(const Event& e) {
    if (!std::holds_alternative<platform::InterruptEvent>(e)) {
        frameDue_ = true;
    }
    if (const auto* k = std::get_if<KeyEvent>(&e)) {
        handleKey(*k);
    } else if (const auto* m = std::get_if<MouseEvent>(&e)) {
        handleMouse(*m);
    } else if (const auto* p = std::get_if<platform::PasteEvent>(&e)) {
        handlePaste(*p);
    } else if (std::holds_alternative<platform::ResizeEvent>(e)) {
        resize();
    } else if (const auto* end = std::get_if<platform::EndEvent>(&e)) {
        handleEnd(*end);
    } else if (std::holds_alternative<platform::InterruptEvent>(e)) {
        // Cleared before the turn that follows reads any state, so a wake-up that arrives
        // during the turn posts a new event rather than being lost.
        wakePending_ = false;
        if (frameWanted_.exchange(false)) {
            frameDue_ = true;
        }
    }
    announceOpenDocuments();
    settleModals();
}

void App::handleMouse(const MouseEvent& m) {
    ui::MouseAction action = button_.Next(m);
    // The completion box lies above everything; a press outside it hides it and goes on to
    // what lies under it.
    if (completion_.HandleMouse(m)) {
        if (action == ui::MouseAction::Press) {
            pressLayer_ = MouseLayer::None;
        }
        return;
    }
    if (action == ui::MouseAction::Drag || action == ui::MouseAction::Release) {
        MouseLayer layer = pressLayer_;
        if (action == ui::MouseAction::Release) {
            pressLayer_ = MouseLayer::None;
        }
        switch (layer) {
            case MouseLayer::Dialog:
                // The dialog that took the press, if it is still the one on top.
                if (ui::Dialog* top = modals_.Top(); top && pressModalsUnchanged()) {
                    top->HandleMouse(m, action);
                }
                return;
            case MouseLayer::Menu: menu_->HandleMouse(m, action); return;
            case MouseLayer::Status: status_->HandleMouse(m, action); return;
            case MouseLayer::Desktop:
                // A dialog the press opened holds the drags; the release still ends what the press
                // started (a window move or a selection).
                if (action == ui::MouseAction::Release || pressModalsUnchanged()) {
                    desktop_.HandleMouse(m, action);
                }
                return;
            case MouseLayer::None: return;
        }
        return;
    }
    int modalsBefore = modals_.Count();
    uint64_t pushesBefore = modals_.Pushes();
    MouseLayer layer = MouseLayer::None;
    if (ui::Dialog* top = modals_.Top()) {
        top->HandleMouse(m, action);
        layer = MouseLayer::Dialog;
    } else if (menu_->HandleMouse(m, action)) {
        layer = MouseLayer::Menu;
    } else if (status_->Bounds().Contains(m.X, m.Y) && status_->HandleMouse(m, action)) {
        layer = MouseLayer::Status;
    } else if (desktop_.HandleMouse(m, action)) {
        layer = MouseLayer::Desktop;
    }
    if (action == ui::MouseAction::Press) {
        pressLayer_ = layer;
        pressModals_ = modalsBefore;
        pressPushes_ = pushesBefore;
    }
}

// Whether the modal stack is as it was at the press, so that no dialog opened or closed since.
bool App::pressModalsUnchanged() const {
    return modals_.Count() == pressModals_ && modals_.Pushes() == pressPushes_;
}

void App::resize() {
    screen_.Sync();
    completion_.Hide();
    modals_.CenterIn(screenRect());
}

void App::ShowMessage(const std::string& title, const std::string& message) {
    pushModal(NewMessageDialog(title, message, screenRect()));
}

void App::Message(std::string text) { status_->SetMessage(std::move(text)); }

void App::pushModal(std::unique_ptr<ui::Dialog> dialog, std::function<void(ui::Result)> onClose) {
    completion_.Hide();
    modals_.Push(std::move(dialog), std::move(onClose));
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
