/*
 * Keeps every open window's record in one vector of owned entries, looked up by the ui::Window
 * each holds with a linear pass. Add appends an entry and bumps the opened count, Remove hands
 * ownership back to the caller, and Find returns a pointer into the list.
 */
#include "app/windows.hpp"

#include <algorithm>

namespace tavrin::app {

WindowEntry& WindowList::Add(std::unique_ptr<ui::Window> window, WindowContent content) {
    entries_.push_back(std::make_unique<WindowEntry>(
        WindowEntry{.content = std::move(content), .window = std::move(window)}));
    ++opened_;
    return *entries_.back();
}

std::unique_ptr<WindowEntry> WindowList::Remove(const ui::Window* window) {
    auto it = std::find_if(entries_.begin(), entries_.end(),
                           [&](const auto& e) { return e->window.get() == window; });
    if (it == entries_.end()) {
        return nullptr;
    }
    // The entry is moved out before erase, so erase destroys only an empty pointer and the window
    // lives on in the returned record.
    std::unique_ptr<WindowEntry> e = std::move(*it);
    entries_.erase(it);
    return e;
}

WindowEntry* WindowList::Find(const ui::Window* window) const {
    if (window == nullptr) {
        return nullptr;
    }
    for (const auto& e : entries_) {
        if (e->window.get() == window) {
            return e.get();
        }
    }
    return nullptr;
}

}  // namespace tavrin::app
