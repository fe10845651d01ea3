#include "app/modal_stack.hpp"

namespace tavrin::app {

void ModalStack::Push(std::unique_ptr<ui::Dialog> dialog, std::function<void(ui::Result)> onClose) {
    modals_.push_back(Modal{std::move(dialog), std::move(onClose)});
    ++pushes_;
}

void ModalStack::Settle() {
    while (!modals_.empty() && modals_.back().dialog->Result() != ui::ResultNone) {
        // The dialog stays alive until its close action has run: the action reads its controls.
        Modal done = std::move(modals_.back());
        modals_.pop_back();
        if (done.onClose) {
            done.onClose(done.dialog->Result());
        }
    }
}

void ModalStack::Draw(const ui::Painter& p, const theme::Theme& theme) {
    for (Modal& m : modals_) {
        m.dialog->Draw(p, theme);
    }
}

void ModalStack::CenterIn(ui::Rect screen) {
    for (Modal& m : modals_) {
        m.dialog->CenterIn(screen);
    }
}

}  // namespace tavrin::app
