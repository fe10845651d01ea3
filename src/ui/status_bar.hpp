#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/mouse.hpp"
#include "ui/widget.hpp"

namespace tavrin::ui {

// A clickable key hint on the status line: "F2 Save".
struct StatusItem {
    std::string Key{};
    std::string Label{};
    std::function<void()> Action{};  // optional

    // Cells the hint takes: the key, a space, the label and two spaces.
    int width() const;
};

// The bottom row of the screen: key hints, or a message in their place, and an extra text at
// the right end. It uses no keys.
class StatusBar final : public Box {
public:
    explicit StatusBar(std::vector<StatusItem> items) : items_(std::move(items)) {}

    void Draw(const Painter& p, const theme::Theme& theme) override;
    // Every event on the bar is used; a press on a hint runs its action unless a message hides
    // the hints.
    bool HandleMouse(const platform::MouseEvent& m) override;
    bool HandleMouse(const platform::MouseEvent& m, MouseAction action);

    const std::vector<StatusItem>& Items() const { return items_; }
    void SetItems(std::vector<StatusItem> items) { items_ = std::move(items); }
    // A non-empty message replaces the hints until it is cleared with an empty one.
    void SetMessage(std::string text) { message_ = std::move(text); }
    const std::string& Message() const { return message_; }
    void SetExtra(std::string text) { extra_ = std::move(text); }
    const std::string& Extra() const { return extra_; }

private:
    int extraColumn() const;
    int drawExtra(const Painter& p, const theme::Theme& theme) const;
    void drawItems(const Painter& p, const theme::Theme& theme, int limit) const;

    std::vector<StatusItem> items_;
    std::string message_;
    std::string extra_;
    PressTracker press_;  // only when driven on its own, without the routing
};

std::unique_ptr<StatusBar> NewStatusBar(std::vector<StatusItem> items);

}  // namespace tavrin::ui
