#include "editor/view.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "base/utf8.hpp"
#include "syntax/registry.hpp"
#include "ui/draw.hpp"

namespace tavrin::editor {

namespace {

constexpr int classCount = 17;  // ClassIdentifier .. ClassLink

// Lines longer than this give the horizontal scroll bar their rune count as their width.
constexpr size_t measuredLineBytes = size_t{1} << 16;

int decimalDigits(int n) {
    int d = 1;
    while (n >= 10) {
        n /= 10;
        ++d;
    }
    return d;
}

// A span's colours on the band of its line: its foreground and attributes, the line's
// background.
platform::Style withBackgroundOf(platform::Style span, platform::Style base) {
    return span.Background(base.Bg);
}

}  // namespace

// The styles of one frame, looked up once rather than per cell.
struct View::styles {
    platform::Style text, currentLine, selection, lineNumber, cursor, track, thumb;
    std::array<platform::Style, classCount> classes;
    std::array<platform::Style, markStyles.size()> marks;

    explicit styles(const theme::Theme& t)
        : text(t.Style("editor.text")),
          currentLine(t.Style("editor.currentline")),
          selection(t.Style("editor.selection")),
          lineNumber(t.Style("editor.linenumber")),
          cursor(t.Style("editor.cursor")),
          track(t.Style("scrollbar")),
          thumb(t.Style("scrollbar.thumb")) {
        for (int c = 0; c < classCount; ++c) {
            classes[static_cast<size_t>(c)] =
                t.Style(syntax::StyleKey(static_cast<syntax::Class>(c)));
        }
        for (size_t m = MarkHint; m < marks.size(); ++m) {
            marks[m] = t.Style(markStyles[m]);
        }
    }
};

View::View(buffer::Buffer& buf, Clipboard& clipboard)
    : buf_(&buf),
      clipboard_(&clipboard),
      lines_(buf),
      now_([] { return std::chrono::steady_clock::now(); }) {
    focused = true;
    RefreshSyntax();
}

std::unique_ptr<View> NewView(buffer::Buffer& buf, Clipboard& clipboard) {
    return std::make_unique<View>(buf, clipboard);
}

void View::RefreshSyntax() {
    highlight_.SetLanguage(syntax::LanguageOf(buf_->Path(), buf_->LineView(0)));
}

// Layout.

int View::gutterWidth() const { return lineNumbers_ ? decimalDigits(buf_->LineCount()) + 1 : 0; }

View::Area View::textArea() const {
    int g = gutterWidth();
    return Area{g, std::max(0, bounds.W - g - 1), std::max(0, bounds.H - 1)};
}

int View::VisibleLines() const { return textArea().H; }

void View::ScrollTo(int line) { top_ = std::clamp(line, 0, std::max(0, buf_->LineCount() - 1)); }

void View::EnsureCursorVisible() {
    Area a = textArea();
    if (a.W <= 0 || a.H <= 0) {
        return;
    }
    buffer::Position c = buf_->Cursor();
    top_ = std::min(top_, c.Line);
    if (c.Line >= top_ + a.H) {
        top_ = c.Line - a.H + 1;
    }
    int d = buf_->DisplayColumn(c.Line, c.Col);
    // The whole character under the cursor comes into view, a wide one with both its cells.
    int end = d + 1;
    if (c.Col < buf_->LineLen(c.Line)) {
        end = std::max(end, buf_->DisplayColumn(c.Line, c.Col + 1));
    }
    if (end > left_ + a.W) {
        left_ = end - a.W;
    }
    left_ = std::min(left_, d);
    left_ = std::max(left_, 0);
}

std::string View::CursorStatus() const {
    buffer::Position c = buf_->Cursor();
    return fmt::format("{}:{}", c.Line + 1, c.Col + 1);
}

ScreenCell View::CursorScreenPosition() const {
    buffer::Position c = buf_->Cursor();
    return {bounds.X + gutterWidth() + buf_->DisplayColumn(c.Line, c.Col) - left_,
            bounds.Y + c.Line - top_};
}

// Drawing.

void View::Draw(const ui::Painter& parent, const theme::Theme& theme) {
    ui::Painter p = parent.Sub(bounds);
    highlight_.Update(lines_);
    EnsureCursorVisible();
    styles st(theme);
    p.Clear(st.text);
    Area a = textArea();
    int rows = std::min(a.H, buf_->LineCount() - top_);
    for (int row = 0; row < rows; ++row) {
        int line = top_ + row;
        if (lineNumbers_) {
            drawLineNumber(p, row, line, st);
            drawMark(p, row, line, st);
        }
        drawLineText(p, row, line, st);
    }
    drawScrollBars(p, st);
    if (focused) {
        placeCursor(p, st);
    }
}

void View::drawLineNumber(const ui::Painter& p, int row, int line, const styles& st) const {
    std::string n = std::to_string(line + 1);
    p.Text(gutterWidth() - 1 - static_cast<int>(n.size()), row, n, st.lineNumber);
}

void View::drawMark(const ui::Painter& p, int row, int line, const styles& st) const {
    auto it = marks_.find(line);
    if (it == marks_.end() || it->second <= MarkNone || it->second > MarkError) {
        return;
    }
    p.SetCell(gutterWidth() - 1, row, markGlyphs[it->second], st.marks[it->second]);
}

void View::drawLineText(const ui::Painter& p, int row, int line, const styles& st) {
    Area a = textArea();
    buffer::Position cursor = buf_->Cursor();
    platform::Style base = line == cursor.Line ? st.currentLine : st.text;
    if (line == cursor.Line) {
        p.Fill(ui::Rect{a.X, row, a.W, 1}, U' ', base);
    }
    auto sel = buf_->Selection();

    // The runes with a cell inside the text area, laid out from display column 0 with the
    // buffer's widths (DisplayColumn), and the marks that join the last of them.
    glyphs_.clear();
    std::string_view s = buf_->LineView(line);
    int tab = buf_->TabWidth();
    int right = left_ + a.W;
    int firstRune = -1;
    // A long line scrolled far to the right is laid out from a place the buffer knows near the
    // left edge, not from its start.
    buffer::Buffer::ColumnPlace place = buf_->ColumnPlaceBefore(line, left_);
    int col = static_cast<int>(place.Cells);
    int rune = static_cast<int>(place.Rune);
    bool joins = place.Joins;
    for (size_t i = place.Byte; i < s.size(); ++rune) {
        utf8::Decoded d = static_cast<unsigned char>(s[i]) < 0x80
                              ? utf8::Decoded{static_cast<unsigned char>(s[i]), 1}
                              : buffer::DecodeRuneOrByte(s.substr(i));
        int cells = d.rune == U'\t' ? tab - col % tab : utf8::CellWidth(d.rune, joins);
        if (col >= right && cells > 0) {
            break;
        }
        i += d.size;
        joins = d.rune != U'\t';
        if (col + cells > left_) {
            if (firstRune < 0) {
                firstRune = rune;
            }
            glyphs_.push_back(Glyph{d.rune, col, cells});
        }
        col += cells;
    }

    // The class of each of those runes: the first span that holds it.
    classes_.assign(glyphs_.size(), -1);
    if (!glyphs_.empty()) {
        int lastRune = firstRune + static_cast<int>(glyphs_.size());
        for (const syntax::Span& span : highlight_.Line(line, firstRune, lastRune)) {
            int from = std::max(span.Start, firstRune);
            int to = std::min(span.End, lastRune);
            for (int r = from; r < to; ++r) {
                int8_t& c = classes_[static_cast<size_t>(r - firstRune)];
                if (c < 0) {
                    c = static_cast<int8_t>(span.Class < classCount ? span.Class
                                                                    : syntax::ClassIdentifier);
                }
            }
        }
    }

    int markAt = -1;  // the screen column of the last character drawn whole, for its marks
    for (size_t g = 0; g < glyphs_.size(); ++g) {
        const Glyph& gl = glyphs_[g];
        buffer::Position at{line, firstRune + static_cast<int>(g)};
        platform::Style style = base;
        if (sel && sel->Contains(at)) {
            style = st.selection;
        } else if (classes_[g] >= 0) {
            style = withBackgroundOf(st.classes[static_cast<size_t>(classes_[g])], base);
        }
        char32_t shown = gl.rune == U'\t'             ? U' '
                         : buffer::IsRawByte(gl.rune) ? utf8::RuneError
                                                      : gl.rune;
        if (gl.cells == 0) {
            if (markAt >= 0) {
                p.AddMark(markAt, row, shown);
            }
            continue;
        }
        // A wide character cut by the scroll or the edge shows as blanks.
        bool cut = gl.rune != U'\t' && (gl.col < left_ || gl.col + gl.cells > right);
        if (cut) {
            shown = U' ';
        }
        markAt = gl.rune == U'\t' || cut ? -1 : a.X + gl.col - left_;
        if (gl.cells == 2 && !cut) {
            p.SetCell(a.X + gl.col - left_, row, shown, style);
            continue;
        }
        for (int c = std::max(gl.col, left_); c < std::min(gl.col + gl.cells, right); ++c) {
            p.SetCell(a.X + c - left_, row, shown, style);
        }
    }

    // A selected line break shows as one selected cell after the text.
    if (sel && sel->Contains(buffer::Position{line, buf_->LineLen(line)})) {
        int end = buf_->DisplayColumn(line, buf_->LineLen(line));
        if (end >= left_ && end < right) {
            p.SetCell(a.X + end - left_, row, U' ', st.selection);
        }
    }
}

int View::longestVisibleLine(int rows) {
    if (longest_.revision != buf_->Revision() || longest_.top != top_ || longest_.rows != rows) {
        int width = 1;
        for (int line = top_; line < top_ + rows; ++line) {
            // Measuring a line of megabytes on every keystroke would cost more than drawing;
            // for the scroll bar its rune count is close enough.
            int len = buf_->LineLen(line);
            width = std::max(width, buf_->LineView(line).size() > measuredLineBytes
                                        ? len
                                        : buf_->DisplayColumn(line, len));
        }
        longest_ = {buf_->Revision(), top_, rows, width};
    }
    return longest_.width;
}

void View::drawScrollBars(const ui::Painter& p, const styles& st) {
    Area a = textArea();
    int rows = std::clamp(buf_->LineCount() - top_, 0, a.H);
    ui::DrawVScrollBar(p, bounds.W - 1, 0, bounds.H - 1, top_, a.H, buf_->LineCount(), st.track,
                       st.thumb);
    ui::DrawHScrollBar(p, 0, bounds.H - 1, bounds.W, left_, a.W, longestVisibleLine(rows), st.track,
                       st.thumb);
}

void View::placeCursor(const ui::Painter& p, const styles& st) const {
    Area a = textArea();
    buffer::Position c = buf_->Cursor();
    int x = a.X + buf_->DisplayColumn(c.Line, c.Col) - left_;
    int y = c.Line - top_;
    if (x < a.X || x >= a.X + a.W || y < 0 || y >= a.H) {
        // Only an empty text area leaves no room for it.
        p.Screen().HideCursor();
        return;
    }
    platform::Cell under = p.CellAt(x, y);  // a wide character is recoloured whole
    under.style = st.cursor;
    p.PutCell(x, y, under);
    p.ShowCursor(x, y);
}

}  // namespace tavrin::editor
