#pragma once

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/style.hpp"

// The character grid of one terminal window: visible rows, scroll-back, cursor, drawing style,
// scroll region, modes, and the primary screen put aside while the alternate one is shown.
namespace tavrin::terminal {

// How many combining marks (and other zero-width characters) a cell keeps with its character;
// further ones are dropped.
inline constexpr int MaxMarks = 2;

// The Rune of the cell that holds the right half of a wide character, whose left half is the
// cell before it. It lies outside Unicode, so no text can produce it.
inline constexpr char32_t WideTail = 0x110000;

// One cell of the terminal: a character, the zero-width characters that joined it, and its
// style. A blank cell is a space in some style. A wide character takes two cells: itself, then a
// WideTail cell.
struct Cell {
    char32_t Rune = U' ';
    platform::Style style;
    std::array<char32_t, MaxMarks> Marks{};  // in order; unused slots are 0
    constexpr bool operator==(const Cell&) const = default;
};

// The screen cells `r` takes: 2 for wide characters (CJK, most emoji), 0 for combining marks and
// other zero-width characters, else 1.
int RuneWidth(char32_t r);

// The character sets a terminal can designate; the rest of the ISO 2022 machinery is absent.
enum Charset : uint8_t {
    CharsetASCII,
    // DEC special graphics: line drawing in place of the lower-case letters, as ncurses and
    // dialog draw boxes.
    CharsetDECGraphics,
};

// The designated sets G0 and G1 and which of them is in use (shifted in by SI, out by SO).
struct Charsets {
    std::array<Charset, 2> G{CharsetASCII, CharsetASCII};
    uint8_t Shift = 0;
    Charset Active() const { return G[Shift]; }
    bool operator==(const Charsets&) const = default;
};

// One row of cells.
using Line = std::vector<Cell>;

// Zero-based cursor position in screen cells.
struct Cursor {
    int Row = 0;
    int Col = 0;
    bool operator==(const Cursor&) const = default;
};

enum EraseMode { EraseToEnd = 0, EraseToStart = 1, EraseAll = 2 };

inline constexpr int DefaultScrollback = 2000;
inline constexpr int TabWidth = 8;

// A fixed-capacity ring of rows, oldest first. Appending to a full ring hands the evicted row
// back to the caller, so its storage can be reused without a new allocation.
class History {
public:
    explicit History(int limit = DefaultScrollback) : limit_(limit < 0 ? 0 : limit) {}

    int Len() const { return static_cast<int>(rows_.size()); }
    int Limit() const { return static_cast<int>(limit_); }
    // Row i, 0 being the oldest; 0 <= i < Len().
    const Line& At(int i) const;
    // Appends `row`; when that exceeds the limit, the oldest row is removed and returned (so a
    // limit of 0 returns `row` itself). Otherwise returns an empty row.
    Line Push(Line row);
    // Changes the limit, dropping the oldest rows that no longer fit.
    void SetLimit(int limit);
    void Clear();

private:
    void linearize();

    // Grows up to limit_ with head_ at 0; once full, head_ marks the oldest row.
    std::vector<Line> rows_;
    size_t head_ = 0;
    size_t limit_;
};

// Screen is the terminal model the parser drives and the terminal view draws. It has no lock of
// its own: its owner serialises every call. Every operation clamps what it receives, so any
// integer is a safe argument.
class Screen {
public:
    Screen(int width, int height);

    // --- size ---
    int Width() const { return width_; }
    int Height() const { return height_; }
    // (width, height)
    std::pair<int, int> Size() const { return {width_, height_}; }
    void Resize(int width, int height);
    void Reset();

    // --- cursor ---
    terminal::Cursor Cursor() const { return cursor_; }
    void MoveTo(int row, int col);
    void MoveBy(int rows, int cols);
    void CarriageReturn();
    void Backspace();
    void Tab();
    void LineFeed();
    void ReverseLineFeed();
    // Save and restore the cursor, the style and the character sets. The primary and the
    // alternate screen each keep a slot of their own, so a full-screen program cannot move the
    // shell's saved cursor.
    void SaveCursor();
    void RestoreCursor();
    // Whether the cursor sits on the last column with the next character due on the next row.
    bool WrapPending() const { return wrapPending_; }

    // --- content ---
    // Writes a character at the cursor: a wide one takes two cells (wrapping first when only
    // one is left), a zero-width one joins the character before the cursor.
    void WriteRune(char32_t r);
    // Writes each byte of `text` exactly as WriteRune would; every byte must be printable ASCII
    // (0x20..0x7E). This is the hot path of plain output, a row segment at a time.
    void WriteASCII(std::string_view text);
    // Writes the last character written n more times (REP); nothing before any was written.
    void Repeat(int n);
    void EraseDisplay(EraseMode mode);
    void EraseLine(EraseMode mode);
    void EraseChars(int n);
    void InsertChars(int n);
    void DeleteChars(int n);
    void InsertLines(int n);
    void DeleteLines(int n);
    void ScrollUp(int n);
    void ScrollDown(int n);
    void SetScrollRegion(int top, int bottom);
    int ScrollTop() const { return top_; }
    int ScrollBottom() const { return bottom_; }

    // --- modes and style ---
    platform::Style Style() const { return style_; }
    void SetStyle(platform::Style s) { style_ = s; }
    bool AutoWrap() const { return autoWrap_; }
    void SetAutoWrap(bool on);
    bool CursorVisible() const { return cursorVisible_; }
    void SetCursorVisible(bool on) { cursorVisible_ = on; }
    bool ApplicationCursor() const { return applicationCursor_; }
    void SetApplicationCursor(bool on) { applicationCursor_ = on; }
    bool Alternate() const { return alternate_; }
    void UseAlternate(bool on);
    // Whether the program asked for pastes to be bracketed (CSI ? 2004 h).
    bool BracketedPaste() const { return bracketedPaste_; }
    void SetBracketedPaste(bool on) { bracketedPaste_ = on; }
    const terminal::Charsets& Charsets() const { return charsets_; }
    void DesignateCharset(int g, Charset set) { charsets_.G[g & 1] = set; }
    void ShiftCharset(int g) { charsets_.Shift = static_cast<uint8_t>(g & 1); }

    // --- reading for display ---
    // Row `row` of the visible screen, 0 <= row < Height(); valid until the next change.
    std::span<const Cell> Line(int row) const { return rowAt(row); }
    int ScrollbackLen() const { return history_.Len(); }
    // Scroll-back row i, 0 being the oldest; each keeps the width it had when it left the screen.
    std::span<const Cell> ScrollbackLine(int i) const { return history_.At(i); }
    int MaxScrollback() const { return history_.Limit(); }
    // Changes the scroll-back limit (of the put-aside primary screen too), dropping the oldest
    // rows beyond it.
    void SetMaxScrollback(int n);

private:
    using Row = std::vector<Cell>;

    // What SaveCursor keeps.
    struct Saved {
        terminal::Cursor cursor;
        platform::Style style;
        terminal::Charsets charsets;
    };

    Cell blank() const { return Cell{U' ', style_, {}}; }
    Row& rowAt(int row) {
        assert(row >= 0 && row < height_);
        int i = first_ + row;
        return rows_[static_cast<size_t>(i >= height_ ? i - height_ : i)];
    }
    const Row& rowAt(int row) const {
        assert(row >= 0 && row < height_);
        int i = first_ + row;
        return rows_[static_cast<size_t>(i >= height_ ? i - height_ : i)];
    }
    Row blankRow();
    void blankCells(Row& row, int from, int to);  // cells [from, to) of `row`
    // Mends a wide character cut at the boundary before column `col` (0..width): a head without
    // its tail, or a tail without its head, becomes a space.
    void mendWide(Row& row, int col);
    void addMark(char32_t mark);
    // A row that leaves the screen at the top: into the scroll-back when that is kept, else
    // its storage becomes the spare for the next blank row.
    void retire(Row&& row, bool keep);
    void shiftDown(int from, int n);
    void shiftUp(int from, int n);
    void fullRegion() { top_ = 0, bottom_ = height_ - 1; }
    void clampCursor();
    void freshRows();

    int width_;
    int height_;
    std::vector<Row> rows_;  // a ring of height_ rows; screen row 0 is rows_[first_]
    int first_ = 0;
    History history_;
    Row spare_;  // storage of a dropped row, reused by the next blank row

    terminal::Cursor cursor_;
    platform::Style style_;
    std::array<Saved, 2> saved_{};  // the primary screen's slot, then the alternate's
    terminal::Charsets charsets_;
    char32_t last_ = 0;  // the last character written, for Repeat; 0: none yet
    int top_ = 0;
    int bottom_;
    bool cursorVisible_ = true;
    bool autoWrap_ = true;
    bool applicationCursor_ = false;
    bool wrapPending_ = false;
    bool alternate_ = false;
    bool bracketedPaste_ = false;

    // The primary screen while the alternate one is shown; empty otherwise. Its rows are kept
    // in screen order (not as a ring).
    std::vector<Row> primaryLines_;
    terminal::Cursor primaryCursor_;
    platform::Style primaryStyle_;
    History primaryHistory_{0};
};

}  // namespace tavrin::terminal
