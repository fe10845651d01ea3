#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/event.hpp"
#include "theme/theme.hpp"
#include "ui/dialog.hpp"
#include "ui/painter.hpp"

namespace tavrin::app {

// The open modal dialogs, bottom first. The top one takes every key and mouse event while any
// is open; all are drawn, bottom first. UI thread only.
class ModalStack {
public:
    // A dialog on the stack and what to do with its result once it is finished.
    struct Modal {
        std::unique_ptr<ui::Dialog> dialog;
        std::function<void(ui::Result)> onClose;  // empty: nothing to do
    };

    void Push(std::unique_ptr<ui::Dialog> dialog, std::function<void(ui::Result)> onClose);
    // Pops every finished dialog from the top, running its close action after the pop; a close
    // action may push a new dialog, which is unfinished and so stops the loop.
    void Settle();

    bool Empty() const { return modals_.empty(); }
    int Count() const { return static_cast<int>(modals_.size()); }
    ui::Dialog* Top() const { return modals_.empty() ? nullptr : modals_.back().dialog.get(); }
    // Counts every push, so that "the same top dialog" can be told from a new one at the same
    // address.
    uint64_t Pushes() const { return pushes_; }

    void Draw(const ui::Painter& p, const theme::Theme& theme);
    // Re-centres every dialog, after the screen changed size.
    void CenterIn(ui::Rect screen);

private:
    std::vector<Modal> modals_;
    uint64_t pushes_ = 0;
};

}  // namespace tavrin::app
