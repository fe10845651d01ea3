// Autosave: modified files are written a quiet while after the last edit, on the UI thread; the
// timer only wakes the loop when that while is over.
#include <filesystem>

#include "app/app.hpp"

namespace tavrin::app {

void App::SetClock(std::function<TimePoint()> now) {
    now_ = std::move(now);
    realClock_ = false;
    autosaveTimer_.Cancel();
}

void App::SetAutosave(bool enabled, std::chrono::nanoseconds delay) {
    autosave_.enabled = enabled;
    if (delay > std::chrono::nanoseconds::zero()) {
        autosave_.delay = delay;
    }
    if (!enabled) {
        cancelAutosave();
    }
}

void App::noteEdit() {
    if (!autosave_.enabled) {
        return;
    }
    autosave_.due = now_() + autosave_.delay;
    armAutosave();
}

void App::armAutosave() {
    if (realClock_) {
        autosaveTimer_.Arm(autosave_.delay);
    }
}

void App::cancelAutosave() {
    autosave_.due.reset();
    autosaveTimer_.Cancel();
}

void App::saveDueDocuments() {
    if (!autosave_.due || now_() < *autosave_.due) {
        return;
    }
    cancelAutosave();
    // A copy: saving re-titles windows but must not be disturbed by the list changing.
    std::vector<ui::Window*> windows = desktop_.Windows();
    for (ui::Window* w : windows) {
        autosaveOne(w);
    }
}

void App::autosaveOne(ui::Window* window) {
    document* d = documentOf(window);
    if (d && d->buf->Modified() && !d->buf->Path().empty()) {
        writeQuietly(window);
    }
}

bool App::writeQuietly(ui::Window* window) {
    document* d = documentOf(window);
    std::string path = d->buf->Path();
    if (auto st = write(window, path); !st) {
        Message("Cannot save " + std::filesystem::path(path).filename().string() + ": " +
                st.error().text);
        return false;
    }
    return true;
}

bool App::savedByAutosave(ui::Window* window) {
    document* d = documentOf(window);
    return d && autosave_.enabled && d->buf->Modified() && !d->buf->Path().empty() &&
           writeQuietly(window);
}

}  // namespace tavrin::app
