#pragma once

#include <functional>
#include <memory>
#include <string>

#include "filetree/tree.hpp"
#include "ui/mouse.hpp"
#include "ui/widget.hpp"

namespace tavrin::filetree {

// How many rows one notch of the mouse wheel moves the selection.
inline constexpr int wheelStep = 3;

// The project tree as a widget: one row per visible node, a selected row, and a scroll bar in
// the last column. Enter or a second click on the selected row opens a file (OnOpen) or folds
// and unfolds a directory.
//
// For the window that holds it: make the tree with New(dir, {.Wake = wake}) (its error is the
// message to show), the view with NewView, set OnOpen and OnMessage, and call Refresh after
// saves and after tools ran. Directories read in the background are taken in when the view
// draws, after `wake` brought the loop round (Poll takes them in at once). Change the tree
// through the view, which keeps the selection on its path.
class View final : public ui::FocusBox {
public:
    explicit View(std::unique_ptr<Tree> tree);
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    // Called with the path of a file the user chooses, exactly as on disk.
    std::function<void(const std::string& path)> OnOpen;
    // Called with a line for the status line: a directory the user opened cannot be read.
    std::function<void(const std::string& text)> OnMessage;

    // The root directory's name, safe to show.
    std::string Title() const;
    Tree& Root() { return *tree_; }
    // The node of the selected row; none when there are no rows. Valid until the tree changes.
    Node* Selected();
    int SelectedRow() const { return selected_; }
    int Top() const { return top_; }

    // A directory folds or unfolds, a file is opened.
    void Choose();
    // Reads the loaded directories again; the selection stays on its path, or at its row when
    // the path is gone.
    void Refresh();
    // Takes in finished reads, keeping the selection on its path; whether anything changed.
    bool Poll();

    void Draw(const ui::Painter& p, const theme::Theme& theme) override;
    bool HandleKey(const platform::KeyEvent& k) override;
    bool HandleMouse(const platform::MouseEvent& m) override;
    bool Opaque() const override { return true; }

private:
    // Runs `change` on the tree; when it changed the rows, selects the row of the path that was
    // selected before, or keeps the row index within the rows when it is gone.
    template <class F>
    void keepSelection(F&& change);
    void moveTo(int row);
    void expandOrDescend();
    void collapseOrAscend();
    void clickRow(int y, bool press);
    void clickScrollBar(int y);

    std::unique_ptr<Tree> tree_;
    int selected_ = 0;  // row index
    int top_ = 0;       // first row shown
    ui::PressTracker presses_;
};

std::unique_ptr<View> NewView(std::unique_ptr<Tree> tree);

}  // namespace tavrin::filetree
