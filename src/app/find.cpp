// Find, find next and previous, and go to line.
#include <charconv>

#include <fmt/format.h>

#include "app/app.hpp"
#include "app/dialogs.hpp"
#include "base/strings.hpp"

namespace tavrin::app {

namespace {

// A decimal integer with an optional sign and nothing else, after trimming white space.
std::optional<long long> parseLineNumber(std::string_view s) {
    s = Trim(s);
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
        if (!s.empty() && s.front() == '-') {
            return std::nullopt;
        }
    }
    long long n = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size()) {
        return std::nullopt;
    }
    return n;
}

}  // namespace

void App::Find() {
    if (!activeView()) {
        return;
    }
    auto fd =
        std::make_shared<FindDialog>(NewFindDialog(lastSearch_, lastMatchCase_, screenRect()));
    pushModal(std::move(fd->dialog), [this, fd](ui::Result r) {
        if (r != ui::ResultOK) {
            return;
        }
        lastSearch_ = fd->Needle();
        lastMatchCase_ = fd->MatchCase();
        search(true);
    });
}

void App::search(bool forwards) {
    editor::View* v = activeView();
    if (!v || lastSearch_.empty()) {
        return;
    }
    buffer::Buffer& b = v->Buffer();
    buffer::Position cur = b.Cursor();
    std::optional<buffer::Range> match;
    auto sel = b.Selection();
    if (forwards) {
        // From the end of the selected match, so a match right after it ("foofoo") is found;
        // without a selection, from one past the cursor, so the match under it is passed.
        buffer::Position from = sel ? sel->End : buffer::Position{cur.Line, cur.Col + 1};
        match = b.Find(lastSearch_, from, lastMatchCase_);
    } else {
        // From the start of the selected match, so a repeated Find previous walks backwards
        // through the matches instead of finding the selected one again.
        buffer::Position from = sel ? sel->Start : cur;
        match = b.FindPrevious(lastSearch_, from, lastMatchCase_);
    }
    if (!match) {
        Message(Quote(lastSearch_) + " not found");
        return;
    }
    b.SetCursor(match->Start);
    b.StartSelection();
    b.SetCursorKeepingSelection(match->End);
    v->EnsureCursorVisible();
}

void App::GoToLine() {
    editor::View* v = activeView();
    if (!v) {
        return;
    }
    ui::Window* w = desktop_.Active();
    PromptDialog pd = NewPromptDialog("Go to line", "Line number:", "", screenRect());
    ui::InputLine* input = pd.input;
    pushModal(std::move(pd.dialog), [this, input, w](ui::Result r) {
        if (r != ui::ResultOK) {
            return;
        }
        auto n = parseLineNumber(input->Text());
        if (!n || *n <= 0) {
            Message("Not a line number");
            return;
        }
        if (Document* d = documentOf(w)) {
            d->view->GoToLine(static_cast<int>(std::min<long long>(*n, 1LL << 30)));
        }
    });
}

}  // namespace tavrin::app
