#pragma once

#include <functional>
#include <string>

namespace tavrin::editor {

// The one process-local clipboard shared by every editor view and agent window. It is not the
// system's clipboard; the application may mirror it there through OnSet.
class Clipboard {
public:
    const std::string& Text() const { return text_; }
    bool Empty() const { return text_.empty(); }

    // Replaces the text, then runs OnSet with it.
    void SetText(std::string text) {
        text_ = std::move(text);
        if (auto cb = OnSet) {
            cb(text_);
        }
    }

    // Optional: runs after every SetText with the new text. The application sends it on to the
    // terminal's system clipboard. Runs on the UI thread, like everything that sets the text.
    std::function<void(const std::string& text)> OnSet;

private:
    std::string text_;
};

}  // namespace tavrin::editor
