#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "app/disk_watch.hpp"
#include "app/terminal_window.hpp"
#include "app/tree_window.hpp"
#include "buffer/buffer.hpp"
#include "editor/view.hpp"
#include "ui/window.hpp"

namespace tavrin::app {

// The content of an editing window: the buffer it shows, owned here, and the editor view, owned
// by the window.
struct Document {
    std::unique_ptr<buffer::Buffer> buf;
    editor::View* view = nullptr;
    // CanonicalKey of keyOf, remembered: every turn looks the file up, and resolving the path
    // anew each time would cost a system call per directory of it.
    std::string keyOf{};
    std::string key{};
    // The file as the buffer last read or wrote it. A file on disk that differs from it holds
    // someone else's writing, which no save may replace unasked and autosave not at all.
    FileStamp disk{};
    // Edited since the language server last got the text: sent once a burst of keys ends, and
    // before any question to the server.
    bool unsent = false;
    // What the gutter marks were drawn from: the language service's diagnostics revision and the
    // file's key. The same pair again means the same marks.
    uint64_t marksRevision = 0;
    std::string marksKey{};
};

// What a window is, by what it holds. A new kind of window is a new alternative here; the
// compiler then points at every std::visit that has to say what the kind does.
using WindowContent = std::variant<Document, TreeWindow, TerminalWindow>;

// One window of any kind. The window is declared last so that it goes first: its content widget
// may refer to what the content record owns (a view to its buffer).
struct WindowEntry {
    WindowContent content;
    std::unique_ptr<ui::Window> window;
};

// Builds one visitor from lambdas, one per window kind: std::visit(Overloaded{...}, content).
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
// Spelled out for compilers that do not yet deduce an aggregate's arguments (clang 16).
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// The windows the application opened, of every kind; the desktop keeps the same windows in
// stacking order and is what to walk for "bottom first". UI thread only.
class WindowList {
public:
    WindowEntry& Add(std::unique_ptr<ui::Window> window, WindowContent content);
    // Takes the entry out of the list; the caller lets it go once nothing refers to it.
    std::unique_ptr<WindowEntry> Remove(const ui::Window* window);

    WindowEntry* Find(const ui::Window* window) const;
    // The content of `window` when it is of kind K, else null (also for no window).
    template <class K>
    K* Get(const ui::Window* window) const {
        WindowEntry* e = Find(window);
        return e ? std::get_if<K>(&e->content) : nullptr;
    }

    // Windows ever opened, of every kind: places the next new window. Only grows.
    int Opened() const { return opened_; }

private:
    // Entries are held by pointer so that references to them survive additions.
    std::vector<std::unique_ptr<WindowEntry>> entries_;
    int opened_ = 0;
};

}  // namespace tavrin::app
