#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "lsp/protocol.hpp"
#include "platform/event.hpp"
#include "theme/theme.hpp"
#include "ui/painter.hpp"
#include "ui/rect.hpp"

namespace tavrin::app {

inline constexpr int completionMaxRows = 8;
inline constexpr int completionMinWidth = 24;
inline constexpr int completionMaxWidth = 60;

// The label, and after two spaces the kind's short name when the item has a kind.
std::string entryText(const lsp::CompletionItem& item);

// The completion box: the server's candidates filtered by the word being typed, in a small
// framed list under (or above) the cursor. It is drawn above everything and takes keys and
// mouse events before anything else while it is visible. UI thread only.
class CompletionBox {
public:
    // Shows `items` filtered by `prefix` under the screen cell (cursorX, cursorY); stays hidden
    // when nothing matches.
    void Show(std::vector<lsp::CompletionItem> items, std::string prefix, int cursorX, int cursorY,
              ui::Rect screen);
    // Filters anew, from the first match, and fits the box to the matches on the side of the
    // cursor Show chose; hides the box when nothing matches any more.
    void SetPrefix(std::string prefix);
    // Hides the box, then hands the selected item to OnAccept.
    void Accept();
    void Hide();

    bool Visible() const { return visible_; }
    ui::Rect Bounds() const { return box_; }
    void SetBounds(ui::Rect r) { box_ = r; }
    // Widest entry text among the matches, in cells.
    int widestEntry() const;

    void Draw(const ui::Painter& p, const theme::Theme& theme) const;
    bool HandleKey(const platform::KeyEvent& k);
    bool HandleMouse(const platform::MouseEvent& m);

    // For the application and for tests.
    const std::vector<lsp::CompletionItem>& Items() const { return items_; }
    const std::vector<int>& Matches() const { return matches_; }
    int Selected() const { return selected_; }
    int Top() const { return top_; }
    const std::string& Prefix() const { return prefix_; }
    void move(int delta);

    std::function<void(const lsp::CompletionItem&)> OnAccept;

private:
    void refilter();
    void placeUnder(int cursorX, int cursorY, ui::Rect screen);
    // Sizes the box to the matches on the side placeUnder chose.
    void fit();
    int rows() const;
    void drawEntry(const ui::Painter& p, const theme::Theme& theme, int row) const;

    ui::Rect box_{};
    std::vector<lsp::CompletionItem> items_;
    std::vector<std::string> lowered_;  // the labels lower-cased, in items_ order
    std::vector<int> widths_;           // the entry texts' widths in cells, in items_ order
    std::vector<int> matches_;
    int selected_ = 0;
    int top_ = 0;
    std::string prefix_;
    bool visible_ = false;
    // Where Show placed the box: the cursor cell it hangs from and the area it stays within.
    int anchorX_ = 0, anchorY_ = 0;
    ui::Rect area_{};
    bool above_ = false;  // kept while the word grows: a box does not jump across the cursor
};

}  // namespace tavrin::app
