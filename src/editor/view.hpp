#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "buffer/buffer.hpp"
#include "editor/buffer_lines.hpp"
#include "editor/clipboard.hpp"
#include "platform/event.hpp"
#include "syntax/cache.hpp"
#include "theme/theme.hpp"
#include "ui/painter.hpp"
#include "ui/widget.hpp"

namespace tavrin::editor {

// The severity of a diagnostic mark on a line, lowest first; MarkNone means no mark.
enum Severity : uint8_t {
    MarkNone = 0,
    MarkHint = 1,
    MarkInformation = 2,
    MarkWarning = 3,
    MarkError = 4,
};

// The gutter glyph and style key of each severity, indexed by it; MarkNone has neither.
inline constexpr std::array<char32_t, 5> markGlyphs = {U' ', U'·', U'i', U'!', U'×'};
inline constexpr std::array<std::string_view, 5> markStyles = {
    "", "diagnostic.info", "diagnostic.info", "diagnostic.warning", "diagnostic.error"};

// One severity per marked line, by zero-based line index.
using Marks = std::map<int, Severity>;

// Presses at the same place within this time form one series: two select a word.
inline constexpr std::chrono::milliseconds doubleClickWithin{400};
// Lines one notch of the mouse wheel scrolls.
inline constexpr int wheelStep = 3;

// A cell of the screen, in absolute screen coordinates.
struct ScreenCell {
    int X = 0;
    int Y = 0;
    bool operator==(const ScreenCell&) const = default;
};

// The editing widget of a document window: one buffer drawn with a gutter of line numbers and
// diagnostic marks, syntax colours, the current line, the selection, the cursor and scroll
// bars along the right and bottom edges, and keys and mouse turned into buffer operations.
//
// The view keeps its own scroll position and, whenever it draws, scrolls so that the cursor is
// in sight. It owns the highlight cache of its buffer. UI thread only.
class View final : public ui::FocusBox {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // `buf` and `clipboard` belong to the application and must outlive the view. The language
    // is detected from the buffer's path and first line; line numbers are on; the view starts
    // focused and reads the system's steady clock.
    View(buffer::Buffer& buf, Clipboard& clipboard);
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    buffer::Buffer& Buffer() const { return *buf_; }
    bool LineNumbers() const { return lineNumbers_; }
    void SetLineNumbers(bool on) { lineNumbers_ = on; }
    // Replaces the time source of click counting.
    void SetClock(Clock now) { now_ = std::move(now); }

    // Detects the language again from the buffer's path and first line and starts the
    // highlight afresh; for after a save under a new name and after a reload.
    void RefreshSyntax();
    const syntax::Language& Language() const { return highlight_.GetLanguage(); }

    // Replaces the diagnostic marks.
    void SetMarks(Marks marks) { marks_ = std::move(marks); }
    const Marks& GetMarks() const { return marks_; }

    // Scrolling. `top` is the first buffer line shown, limited to the text's lines; drawing
    // scrolls back as far as it must to keep the cursor in sight.
    int TopLine() const { return top_; }
    int LeftColumn() const { return left_; }
    // The height of the text area in rows.
    int VisibleLines() const;
    void ScrollTo(int line);
    void ScrollBy(int lines) { ScrollTo(top_ + lines); }
    void EnsureCursorVisible();

    // "line:column" of the cursor, both 1-based, the column in runes.
    std::string CursorStatus() const;
    // The screen cell of the cursor, whether or not it is inside the view.
    ScreenCell CursorScreenPosition() const;

    void Draw(const ui::Painter& p, const theme::Theme& theme) override;
    bool Opaque() const override { return true; }
    bool HandleKey(const platform::KeyEvent& k) override;
    bool HandleMouse(const platform::MouseEvent& m) override;

    // Commands, also run from the application's menus. Those that return a flag say whether
    // they did anything.

    // Puts a non-empty selection into the clipboard; without one the clipboard keeps its text.
    bool Copy();
    // Copy, then deletes the selection.
    bool Cut();
    // Inserts the clipboard's text, replacing the selection; nothing for an empty clipboard.
    bool Paste();
    // Inserts `text` (lines broken at LF) exactly as given, replacing the selection, as one undo
    // step whatever its length: what a paste puts in, with no indentation added.
    void InsertText(std::string_view text);
    bool Undo();
    bool Redo();
    void SelectAll();
    // Opens an empty line above the cursor's.
    void InsertLine();
    void DeleteLine();
    // Moves the cursor to the start of 1-based line `n`, clamped to the text.
    void GoToLine(int n);
    // With a selection, puts a tab before each of its lines; otherwise inserts a tab.
    void Indent();
    // Takes one level of indentation off each line of the selection, or off the cursor's line.
    void Unindent();
    // Inserts `text`, putting the cursor line's indentation before each of its non-empty lines
    // after the first.
    void InsertSnippet(std::string_view text);
    // The run of word runes that ends at the cursor; empty when none does.
    std::string WordBeforeCursor() const;
    // Replaces WordBeforeCursor with `text` in one step.
    void ReplaceWordBeforeCursor(std::string_view text);
    std::string SelectedText() const { return buf_->SelectedText(); }

    // Optional callbacks. OnChange: the text may have changed. OnCursorMove: the cursor or the
    // selection moved. OnCompletionRequest: the user asked for completion. Each may be replaced
    // from inside its own call.
    std::function<void()> OnChange;
    std::function<void()> OnCursorMove;
    std::function<void()> OnCompletionRequest;

private:
    // The last primary press: where, when, and how many presses its series holds so far.
    struct Click {
        buffer::Position at;
        std::chrono::steady_clock::time_point when;
        int count = 0;
    };

    // The text area in view coordinates.
    struct Area {
        int X = 0;
        int W = 0;
        int H = 0;
    };

    struct styles;

    int gutterWidth() const;
    Area textArea() const;
    int longestVisibleLine(int rows);

    void drawLineNumber(const ui::Painter& p, int row, int line, const styles& st) const;
    void drawMark(const ui::Painter& p, int row, int line, const styles& st) const;
    void drawLineText(const ui::Painter& p, int row, int line, const styles& st);
    void drawScrollBars(const ui::Painter& p, const styles& st);
    void placeCursor(const ui::Painter& p, const styles& st) const;

    bool handleMovement(const platform::KeyEvent& k);
    bool handleClipboard(const platform::KeyEvent& k);
    bool handleEditing(const platform::KeyEvent& k);
    bool handleCommand(const platform::KeyEvent& k);
    bool handleTyping(const platform::KeyEvent& k);
    void movePage(int direction, bool extend);

    buffer::Position positionAt(int x, int y) const;
    void pressOrDrag(int x, int y);
    // A press on a scroll bar (view coordinates): scrolls and returns true; false elsewhere.
    bool scrollBarPress(int x, int y);
    // Moves the cursor into the visible rows after a scroll, keeping its screen column.
    void cursorIntoView();
    int countClick(buffer::Position at);

    // Replaces lines start.Line .. end.Line by `transform` of each, as one step.
    void reindent(buffer::Position start, buffer::Position end,
                  const std::function<std::string(std::string_view)>& transform);

    void notifyChange();
    void cursorMoved();
    void requestCompletion();

    buffer::Buffer* buf_;   // the application's; outlives the view
    Clipboard* clipboard_;  // the application's; outlives the view
    BufferLines lines_;     // before highlight_, which borrows it
    syntax::Cache highlight_;
    int top_ = 0;
    int left_ = 0;
    bool lineNumbers_ = true;
    Clock now_;
    Click lastClick_;
    Marks marks_;
    bool selecting_ = false;  // the primary button has been down since a press in the view

    // longestVisibleLine of the last frame, reused while nothing it depends on changed.
    struct {
        int64_t revision = -1;
        int top = -1;
        int rows = -1;
        int width = 1;
    } longest_;
    // Per visible rune of the line being drawn: where it is and what colours it. Kept between
    // lines and frames so drawing allocates nothing once warm.
    struct Glyph {
        char32_t rune;
        int col;    // display column of its first cell
        int cells;  // cells it takes
    };
    std::vector<Glyph> glyphs_;
    std::vector<int8_t> classes_;  // class of each glyph, -1 for none
};

// A new view of `buf`; see View's constructor.
std::unique_ptr<View> NewView(buffer::Buffer& buf, Clipboard& clipboard);

}  // namespace tavrin::editor
