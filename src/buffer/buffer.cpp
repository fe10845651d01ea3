#include "buffer/buffer.hpp"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cstring>

namespace tavrin::buffer {

utf8::Decoded DecodeRuneOrByte(std::string_view s) {
    assert(!s.empty());
    auto b = static_cast<unsigned char>(s[0]);
    if (b < 0x80) {
        return {b, 1};
    }
    auto d = utf8::DecodeRune(s);
    if (d.size == 1) {
        return {RawByteRune(b), 1};
    }
    return d;
}

void AppendRuneOrByte(std::string& out, char32_t r) {
    if (IsRawByte(r)) {
        out.push_back(static_cast<char>(r - 0xDC00));
    } else {
        utf8::AppendRune(out, r);
    }
}

bool IsWordRune(char32_t r) { return r == '_' || utf8::IsLetter(r) || utf8::IsDigit(r); }

namespace {

// Rune access to one line without decoding it when every rune is one byte. Holds a copy of the
// line's record (records of unedited lines are decoded for each lookup); its bytes must outlive
// the view.
class LineRunesView {
public:
    explicit LineRunesView(LineRec line) : line_(line) {
        if (!line.OneBytePerRune()) {
            std::string_view s = line.Bytes();
            decoded_.reserve(line.Runes());
            for (size_t i = 0; i < s.size();) {
                auto d = DecodeRuneOrByte(s.substr(i));
                decoded_.push_back(d.rune);
                i += d.size;
            }
        }
    }
    int size() const { return static_cast<int>(line_.runes); }
    char32_t operator[](int i) const {
        if (line_.OneBytePerRune()) {
            auto b = static_cast<unsigned char>(line_.data[i]);
            return b < 0x80 ? b : RawByteRune(b);
        }
        return decoded_[static_cast<size_t>(i)];
    }

private:
    LineRec line_;
    std::u32string decoded_;
};

int saturate(int64_t v) { return v > INT_MAX ? INT_MAX : static_cast<int>(v); }

// Whether rune column `col` falls inside a character: between it and a zero-width rune (a
// combining mark) that joins it. Shown, such a column is the cell after the character, so the
// cursor never rests there: typing there would take the marks from their character.
bool insideCharacter(LineRec line, int col) {
    if (line.OneBytePerRune() || col <= 0 || col >= static_cast<int>(line.runes)) {
        return false;
    }
    std::string_view s = line.Bytes();
    size_t at = ByteOffset(line, static_cast<size_t>(col));
    // A mark after a tab has nothing to join and a cell of its own.
    return utf8::Width(DecodeRuneOrByte(s.substr(at)).rune) == 0 && s[at - 1] != '\t';
}

// `col`, or the end of the character it falls inside.
int characterEnd(LineRec line, int col) {
    while (insideCharacter(line, col)) {
        ++col;
    }
    return col;
}

}  // namespace

// Whole text and queries.

void Buffer::SetText(std::string_view text) {
    // The text without the CRs of CR LF pairs, and the kind of each line's break.
    std::string normalized;
    std::string breaks;
    normalized.reserve(text.size());
    char kind = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            kind = 1;
            continue;
        }
        if (text[i] == '\n') {
            breaks.push_back(kind);
            kind = 0;
        }
        normalized.push_back(text[i]);
    }
    bool finalNewline = !normalized.empty() && normalized.back() == '\n';
    if (finalNewline) {
        normalized.pop_back();
    } else {
        // The last line has no break of its own: it takes the kind of the one before it.
        breaks.push_back(breaks.empty() ? 0 : breaks.back());
    }
    coalesce_ = false;
    replace({0, 0}, endOfText(), normalized, std::move(breaks), finalNewline);
    cursor_ = {0, 0};
    anchor_.reset();
    coalesce_ = false;
}

size_t Buffer::textSize() const {
    size_t n = lines_.Count();
    size_t crlf = lines_.CRLFCount();
    if (!finalNewline_ && rec(static_cast<int>(n) - 1).crlf) {
        --crlf;  // the last line's break is not written
    }
    return lines_.Bytes() + n - 1 + (finalNewline_ ? 1 : 0) + crlf;
}

std::string Buffer::Text() const {
    size_t total = textSize();
    std::string out;
    out.resize_and_overwrite(total, [&](char* p, size_t) {
        PrepareFreshMemory(p, total);
        char* w = p;
        lines_.Join(finalNewline_, [&](std::string_view s) {
            if (!s.empty()) {
                std::memcpy(w, s.data(), s.size());
                w += s.size();
            }
            return false;
        });
        assert(static_cast<size_t>(w - p) == total);
        return total;
    });
    return out;
}

std::string_view Buffer::LineView(int i) const {
    if (i < 0 || i >= LineCount()) {
        return {};
    }
    return rec(i).Bytes();
}

std::u32string Buffer::LineRunes(int i) const {
    std::u32string out;
    if (i < 0 || i >= LineCount()) {
        return out;
    }
    LineRec r = rec(i);
    std::string_view s = r.Bytes();
    out.reserve(r.Runes());
    for (size_t k = 0; k < s.size();) {
        auto d = DecodeRuneOrByte(s.substr(k));
        out.push_back(d.rune);
        k += d.size;
    }
    return out;
}

bool Buffer::EndsWithCRLF(int i) const { return i >= 0 && i < LineCount() && rec(i).crlf; }

int Buffer::LineLen(int i) const {
    if (i < 0 || i >= LineCount()) {
        return 0;
    }
    return static_cast<int>(rec(i).runes);
}

// Positions.

Position Buffer::clamp(Position p) const {
    if (p.Line < 0) {
        return {0, 0};
    }
    if (p.Line >= LineCount()) {
        return endOfText();
    }
    return {p.Line, std::clamp(p.Col, 0, LineLen(p.Line))};
}

int Buffer::clampLine(int line) const { return std::clamp(line, 0, LineCount() - 1); }

Position Buffer::endOfText() const {
    int last = LineCount() - 1;
    return {last, LineLen(last)};
}

Buffer::BytePos Buffer::toBytes(Position p) const {
    return {static_cast<size_t>(p.Line), ByteOffset(rec(p.Line), static_cast<size_t>(p.Col))};
}

Position Buffer::toRunes(BytePos b) const {
    return {static_cast<int>(b.line), static_cast<int>(RuneIndex(lines_.At(b.line), b.byte))};
}

// Replacing text.

Buffer::BytePos Buffer::splice(BytePos start, BytePos end, std::string_view text,
                               std::string& breaks) {
    assert(start.line <= end.line && end.line < lines_.Count());
    forgetMarks(start);
    LineRec first = lines_.At(start.line);
    if (start.line == end.line && std::memchr(text.data(), '\n', text.size()) == nullptr &&
        (breaks.empty() || (breaks.size() == 1 && breaks[0] == static_cast<char>(first.crlf))) &&
        lines_.EditLine(start.line, start.byte, end.byte, text)) {
        breaks.assign(1, static_cast<char>(first.crlf));
        return {start.line, start.byte + text.size()};
    }
    LineRec last = lines_.At(end.line);
    std::string_view head = first.Bytes().substr(0, start.byte);
    std::string_view tail = last.Bytes().substr(end.byte);
    if (breaks.empty()) {
        // The lines the text makes are split from the start line and take its kind of break;
        // the last keeps the break that followed the end line.
        breaks.assign(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')),
                      static_cast<char>(first.crlf));
        breaks.push_back(static_cast<char>(last.crlf));
    }
    std::vector<LineRec> made;
    BytePos after;
    // Every new line is built before the old ones are freed: head, tail and even `text` may
    // point into them.
    const char* lf = static_cast<const char*>(std::memchr(text.data(), '\n', text.size()));
    if (lf == nullptr) {
        made.push_back(MakeLine({head, text, tail}, breaks[0]));
        after = {start.line, head.size() + text.size()};
    } else {
        size_t cut = static_cast<size_t>(lf - text.data());
        made.push_back(MakeLine({head, text.substr(0, cut)}, breaks[0]));
        for (;;) {
            size_t from = cut + 1;
            lf =
                static_cast<const char*>(std::memchr(text.data() + from, '\n', text.size() - from));
            if (lf == nullptr) {
                std::string_view rest = text.substr(from);
                made.push_back(MakeLine({rest, tail}, breaks[made.size()]));
                after = {start.line + made.size() - 1, rest.size()};
                break;
            }
            cut = static_cast<size_t>(lf - text.data());
            made.push_back(MakeLine({text.substr(from, cut - from)}, breaks[made.size()]));
        }
    }
    assert(made.size() == breaks.size());
    lines_.Replace(start.line, end.line - start.line + 1, std::move(made));
    return after;
}

void Buffer::bumpRevision(LineEdit e) {
    ++revision_;
    recent_[static_cast<size_t>(revision_ % RecentEdits)] = RecentEdit{revision_, e};
}

std::optional<LineEdit> Buffer::EditAt(int64_t revision) const {
    if (revision < 1) {
        return std::nullopt;
    }
    const RecentEdit& r = recent_[static_cast<size_t>(revision % RecentEdits)];
    if (r.revision != revision) {
        return std::nullopt;
    }
    return r.edit;
}

std::string Buffer::textIn(BytePos start, BytePos end, std::string* breaks) const {
    if (start.line == end.line) {
        LineRec line = lines_.At(start.line);
        if (breaks != nullptr) {
            breaks->assign(1, static_cast<char>(line.crlf));
        }
        return std::string(line.Bytes().substr(start.byte, end.byte - start.byte));
    }
    if (breaks != nullptr) {
        breaks->clear();
        breaks->reserve(end.line - start.line + 1);
    }
    size_t total = 0;
    lines_.Scan(start.line, end.line + 1, [&](size_t, const LineRec& r) {
        total += r.Size() + 1;
        return false;
    });
    std::string out;
    out.reserve(total);
    lines_.Scan(start.line, end.line + 1, [&](size_t i, const LineRec& r) {
        std::string_view s = r.Bytes();
        if (breaks != nullptr) {
            breaks->push_back(static_cast<char>(r.crlf));
        }
        if (i == start.line) {
            out.append(s.substr(start.byte));
            out.push_back('\n');
        } else if (i == end.line) {
            out.append(s.substr(0, end.byte));
        } else {
            out.append(s);
            out.push_back('\n');
        }
        return false;
    });
    return out;
}

bool Buffer::fits(BytePos start, BytePos end, std::string_view text) const {
    return FitsLines(start.byte, text, lines_.At(end.line).Size() - end.byte);
}

Position Buffer::ReplaceRange(Position start, Position end, std::string_view text) {
    // Only typed runes and backspaces continue a run; a paste or any other replacement made
    // right after typing is a step of its own.
    coalesce_ = false;
    return replace(start, end, text);
}

Position Buffer::replace(Position start, Position end, std::string_view text, std::string breaks,
                         std::optional<bool> finalNewline) {
    Range r = NewRange(clamp(start), clamp(end));
    BytePos from = toBytes(r.Start);
    BytePos to = toBytes(r.End);
    if (!fits(from, to, text)) {
        return cursor_;
    }
    std::string inserted(text);  // `text` may be a view of the lines about to change
    std::string oldBreaks;
    std::string old = textIn(from, to, &oldBreaks);
    Position before = cursor_;
    BytePos after = splice(from, to, inserted, breaks);
    cursor_ = toRunes(after);
    bool finalBefore = finalNewline_;
    finalNewline_ = finalNewline.value_or(finalNewline_);
    record(Edit{from, std::move(old), std::move(inserted), std::move(oldBreaks), std::move(breaks),
                before, cursor_, finalBefore, finalNewline_});
    modified_ = true;
    bumpRevision(editOf(from, to, after));
    anchor_.reset();
    return cursor_;
}

void Buffer::Insert(std::string_view text) {
    // Refused before the selection goes, so that a refused paste leaves the text as it was.
    if (auto sel = Selection(); sel && !fits(*sel, text)) {
        return;
    }
    std::string keep;
    if (anchor_) {
        keep = text;  // the deletion below may free what `text` views
        text = keep;
        DeleteSelection();
    }
    ReplaceRange(cursor_, cursor_, text);
}

void Buffer::InsertRune(char32_t r) {
    std::string s;
    AppendRuneOrByte(s, r);
    if (auto sel = Selection(); sel && !fits(*sel, s)) {
        return;
    }
    DeleteSelection();
    replace(cursor_, cursor_, s);
    coalesce_ = true;
}

void Buffer::InsertNewlineAndIndent() {
    DeleteSelection();
    std::string_view line = rec(cursor_.Line).Bytes();
    size_t indent = 0;
    while (indent < line.size() && (line[indent] == ' ' || line[indent] == '\t')) {
        ++indent;
    }
    // The indentation is ASCII, so its byte count is its rune count.
    indent = std::min(indent, static_cast<size_t>(cursor_.Col));
    std::string text = "\n";
    text.append(line.substr(0, indent));
    Insert(text);
}

void Buffer::Backspace() {
    if (DeleteSelection()) {
        return;
    }
    Position c = cursor_;
    if (c.Line == 0 && c.Col == 0) {
        return;
    }
    if (c.Col == 0) {
        replace({c.Line - 1, LineLen(c.Line - 1)}, c, "");
    } else {
        replace({c.Line, c.Col - 1}, c, "");
    }
    coalesce_ = true;
}

void Buffer::Delete() {
    if (DeleteSelection()) {
        return;
    }
    Position c = cursor_;
    if (c.Col < LineLen(c.Line)) {
        // The character goes with its marks; Backspace takes one rune, so a mark can be undone.
        ReplaceRange(c, {c.Line, characterEnd(rec(c.Line), c.Col + 1)}, "");
    } else if (c.Line < LineCount() - 1) {
        ReplaceRange(c, {c.Line + 1, 0}, "");
    }
}

void Buffer::InsertLineAbove() {
    Position old = cursor_;
    ReplaceRange({old.Line, 0}, {old.Line, 0}, "\n");
    moveTo(clamp({old.Line + 1, old.Col}));
}

void Buffer::DeleteLine() {
    Position old = cursor_;
    int n = LineCount();
    int l = old.Line;
    if (n == 1) {
        ReplaceRange({0, 0}, {0, LineLen(0)}, "");
    } else if (l == n - 1) {
        ReplaceRange({l - 1, LineLen(l - 1)}, {l, LineLen(l)}, "");
    } else {
        ReplaceRange({l, 0}, {l + 1, 0}, "");
    }
    moveTo(clamp({std::min(l, LineCount() - 1), old.Col}));
}

// Cursor.

void Buffer::moveTo(Position p) {
    cursor_ = p;
    anchor_.reset();
    coalesce_ = false;
}

void Buffer::SetCursor(Position p) { moveTo(clamp(p)); }

void Buffer::SetCursorKeepingSelection(Position p) {
    Extend([p](Buffer& b) { b.SetCursor(p); });
}

void Buffer::MoveLeft() {
    Position c = cursor_;
    if (c.Col > 0) {
        int col = c.Col - 1;
        LineRec r = rec(c.Line);
        while (insideCharacter(r, col)) {
            --col;
        }
        moveTo({c.Line, col});
    } else if (c.Line > 0) {
        moveTo({c.Line - 1, LineLen(c.Line - 1)});
    }
}

void Buffer::MoveRight() {
    Position c = cursor_;
    if (c.Col < LineLen(c.Line)) {
        moveTo({c.Line, characterEnd(rec(c.Line), c.Col + 1)});
    } else if (c.Line < LineCount() - 1) {
        moveTo({c.Line + 1, 0});
    }
}

void Buffer::MoveUp() { moveTo(outsideCharacter(clamp({cursor_.Line - 1, cursor_.Col}))); }
void Buffer::MoveDown() { moveTo(outsideCharacter(clamp({cursor_.Line + 1, cursor_.Col}))); }

Position Buffer::outsideCharacter(Position p) const {
    return {p.Line, characterEnd(rec(p.Line), p.Col)};
}
void Buffer::MoveLineStart() { moveTo({cursor_.Line, 0}); }
void Buffer::MoveLineEnd() { moveTo({cursor_.Line, LineLen(cursor_.Line)}); }
void Buffer::MoveBufferStart() { moveTo({0, 0}); }
void Buffer::MoveBufferEnd() { moveTo(endOfText()); }

void Buffer::MoveWordLeft() {
    if (cursor_.Col == 0) {
        MoveLeft();
        return;
    }
    LineRunesView runes(rec(cursor_.Line));
    int col = cursor_.Col;
    while (col > 0 && !IsWordRune(runes[col - 1])) {
        --col;
    }
    while (col > 0 && IsWordRune(runes[col - 1])) {
        --col;
    }
    moveTo(outsideCharacter({cursor_.Line, col}));
}

void Buffer::MoveWordRight() {
    LineRunesView runes(rec(cursor_.Line));
    int col = cursor_.Col;
    if (col == runes.size()) {
        MoveRight();
        return;
    }
    while (col < runes.size() && IsWordRune(runes[col])) {
        ++col;
    }
    while (col < runes.size() && !IsWordRune(runes[col])) {
        ++col;
    }
    moveTo(outsideCharacter({cursor_.Line, col}));
}

// Screen columns, in the cells utf8::CellWidth gives: a tab reaches the next tab stop, a wide
// character takes two cells, a combining mark none (after a tab, with nothing to join, one). A
// tab is one byte and never part of a longer sequence; a line of one byte per rune (ASCII and
// stray bytes) has one cell per rune besides its tabs and is walked without decoding.

// Long lines: where display columns meet runes and bytes, remembered along the line.

// The cells the rune at `at` takes. Precondition: at.Byte < r.size.
int64_t Buffer::nextCells(LineRec r, const ColumnPlace& at) const {
    std::string_view s = r.Bytes();
    if (s[at.Byte] == '\t') {
        return tabWidth_ - at.Cells % tabWidth_;
    }
    if (r.OneBytePerRune()) {
        return 1;
    }
    return utf8::CellWidth(DecodeRuneOrByte(s.substr(at.Byte)).rune, at.Joins);
}

Buffer::ColumnPlace Buffer::ColumnPlaceBefore(int line, int screenCol) const {
    line = clampLine(line);
    LineRec r = rec(line);
    if (r.size < markedLineBytes) {
        return {};
    }
    return walkLine(
        line, r,
        [&](const ColumnPlace& m) {
            return m.Byte >= r.size || m.Cells + nextCells(r, m) > screenCol;
        },
        [&](const ColumnPlace& m) { return m.Cells <= screenCol; });
}

template <class Stop, class Usable>
Buffer::ColumnPlace Buffer::walkLine(int line, LineRec r, Stop stop, Usable usable) const {
    auto slot = std::find_if(marks_.begin(), marks_.end(),
                             [&](const LineMarks& m) { return m.line == line; });
    if (slot == marks_.end()) {
        slot = marks_.begin() + static_cast<ptrdiff_t>(nextMarks_);
        nextMarks_ = (nextMarks_ + 1) % marks_.size();
        slot->line = line;
        slot->places.assign(1, ColumnPlace{});
    }
    std::vector<ColumnPlace>& places = slot->places;
    // The last mark that the walk may start from; marks are in order of all their fields.
    auto after = std::partition_point(places.begin(), places.end(), usable);
    ColumnPlace at = after == places.begin() ? ColumnPlace{} : *(after - 1);
    std::string_view s = r.Bytes();
    bool ascii = r.OneBytePerRune();
    while (at.Byte < s.size() && !stop(at)) {
        if (s[at.Byte] == '\t') {
            at.Cells += tabWidth_ - at.Cells % tabWidth_;
            at.Joins = false;
            ++at.Byte;
        } else if (ascii) {
            ++at.Cells;
            at.Joins = true;
            ++at.Byte;
        } else {
            utf8::Decoded d = DecodeRuneOrByte(s.substr(at.Byte));
            at.Cells += utf8::CellWidth(d.rune, at.Joins);
            at.Joins = true;
            at.Byte += d.size;
        }
        ++at.Rune;
        if (at.Byte >= places.back().Byte + markGap) {
            places.push_back(at);
        }
    }
    return at;
}

void Buffer::forgetMarks(BytePos start) {
    for (LineMarks& m : marks_) {
        if (m.line < 0 || start.line > static_cast<size_t>(m.line)) {
            continue;
        }
        if (start.line < static_cast<size_t>(m.line)) {
            m.line = -1;  // lines may come and go above it
            continue;
        }
        // A place depends only on the bytes before it.
        while (m.places.size() > 1 && m.places.back().Byte > start.byte) {
            m.places.pop_back();
        }
    }
}

int Buffer::DisplayColumn(int line, int col) const {
    line = clampLine(line);
    LineRec r = rec(line);
    if (r.size >= markedLineBytes) {
        auto want = static_cast<int64_t>(std::clamp(col, 0, static_cast<int>(r.runes)));
        ColumnPlace at = walkLine(
            line, r, [&](const ColumnPlace& m) { return m.Rune >= want; },
            [&](const ColumnPlace& m) { return m.Rune <= want; });
        return saturate(at.Cells);
    }
    std::string_view s = r.Bytes();
    size_t end = ByteOffset(r, static_cast<size_t>(std::clamp(col, 0, static_cast<int>(r.runes))));
    int64_t w = tabWidth_;
    int64_t cells = 0;
    if (r.OneBytePerRune()) {
        for (size_t i = 0; i < end; ++i) {
            cells += s[i] == '\t' ? w - cells % w : 1;
        }
        return saturate(cells);
    }
    bool joins = false;
    for (size_t i = 0; i < end;) {
        if (s[i] == '\t') {
            cells += w - cells % w;
            joins = false;
            ++i;
            continue;
        }
        utf8::Decoded d = DecodeRuneOrByte(s.substr(i));
        cells += utf8::CellWidth(d.rune, joins);
        joins = true;
        i += d.size;
    }
    return saturate(cells);
}

int Buffer::RuneColumn(int line, int screenCol) const {
    line = clampLine(line);
    LineRec r = rec(line);
    if (r.size >= markedLineBytes) {
        // The first rune that reaches past screenCol: the walk stops before it, where one more
        // rune would go past.
        ColumnPlace at = walkLine(
            line, r,
            [&](const ColumnPlace& m) {
                return m.Byte >= r.size || m.Cells + nextCells(r, m) > screenCol;
            },
            [&](const ColumnPlace& m) { return m.Cells <= screenCol; });
        return static_cast<int>(at.Rune);
    }
    std::string_view s = r.Bytes();
    int64_t w = tabWidth_;
    int64_t cells = 0;
    int col = 0;
    bool joins = false;
    for (size_t i = 0; i < s.size(); ++col) {
        if (s[i] == '\t') {
            cells += w - cells % w;
            joins = false;
            ++i;
        } else if (r.OneBytePerRune()) {
            ++cells;
            ++i;
        } else {
            utf8::Decoded d = DecodeRuneOrByte(s.substr(i));
            cells += utf8::CellWidth(d.rune, joins);
            joins = true;
            i += d.size;
        }
        // A zero-width rune never reaches past: a click lands on the character it joins.
        if (cells > screenCol) {
            return col;
        }
    }
    return col;
}

// Selection.

void Buffer::StartSelection() {
    if (!anchor_) {
        anchor_ = cursor_;
    }
    coalesce_ = false;
}

void Buffer::ClearSelection() {
    anchor_.reset();
    coalesce_ = false;
}

std::optional<Range> Buffer::Selection() const {
    if (!anchor_ || *anchor_ == cursor_) {
        return std::nullopt;
    }
    return NewRange(*anchor_, cursor_);
}

void Buffer::SelectAll() {
    SetCursor({0, 0});
    Extend(&Buffer::MoveBufferEnd);
}

std::string Buffer::SelectedText() const {
    auto sel = Selection();
    if (!sel) {
        return {};
    }
    return textIn(toBytes(sel->Start), toBytes(sel->End));
}

bool Buffer::DeleteSelection() {
    // Dropping a missing anchor is not an operation of its own: Insert runs through here before
    // every typed rune, and breaking the typing run here would stop it merging.
    auto sel = Selection();
    anchor_.reset();
    if (!sel) {
        return false;
    }
    ReplaceRange(sel->Start, sel->End, "");
    return true;
}

void Buffer::SelectWord(Position p) {
    p = clamp(p);
    LineRunesView runes(rec(p.Line));
    if (p.Col >= runes.size() || !IsWordRune(runes[p.Col])) {
        SetCursor(p);
        return;
    }
    int start = p.Col;
    while (start > 0 && IsWordRune(runes[start - 1])) {
        --start;
    }
    int end = p.Col;
    while (end < runes.size() && IsWordRune(runes[end])) {
        ++end;
    }
    end = characterEnd(rec(p.Line), end);  // the marks of the word's last letter
    anchor_ = Position{p.Line, start};
    cursor_ = {p.Line, end};
    coalesce_ = false;
}

}  // namespace tavrin::buffer
