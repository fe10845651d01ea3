// The editor view's keys, mouse and commands.

#include <algorithm>

#include "base/utf8.hpp"
#include "editor/view.hpp"
#include "ui/draw.hpp"

namespace tavrin::editor {

using buffer::Position;
using platform::Key;
using platform::KeyEvent;
using platform::ModAlt;
using platform::ModCtrl;
using platform::ModShift;

namespace {

constexpr int maxIndentSpaces = 8;

// The letter of a Ctrl-letter key ('a' .. 'z'), 0 for any other key. Terminals that report
// modifiers on every key send Ctrl-C as the rune c with Ctrl rather than as a control byte, so
// both forms count. Alt with Ctrl is left to the application's layers.
char ctrlLetter(const KeyEvent& k) {
    if (k.Has(ModAlt)) {
        return 0;
    }
    if (k.Code >= Key::CtrlA && k.Code <= Key::CtrlZ) {
        return static_cast<char>('a' + (static_cast<int>(k.Code) - static_cast<int>(Key::CtrlA)));
    }
    if (k.Code == Key::Rune && k.Has(ModCtrl) && k.Rune < 0x80) {
        auto c = static_cast<char>(k.Rune);
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        return c >= 'a' && c <= 'z' ? c : 0;
    }
    return 0;
}

bool isCtrlSpace(const KeyEvent& k) {
    return k.Code == Key::CtrlSpace || (k.Code == Key::Rune && k.Rune == U' ' && k.Has(ModCtrl));
}

std::string_view leadingWhitespace(std::string_view line) {
    size_t n = line.find_first_not_of(" \t");
    return n == std::string_view::npos ? line : line.substr(0, n);
}

// One level of indentation off the front of a line: a tab, else up to eight spaces.
std::string stripOneIndent(std::string_view line) {
    if (line.starts_with('\t')) {
        return std::string(line.substr(1));
    }
    size_t spaces = 0;
    while (spaces < line.size() && spaces < maxIndentSpaces && line[spaces] == ' ') {
        ++spaces;
    }
    return std::string(line.substr(spaces));
}

// `text` with `indent` before every line after the first that is not empty.
std::string indentContinuationLines(std::string_view text, std::string_view indent) {
    if (indent.empty()) {
        return std::string(text);
    }
    std::string out;
    size_t start = 0;
    for (bool first = true;; first = false) {
        size_t lf = text.find('\n', start);
        std::string_view line =
            text.substr(start, lf == std::string_view::npos ? std::string_view::npos : lf - start);
        if (!first && !line.empty()) {
            out.append(indent);
        }
        out.append(line);
        if (lf == std::string_view::npos) {
            return out;
        }
        out.push_back('\n');
        start = lf + 1;
    }
}

// Where the run of word runes that ends at rune column `col` starts.
int wordStart(const std::u32string& runes, int col) {
    int start = std::min(col, static_cast<int>(runes.size()));
    while (start > 0 && buffer::IsWordRune(runes[static_cast<size_t>(start - 1)])) {
        --start;
    }
    return start;
}

}  // namespace

// Callbacks. Each is copied before the call, so that it may replace itself.

void View::notifyChange() {
    if (auto cb = OnChange) {
        cb();
    }
    cursorMoved();
}

void View::cursorMoved() {
    if (auto cb = OnCursorMove) {
        cb();
    }
}

void View::requestCompletion() {
    if (auto cb = OnCompletionRequest) {
        cb();
    }
}

// Keys.

bool View::HandleKey(const KeyEvent& k) {
    return handleMovement(k) || handleClipboard(k) || handleEditing(k) || handleTyping(k);
}

bool View::handleMovement(const KeyEvent& k) {
    using B = buffer::Buffer;
    bool ctrl = k.Has(ModCtrl);
    void (B::*move)() = nullptr;
    int page = 0;
    switch (k.Code) {
        case Key::Up: move = &B::MoveUp; break;
        case Key::Down: move = &B::MoveDown; break;
        case Key::Left: move = ctrl ? &B::MoveWordLeft : &B::MoveLeft; break;
        case Key::Right: move = ctrl ? &B::MoveWordRight : &B::MoveRight; break;
        case Key::Home: move = ctrl ? &B::MoveBufferStart : &B::MoveLineStart; break;
        case Key::End: move = ctrl ? &B::MoveBufferEnd : &B::MoveLineEnd; break;
        case Key::PgUp: page = -1; break;
        case Key::PgDn: page = 1; break;
        default: return false;
    }
    bool extend = k.Has(ModShift);
    if (page != 0) {
        movePage(page, extend);
    } else if (extend) {
        buf_->Extend(move);
    } else {
        (buf_->*move)();
        buf_->ClearSelection();
    }
    EnsureCursorVisible();
    cursorMoved();
    return true;
}

void View::movePage(int direction, bool extend) {
    int n = std::max(1, VisibleLines()) * direction;
    Position c = buf_->Cursor();
    Position to{c.Line + n, c.Col};
    if (extend) {
        buf_->SetCursorKeepingSelection(to);
    } else {
        buf_->SetCursor(to);
    }
    ScrollBy(n);
}

bool View::handleClipboard(const KeyEvent& k) {
    char c = ctrlLetter(k);
    bool insert = k.Code == Key::Insert;
    if (c == 'c' || (insert && k.Has(ModCtrl))) {
        Copy();
    } else if (c == 'x' || (k.Code == Key::Delete && k.Has(ModShift))) {
        Cut();
    } else if (c == 'v' || (insert && k.Has(ModShift))) {
        Paste();
    } else if (c == 'a') {
        SelectAll();
    } else {
        return false;
    }
    EnsureCursorVisible();
    return true;
}

bool View::handleEditing(const KeyEvent& k) {
    if (handleCommand(k)) {
        return true;
    }
    switch (k.Code) {
        case Key::Backspace:
        case Key::CtrlH: buf_->Backspace(); break;
        case Key::Enter: buf_->InsertNewlineAndIndent(); break;
        case Key::Delete: buf_->Delete(); break;
        default: return false;
    }
    EnsureCursorVisible();
    notifyChange();
    return true;
}

bool View::handleCommand(const KeyEvent& k) {
    char c = ctrlLetter(k);
    if (k.Code == Key::Backtab || (k.Code == Key::Tab && k.Has(ModShift))) {
        Unindent();
    } else if (k.Code == Key::Tab) {
        Indent();
    } else if (isCtrlSpace(k)) {
        requestCompletion();
    } else if (c == 'n') {
        InsertLine();
    } else if (c == 'r') {
        Redo();
    } else if (c == 'y') {
        DeleteLine();
    } else if (c == 'z') {
        Undo();
    } else {
        return false;
    }
    EnsureCursorVisible();
    return true;
}

bool View::handleTyping(const KeyEvent& k) {
    // Control characters are never typed text; one that arrives as a rune is not inserted.
    if (k.Code != Key::Rune || k.Has(ModCtrl) || k.Has(ModAlt) || k.Rune < 0x20 || k.Rune == 0x7F ||
        k.Rune > utf8::MaxRune) {
        return false;
    }
    buf_->InsertRune(k.Rune);
    EnsureCursorVisible();
    notifyChange();
    if (k.Rune == U'.') {
        requestCompletion();
    }
    return true;
}

// Mouse.

bool View::HandleMouse(const platform::MouseEvent& m) {
    if (m.Buttons == platform::ButtonNone) {
        selecting_ = false;
        return false;
    }
    if ((m.Buttons & platform::Button1) != 0) {
        if (!selecting_ && scrollBarPress(m.X - bounds.X, m.Y - bounds.Y)) {
            return true;
        }
        pressOrDrag(m.X, m.Y);
        return true;
    }
    if ((m.Buttons & (platform::WheelUp | platform::WheelDown)) != 0) {
        ScrollBy((m.Buttons & platform::WheelUp) != 0 ? -wheelStep : wheelStep);
        cursorIntoView();
        return true;
    }
    return false;
}

void View::cursorIntoView() {
    Area a = textArea();
    if (a.H <= 0) {
        return;
    }
    Position c = buf_->Cursor();
    int line = std::clamp(c.Line, top_, std::min(top_ + a.H, buf_->LineCount()) - 1);
    if (line == c.Line) {
        return;
    }
    // Drawing keeps the cursor in sight, so a scroll that left it behind would be undone at
    // once: the cursor follows the text, at the same screen column, and a selection grows
    // from its anchor as it would with the arrow keys.
    Position p{line, buf_->RuneColumn(line, buf_->DisplayColumn(c.Line, c.Col))};
    if (buf_->Selection()) {
        buf_->SetCursorKeepingSelection(p);
    } else {
        buf_->SetCursor(p);
    }
}

bool View::scrollBarPress(int x, int y) {
    int barRow = bounds.H - 1;
    int barCol = bounds.W - 1;
    Area a = textArea();
    Position c = buf_->Cursor();
    if (x == barCol && y < barRow && bounds.H - 1 >= 2) {
        // The arrows step one line, the track a page towards the click; the cursor goes along
        // so that drawing, which keeps the cursor in sight, does not undo the scroll.
        int height = bounds.H - 1;
        if (y == 0 || y == height - 1) {
            ScrollBy(y == 0 ? -1 : 1);
            cursorIntoView();
        } else {
            int thumb = 1 + ui::thumbOffset(top_, a.H, buf_->LineCount(), height - 2);
            if (y < thumb) {
                movePage(-1, false);
            } else if (y > thumb) {
                movePage(1, false);
            }
        }
    } else if (y == barRow && bounds.W >= 2) {
        // Sideways the cursor moves by a column at the arrows and by a screen's width on the
        // track, and the view follows it.
        int step = std::max(1, a.W);
        if (x == 0) {
            step = -1;
        } else if (x == bounds.W - 1) {
            step = 1;
        } else if (int rows = std::clamp(buf_->LineCount() - top_, 0, a.H);
                   x < 1 + ui::thumbOffset(left_, a.W, longestVisibleLine(rows), bounds.W - 2)) {
            step = -step;
        }
        int d = std::max(0, buf_->DisplayColumn(c.Line, c.Col) + step);
        buf_->SetCursor({c.Line, buf_->RuneColumn(c.Line, d)});
        if (step > 0 && buf_->Cursor().Col <= c.Col && c.Col < buf_->LineLen(c.Line)) {
            // One column on lands inside the wide character under the cursor: step past it.
            buf_->SetCursor(c);
            buf_->MoveRight();
        }
    } else {
        return false;
    }
    buf_->ClearSelection();
    EnsureCursorVisible();
    cursorMoved();
    return true;
}

Position View::positionAt(int x, int y) const {
    int line = std::clamp(y - bounds.Y + top_, 0, buf_->LineCount() - 1);
    int col = std::max(0, x - bounds.X - gutterWidth() + left_);
    return {line, buf_->RuneColumn(line, col)};
}

void View::pressOrDrag(int x, int y) {
    Position at = positionAt(x, y);
    if (selecting_) {
        buf_->SetCursorKeepingSelection(at);
    } else if (countClick(at) > 1) {
        buf_->SelectWord(at);
    } else {
        buf_->SetCursor(at);
        buf_->StartSelection();
    }
    selecting_ = true;
    EnsureCursorVisible();
    cursorMoved();
}

int View::countClick(Position at) {
    auto now = now_();
    int count = 1;
    if (lastClick_.count > 0 && lastClick_.at == at && now - lastClick_.when <= doubleClickWithin) {
        count = lastClick_.count + 1;
    }
    lastClick_ = Click{at, now, count};
    return count;
}

// Commands.

bool View::Copy() {
    std::string text = buf_->SelectedText();
    if (text.empty()) {
        return false;
    }
    clipboard_->SetText(std::move(text));
    return true;
}

bool View::Cut() {
    if (!Copy()) {
        return false;
    }
    buf_->DeleteSelection();
    notifyChange();
    return true;
}

bool View::Paste() {
    if (clipboard_->Empty()) {
        return false;
    }
    InsertText(clipboard_->Text());
    return true;
}

void View::InsertText(std::string_view text) {
    auto sel = buf_->Selection();
    if (text.empty() && !sel) {
        return;
    }
    // One replacement, so that the selection it replaces comes back with the same undo.
    Position at = buf_->Cursor();
    buffer::Range r = sel ? *sel : buffer::Range{at, at};
    buf_->ReplaceRange(r.Start, r.End, text);
    EnsureCursorVisible();
    notifyChange();
}

bool View::Undo() {
    if (!buf_->Undo()) {
        return false;
    }
    notifyChange();
    return true;
}

bool View::Redo() {
    if (!buf_->Redo()) {
        return false;
    }
    notifyChange();
    return true;
}

void View::SelectAll() {
    buf_->SelectAll();
    cursorMoved();
}

void View::InsertLine() {
    buf_->InsertLineAbove();
    EnsureCursorVisible();
    notifyChange();
}

void View::DeleteLine() {
    buf_->DeleteLine();
    EnsureCursorVisible();
    notifyChange();
}

void View::GoToLine(int n) {
    buf_->SetCursor(n <= 0 ? Position{0, 0} : Position{n - 1, 0});
    EnsureCursorVisible();
    cursorMoved();
}

void View::Indent() {
    if (auto sel = buf_->Selection()) {
        reindent(sel->Start, sel->End, [](std::string_view line) {
            std::string out;
            out.reserve(line.size() + 1);
            out.push_back('\t');
            out.append(line);
            return out;
        });
        return;
    }
    buf_->Insert("\t");
    notifyChange();
}

void View::Unindent() {
    auto sel = buf_->Selection();
    buffer::Range r = sel ? *sel : buffer::Range{buf_->Cursor(), buf_->Cursor()};
    reindent(r.Start, r.End, stripOneIndent);
}

void View::reindent(Position start, Position end,
                    const std::function<std::string(std::string_view)>& transform) {
    std::string text;
    bool changed = false;
    for (int line = start.Line; line <= end.Line; ++line) {
        if (line > start.Line) {
            text.push_back('\n');
        }
        std::string_view old = buf_->LineView(line);
        std::string now = transform(old);
        changed = changed || now != old;
        text += now;
    }
    // An unindent of lines without indentation is no edit: no undo step, no modified flag.
    if (!changed) {
        return;
    }
    buf_->ReplaceRange({start.Line, 0}, {end.Line, buf_->LineLen(end.Line)}, text);
    notifyChange();
}

void View::InsertSnippet(std::string_view text) {
    if (text.empty()) {
        return;
    }
    std::string indent(leadingWhitespace(buf_->LineView(buf_->Cursor().Line)));
    buf_->Insert(indentContinuationLines(text, indent));
    notifyChange();
}

std::string View::WordBeforeCursor() const {
    Position c = buf_->Cursor();
    std::u32string runes = buf_->LineRunes(c.Line);
    int col = std::min(c.Col, static_cast<int>(runes.size()));
    std::string word;
    for (int i = wordStart(runes, col); i < col; ++i) {
        buffer::AppendRuneOrByte(word, runes[static_cast<size_t>(i)]);
    }
    return word;
}

void View::ReplaceWordBeforeCursor(std::string_view text) {
    Position c = buf_->Cursor();
    buf_->ReplaceRange({c.Line, wordStart(buf_->LineRunes(c.Line), c.Col)}, c, text);
    notifyChange();
}

}  // namespace tavrin::editor
