/*
 * Keeps a terminal's visible grid of cells and its scrollback, and applies the cursor, write,
 * erase, insert/delete and scroll operations to it. Rows sit in a ring offset by first_, so a
 * whole-screen scroll retires the top row and reuses a blank one instead of moving every row. Rows
 * leaving the screen or history are recycled through spare_ to reuse their allocations. A wide
 * character fills a head cell plus a WideTail cell, and each edit that may split such a pair calls
 * mendWide on the cut edges to blank the orphaned half. wrapPending_ records that the last column
 * was written, so the wrap happens on the next printable character, and most cursor and edit calls
 * clear it.
 */
#include "terminal/screen.hpp"

#include "base/utf8.hpp"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <utility>

#include <utf8proc.h>

namespace tavrin::terminal {

namespace {

// Clamping happens before the cast, so a widened sum past the int range yields lo or hi instead of
// wrapping.
int clampInt(long long v, int lo, int hi) {
    return static_cast<int>(std::clamp<long long>(v, lo, hi));
}

// Fills [first, last) with `value` by doubling copies: wide block copies beat a store per field,
// and blank rows are the bulk of what scrolling writes.
void fillCells(Cell* first, Cell* last, const Cell& value) {
    size_t n = static_cast<size_t>(last - first);
    if (n == 0) {
        return;
    }
    first[0] = value;
    // Each pass copies the filled prefix right after itself, so the filled length doubles and
    // source and destination never overlap: for n = 10 the copies are 1, 2, 4, then 2 cells, the
    // last capped by n - done.
    for (size_t done = 1; done < n;) {
        size_t k = std::min(done, n - done);
        std::memcpy(first + done, first, k * sizeof(Cell));
        done += k;
    }
}

bool isWideHead(const Cell& c) {
    // The 0x1100 floor is a cheap pre-test before the width lookup, and WideTail is excluded
    // explicitly so a tail is never taken for a head.
    return c.Rune >= 0x1100 && c.Rune != WideTail && RuneWidth(c.Rune) == 2;
}

// The one precomposed character that `base` followed by `mark` stands for, if there is one:
// decomposed text (file names from some systems) then shows as well as composed text.
char32_t compose(char32_t base, char32_t mark) {
    utf8proc_int32_t buf[2] = {static_cast<utf8proc_int32_t>(base),
                               static_cast<utf8proc_int32_t>(mark)};
    // With composition on, a pair that has a precomposed form shrinks to length 1; any other
    // result means there is no single character, reported as 0. UTF8PROC_STABLE limits this to
    // stable compositions.
    utf8proc_ssize_t n = utf8proc_normalize_utf32(
        buf, 2, static_cast<utf8proc_option_t>(UTF8PROC_COMPOSE | UTF8PROC_STABLE));
    return n == 1 ? static_cast<char32_t>(buf[0]) : 0;
}

}  // namespace

// Gives 0 for zero-width runes such as combining marks, which WriteRune attaches as marks, and 2
// for wide ones. Runes past utf8::MaxRune count as width 1 rather than being passed to utf8proc.
int RuneWidth(char32_t r) {
    if (r < 0x300) {
        return 1;  // ASCII and Latin: no wide and no combining characters below here
    }
    if (r > utf8::MaxRune) {
        return 1;
    }
    return utf8proc_charwidth(static_cast<utf8proc_int32_t>(r));
}

// --- History ---

const Line& History::At(int i) const {
    // Index 0 is the oldest kept row: once the ring is full head_ holds the oldest, and indices
    // wrap past the vector end. E.g. with 4 rows and head_ 3, i = 2 gives k = 5, which is
    // rows_[1].
    assert(i >= 0 && static_cast<size_t>(i) < rows_.size());
    size_t k = head_ + static_cast<size_t>(i);
    return rows_[k >= rows_.size() ? k - rows_.size() : k];
}

// Returns a row the caller may reuse: the row itself when the limit is 0, an empty row while the
// vector is still growing, and otherwise the evicted oldest row, whose slot takes the new row as
// head_ moves on.
Line History::Push(Line row) {
    if (limit_ == 0) {
        return row;
    }
    if (rows_.size() < limit_) {
        rows_.push_back(std::move(row));
        return {};
    }
    Line oldest = std::exchange(rows_[head_], std::move(row));
    head_ = head_ + 1 == limit_ ? 0 : head_ + 1;
    return oldest;
}

void History::linearize() {
    // Puts the oldest row at index 0 so SetLimit can trim the oldest rows from the front with one
    // erase.
    std::rotate(rows_.begin(), rows_.begin() + static_cast<std::ptrdiff_t>(head_), rows_.end());
    head_ = 0;
}

void History::SetLimit(int limit) {
    // A negative limit means no scrollback at all.
    size_t n = limit < 0 ? 0 : static_cast<size_t>(limit);
    linearize();
    // Shrinking drops the oldest rows; e.g. 10 rows with limit 4 erases the first 6. Growing keeps
    // every row, and head_ 0 stays correct because Push appends until the new limit is reached.
    if (rows_.size() > n) {
        rows_.erase(rows_.begin(), rows_.begin() + static_cast<std::ptrdiff_t>(rows_.size() - n));
    }
    limit_ = n;
}

void History::Clear() {
    rows_.clear();
    head_ = 0;
}

// --- Screen ---

Screen::Screen(int width, int height)
    : width_(std::max(1, width)), height_(std::max(1, height)), bottom_(height_ - 1) {
    freshRows();
}

void Screen::freshRows() {
    // Existing rows are refilled with blank() rather than replaced, and first_ goes back to 0
    // because the rows are now in screen order.
    rows_.resize(static_cast<size_t>(height_));
    for (Row& r : rows_) {
        r.assign(static_cast<size_t>(width_), blank());
    }
    first_ = 0;
}

Screen::Row Screen::blankRow() {
    // Reuses spare_'s buffer when a row was retired there, so scrolling does not allocate a row
    // each time. Resize alone would keep the old cells, hence the explicit fill.
    Row r = std::move(spare_);
    spare_.clear();
    r.resize(static_cast<size_t>(width_));
    fillCells(r.data(), r.data() + width_, blank());
    return r;
}

void Screen::blankCells(Row& row, int from, int to) {
    fillCells(row.data() + from, row.data() + to, blank());
}

// The row returned by Push becomes spare_ only if it owns storage, so the empty row from a
// still-growing history does not displace a spare.
void Screen::retire(Row&& row, bool keep) {
    if (keep) {
        Row evicted = history_.Push(std::move(row));
        if (evicted.capacity() > 0) {
            spare_ = std::move(evicted);
        }
    } else {
        spare_ = std::move(row);
    }
}

void Screen::clampCursor() {
    cursor_.Row = std::clamp(cursor_.Row, 0, height_ - 1);
    cursor_.Col = std::clamp(cursor_.Col, 0, width_ - 1);
}

// --- size ---

void Screen::Resize(int width, int height) {
    width = std::max(1, width);
    height = std::max(1, height);
    if (width == width_ && height == height_) {
        return;
    }
    // Drop rows from the top only as far as needed to keep the cursor row on the screen; below
    // the cursor, rows that no longer fit are lost instead.
    int drop = std::min(std::max(0, height_ - height), std::max(0, cursor_.Row - height + 1));
    // This is the same rule ScrollUp uses: only the primary screen with a region starting at row 0
    // and a nonzero limit feeds history.
    bool keep = !alternate_ && top_ == 0 && history_.Limit() > 0;
    Cell pad = blank();
    for (int i = 0; i < drop; ++i) {
        Row r = std::move(rowAt(i));
        // Dropped rows take the new width before entering history, and mendWide at that width
        // blanks a head whose tail was cut off.
        r.resize(static_cast<size_t>(width), pad);
        mendWide(r, width);
        retire(std::move(r), keep);
    }
    // Rows past the old height start empty and become blanks through the resize below.
    std::vector<Row> next(static_cast<size_t>(height));
    for (int i = 0; i < height; ++i) {
        int src = drop + i;
        if (src < height_) {
            next[static_cast<size_t>(i)] = std::move(rowAt(src));
        }
        next[static_cast<size_t>(i)].resize(static_cast<size_t>(width), pad);
        mendWide(next[static_cast<size_t>(i)], width);
    }
    rows_ = std::move(next);
    first_ = 0;
    width_ = width;
    height_ = height;
    cursor_.Row -= drop;
    fullRegion();
    clampCursor();
    wrapPending_ = false;

    // The set-aside primary rows are resized too, padded in the primary style, so leaving the
    // alternate screen restores rows of the current size; rows past the new height are lost from
    // the bottom.
    if (alternate_) {
        Cell primaryPad{U' ', primaryStyle_, {}};
        primaryLines_.resize(static_cast<size_t>(height));
        for (Row& r : primaryLines_) {
            r.resize(static_cast<size_t>(width), primaryPad);
            mendWide(r, width);
        }
        // Only upper bounds are applied here, because the saved cursor came from an already
        // clamped cursor_.
        primaryCursor_.Row = std::min(primaryCursor_.Row, height - 1);
        primaryCursor_.Col = std::min(primaryCursor_.Col, width - 1);
    }
}

// Returns to the primary screen without restoring its rows: the set-aside primary content is
// discarded, the current grid is blanked, and the scrollback is emptied but keeps its limit.
void Screen::Reset() {
    alternate_ = false;
    primaryLines_ = {};
    primaryHistory_ = History(0);
    style_ = {};
    saved_ = {};
    charsets_ = {};
    last_ = 0;
    bracketedPaste_ = false;
    freshRows();
    history_.Clear();
    cursor_ = {};
    cursorVisible_ = true;
    autoWrap_ = true;
    applicationCursor_ = false;
    wrapPending_ = false;
    fullRegion();
}

// --- cursor ---

void Screen::MoveTo(int row, int col) {
    // Positions are absolute and clamped to the whole screen, not to the scroll region.
    cursor_.Row = std::clamp(row, 0, height_ - 1);
    cursor_.Col = std::clamp(col, 0, width_ - 1);
    wrapPending_ = false;
}

void Screen::MoveBy(int rows, int cols) {
    // Widened so that a huge count from the parser cannot overflow.
    cursor_.Row = clampInt(static_cast<long long>(cursor_.Row) + rows, 0, height_ - 1);
    cursor_.Col = clampInt(static_cast<long long>(cursor_.Col) + cols, 0, width_ - 1);
    wrapPending_ = false;
}

void Screen::CarriageReturn() {
    cursor_.Col = 0;
    wrapPending_ = false;
}

void Screen::Backspace() {
    if (cursor_.Col > 0) {
        --cursor_.Col;
    }
    wrapPending_ = false;
}

void Screen::Tab() {
    // Moves to the next multiple of TabWidth and stops at the last column; e.g. with TabWidth 8,
    // column 5 goes to 8 and column 8 goes to 16.
    cursor_.Col = std::min(width_ - 1, (cursor_.Col / TabWidth + 1) * TabWidth);
    wrapPending_ = false;
}

void Screen::LineFeed() {
    wrapPending_ = false;
    // Scrolling happens only on the region's bottom row. Below the region the cursor moves down
    // until the last screen row, where it stays.
    if (cursor_.Row == bottom_) {
        ScrollUp(1);
    } else if (cursor_.Row < height_ - 1) {
        ++cursor_.Row;
    }
}

void Screen::ReverseLineFeed() {
    wrapPending_ = false;
    // Mirrors LineFeed: only the region's top row scrolls down, and above the region the cursor
    // stops at row 0.
    if (cursor_.Row == top_) {
        ScrollDown(1);
    } else if (cursor_.Row > 0) {
        --cursor_.Row;
    }
}

// There is one saved slot per screen, indexed by alternate_, so a save on the alternate screen
// does not overwrite the primary's.
void Screen::SaveCursor() { saved_[alternate_] = Saved{cursor_, style_, charsets_}; }

void Screen::RestoreCursor() {
    const Saved& s = saved_[alternate_];
    cursor_ = s.cursor;
    style_ = s.style;
    charsets_ = s.charsets;
    // Clamped because the screen may have been resized since the save.
    clampCursor();
    wrapPending_ = false;
}

// --- content ---

void Screen::mendWide(Row& row, int col) {
    // Repairs a wide pair cut at the boundary before col: a head at col - 1 without its tail at
    // col loses its rune, and so does a tail at col without a head before it. Cleared cells keep
    // their style, and col may be 0 or row.size(), where the missing neighbour counts as absent.
    int w = static_cast<int>(row.size());
    auto clear = [](Cell& c) {
        c.Rune = U' ';
        c.Marks = {};
    };
    if (col > 0 && col <= w && isWideHead(row[static_cast<size_t>(col - 1)]) &&
        (col == w || row[static_cast<size_t>(col)].Rune != WideTail)) {
        clear(row[static_cast<size_t>(col - 1)]);
    }
    if (col >= 0 && col < w && row[static_cast<size_t>(col)].Rune == WideTail &&
        (col == 0 || !isWideHead(row[static_cast<size_t>(col - 1)]))) {
        clear(row[static_cast<size_t>(col)]);
    }
}

void Screen::addMark(char32_t mark) {
    // The character before the cursor, or under it while a wrap is pending; nothing at the start
    // of a row.
    int col = wrapPending_ ? cursor_.Col : cursor_.Col - 1;
    if (col < 0) {
        return;
    }
    Row& row = rowAt(cursor_.Row);
    // A mark after a wide character attaches to its head, not to the tail cell.
    if (row[static_cast<size_t>(col)].Rune == WideTail && col > 0) {
        --col;
    }
    Cell& c = row[static_cast<size_t>(col)];
    // Composition is tried only on a bare base with no marks yet, and is kept only if the width
    // stays the same, so the cell layout stays valid.
    if (c.Marks[0] == 0) {
        if (char32_t composed = compose(c.Rune, mark);
            composed != 0 && RuneWidth(composed) == RuneWidth(c.Rune)) {
            c.Rune = composed;
            return;
        }
    }
    // Marks fill the first free slot; once every slot is taken, further marks are dropped.
    for (char32_t& m : c.Marks) {
        if (m == 0) {
            m = mark;
            return;
        }
    }
}

void Screen::WriteRune(char32_t r) {
    int w = RuneWidth(r);
    if (w == 0) {
        addMark(r);
        return;
    }
    if (w == 2 && width_ < 2) {
        return;  // no room for it on any row
    }
    // The wrap deferred by the previous write happens now, before the new character is placed.
    if (wrapPending_ && autoWrap_) {
        cursor_.Col = 0;
        LineFeed();
    }
    wrapPending_ = false;
    if (w == 2 && cursor_.Col == width_ - 1) {
        // Only one cell is left: the character goes to the next row (or, without auto-wrap,
        // over the last two cells).
        if (autoWrap_) {
            cursor_.Col = 0;
            LineFeed();
        } else {
            cursor_.Col = width_ - 2;
        }
    }
    Row& row = rowAt(cursor_.Row);
    int col = cursor_.Col;
    row[static_cast<size_t>(col)] = Cell{r, style_, {}};
    if (w == 2) {
        row[static_cast<size_t>(col + 1)] = Cell{WideTail, style_, {}};
    }
    // The new cell or pair may have overwritten half of a wide pair on either side, so both edges
    // are mended.
    mendWide(row, col);
    mendWide(row, col + w);
    last_ = r;
    // Reaching the edge leaves the cursor on the last column with a wrap pending; e.g. at width
    // 80, a wide character at column 78 leaves the cursor on 79 with the wrap pending.
    if (col + w >= width_) {
        cursor_.Col = width_ - 1;
        wrapPending_ = true;
    } else {
        cursor_.Col = col + w;
    }
}

// Writes the last printed character again, at least once; it does nothing while last_ is 0. Marks
// do not update last_.
void Screen::Repeat(int n) {
    if (last_ == 0) {
        return;
    }
    // More than a screenful only scrolls; bounded so an absurd count cannot stall the reader.
    long long times = std::clamp<long long>(n, 1, static_cast<long long>(width_) * height_);
    char32_t r = last_;
    for (long long i = 0; i < times; ++i) {
        WriteRune(r);
    }
}

// Treats every byte as one single-width character, with no width lookup, and fills as much of the
// current row as fits in each pass.
void Screen::WriteASCII(std::string_view text) {
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        if (wrapPending_) {
            if (!autoWrap_) {
                // Everything left would overwrite the last column in turn; only the final
                // character stays visible.
                Row& row = rowAt(cursor_.Row);
                row[static_cast<size_t>(width_ - 1)] =
                    Cell{static_cast<unsigned char>(end[-1]), style_, {}};
                mendWide(row, width_ - 1);
                last_ = static_cast<unsigned char>(end[-1]);
                return;
            }
            cursor_.Col = 0;
            LineFeed();
        }
        Row& row = rowAt(cursor_.Row);
        Cell* cell = row.data() + cursor_.Col;
        // room is at least 1 because the cursor never passes width_ - 1, and n is at least 1
        // because p < end, so p[n - 1] below is valid.
        long room = width_ - cursor_.Col;
        long n = std::min<long>(room, end - p);
        const platform::Style style = style_;
        for (long i = 0; i < n; ++i) {
            cell[i] = Cell{static_cast<unsigned char>(p[i]), style, {}};
        }
        // Only the ends of the run can have cut a wide character in two: a head just before it
        // lost its tail, or a tail just after it lost its head. Most rows hold none, and a look
        // at the two runes settles that.
        int from = cursor_.Col, to = cursor_.Col + static_cast<int>(n);
        if (from > 0 && row[static_cast<size_t>(from - 1)].Rune >= 0x1100) {
            mendWide(row, from);
        }
        if (to < width_ && row[static_cast<size_t>(to)].Rune == WideTail) {
            mendWide(row, to);
        }
        last_ = static_cast<unsigned char>(p[n - 1]);
        p += n;
        // E.g. at width 80 with the cursor at 75 and 10 bytes, the first pass writes 5 bytes to
        // columns 75 to 79 and sets the pending wrap; the next pass wraps and writes the other 5
        // from column 0.
        if (n == room) {
            cursor_.Col = width_ - 1;
            wrapPending_ = true;
        } else {
            cursor_.Col += static_cast<int>(n);
            wrapPending_ = false;
        }
    }
}

void Screen::EraseDisplay(EraseMode mode) {
    wrapPending_ = false;
    switch (mode) {
        case EraseToStart:
            for (int r = 0; r < cursor_.Row; ++r) {
                blankCells(rowAt(r), 0, width_);
            }
            // The cursor's own cell is included, hence + 1. Only this cut row needs mending, since
            // wholly blanked rows hold no pairs.
            blankCells(rowAt(cursor_.Row), 0, cursor_.Col + 1);
            mendWide(rowAt(cursor_.Row), cursor_.Col + 1);
            break;
        case EraseAll:
            for (int r = 0; r < height_; ++r) {
                blankCells(rowAt(r), 0, width_);
            }
            break;
        default:
            blankCells(rowAt(cursor_.Row), cursor_.Col, width_);
            mendWide(rowAt(cursor_.Row), cursor_.Col);
            for (int r = cursor_.Row + 1; r < height_; ++r) {
                blankCells(rowAt(r), 0, width_);
            }
            break;
    }
}

void Screen::EraseLine(EraseMode mode) {
    wrapPending_ = false;
    Row& row = rowAt(cursor_.Row);
    switch (mode) {
        case EraseToStart: blankCells(row, 0, cursor_.Col + 1); break;
        case EraseAll: blankCells(row, 0, width_); break;
        default: blankCells(row, cursor_.Col, width_); break;
    }
    // Mending both edges covers each mode: erasing to the end cuts before the cursor, and erasing
    // to the start cuts after it.
    mendWide(row, cursor_.Col);
    mendWide(row, cursor_.Col + 1);
}

void Screen::EraseChars(int n) {
    wrapPending_ = false;
    // A count of 0 or less still acts on one cell, and a larger count stops at the row end.
    n = std::clamp(n, 1, width_ - cursor_.Col);
    Row& row = rowAt(cursor_.Row);
    blankCells(row, cursor_.Col, cursor_.Col + n);
    mendWide(row, cursor_.Col);
    mendWide(row, cursor_.Col + n);
}

void Screen::InsertChars(int n) {
    wrapPending_ = false;
    n = std::clamp(n, 1, width_ - cursor_.Col);
    Row& row = rowAt(cursor_.Row);
    // Cells shift right by n and the last n fall off the row. Mending at width_ clears a head
    // whose tail was pushed off.
    std::move_backward(row.begin() + cursor_.Col, row.end() - n, row.end());
    blankCells(row, cursor_.Col, cursor_.Col + n);
    mendWide(row, cursor_.Col);
    mendWide(row, cursor_.Col + n);
    mendWide(row, width_);
}

void Screen::DeleteChars(int n) {
    wrapPending_ = false;
    n = std::clamp(n, 1, width_ - cursor_.Col);
    Row& row = rowAt(cursor_.Row);
    std::move(row.begin() + cursor_.Col + n, row.end(), row.begin() + cursor_.Col);
    blankCells(row, width_ - n, width_);
    mendWide(row, cursor_.Col);
    // Mends the seam between the shifted cells and the blanks that now fill the end of the row.
    mendWide(row, width_ - n);
}

// Rows from `from` to the region's bottom move down by n (1 <= n <= bottom - from + 1); the
// rows pushed past the bottom are blanked and reused as the gap at `from`.
void Screen::shiftDown(int from, int n) {
    // Swapping moves whole row buffers. E.g. with bottom 9, from 3 and n 2, old rows 3 to 7 end at
    // 5 to 9, and old rows 8 and 9 land at 3 and 4 to be blanked.
    for (int i = bottom_; i >= from + n; --i) {
        std::swap(rowAt(i), rowAt(i - n));
    }
    for (int i = from; i < from + n; ++i) {
        blankCells(rowAt(i), 0, width_);
    }
}

// Rows below `from + n` up to the region's bottom move up by n, over the n rows at `from`;
// those rows are blanked and reused at the bottom.
void Screen::shiftUp(int from, int n) {
    for (int i = from; i + n <= bottom_; ++i) {
        std::swap(rowAt(i), rowAt(i + n));
    }
    for (int i = bottom_ - n + 1; i <= bottom_; ++i) {
        blankCells(rowAt(i), 0, width_);
    }
}

void Screen::InsertLines(int n) {
    wrapPending_ = false;
    // Outside the scroll region this does nothing. The count is limited to the rows from the
    // cursor down to the region's bottom.
    if (cursor_.Row < top_ || cursor_.Row > bottom_) {
        return;
    }
    shiftDown(cursor_.Row, std::clamp(n, 1, bottom_ - cursor_.Row + 1));
}

void Screen::DeleteLines(int n) {
    wrapPending_ = false;
    if (cursor_.Row < top_ || cursor_.Row > bottom_) {
        return;
    }
    shiftUp(cursor_.Row, std::clamp(n, 1, bottom_ - cursor_.Row + 1));
}

void Screen::ScrollUp(int n) {
    // The count is limited to the region's height, and 0 or less does nothing.
    n = std::clamp(n, 0, bottom_ - top_ + 1);
    if (n == 0) {
        return;
    }
    bool keep = !alternate_ && top_ == 0 && history_.Limit() > 0;
    if (top_ == 0 && bottom_ == height_ - 1) {
        // The whole screen scrolls: turn the ring instead of moving rows.
        for (int k = 0; k < n; ++k) {
            // The top slot gets a blank row, then first_ advances so that this slot becomes the
            // last row.
            Row& r = rowAt(0);
            retire(std::move(r), keep);
            r = blankRow();
            first_ = first_ + 1 == height_ ? 0 : first_ + 1;
        }
        return;
    }
    // Without history, the region's rows are swapped and blanked in place.
    if (!keep) {
        shiftUp(top_, n);
        return;
    }
    // With history, the region starts at row 0 but ends above the last row. The top n rows must go
    // to history before the swaps; their emptied slots then reach the bottom and are replaced with
    // fresh blank rows.
    for (int k = 0; k < n; ++k) {
        retire(std::move(rowAt(top_ + k)), true);
    }
    for (int i = top_; i + n <= bottom_; ++i) {
        std::swap(rowAt(i), rowAt(i + n));
    }
    for (int i = bottom_ - n + 1; i <= bottom_; ++i) {
        rowAt(i) = blankRow();
    }
}

void Screen::ScrollDown(int n) {
    n = std::clamp(n, 0, bottom_ - top_ + 1);
    if (n == 0) {
        return;
    }
    // Scrolling down never feeds history; the rows pushed past the region bottom are blanked and
    // reused.
    shiftDown(top_, n);
}

void Screen::SetScrollRegion(int top, int bottom) {
    int t = std::clamp(top, 0, height_ - 1);
    // A bottom not below top, compared before clamping, means the region runs to the last row;
    // e.g. (0, 0) selects the whole screen. A region of a single row is ignored, and a valid one
    // homes the cursor.
    int b = std::clamp(bottom <= top ? height_ - 1 : bottom, 0, height_ - 1);
    if (t >= b) {
        return;
    }
    top_ = t;
    bottom_ = b;
    cursor_ = {};
    wrapPending_ = false;
}

// --- modes ---

void Screen::SetAutoWrap(bool on) {
    autoWrap_ = on;
    wrapPending_ = false;
}

void Screen::UseAlternate(bool on) {
    if (on == alternate_) {
        return;
    }
    if (on) {
        // Primary rows are moved out in screen order, so leaving can restore them with first_ at
        // 0. The alternate screen gets an empty history with the same limit.
        primaryLines_.clear();
        primaryLines_.reserve(static_cast<size_t>(height_));
        for (int r = 0; r < height_; ++r) {
            primaryLines_.push_back(std::move(rowAt(r)));
        }
        primaryCursor_ = cursor_;
        primaryStyle_ = style_;
        primaryHistory_ = std::exchange(history_, History(history_.Limit()));
        freshRows();
        cursor_ = {};
    } else {
        // The alternate screen's rows and scrollback are dropped, and the primary's rows, cursor,
        // style and history come back.
        rows_ = std::exchange(primaryLines_, {});
        first_ = 0;
        cursor_ = primaryCursor_;
        style_ = primaryStyle_;
        history_ = std::exchange(primaryHistory_, History(0));
    }
    alternate_ = on;
    fullRegion();
    clampCursor();
    wrapPending_ = false;
}

void Screen::SetMaxScrollback(int n) {
    history_.SetLimit(n);
    // While the alternate screen is up, the set-aside primary history also takes the new limit, so
    // it already applies on return.
    if (alternate_) {
        primaryHistory_.SetLimit(n);
    }
}

}  // namespace tavrin::terminal
