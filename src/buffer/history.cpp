#include <algorithm>
#include <cstring>

#include "buffer/buffer.hpp"

namespace tavrin::buffer {

namespace {

constexpr size_t maxUndoDepth = 1000;

bool hasLineBreak(std::string_view s) { return std::memchr(s.data(), '\n', s.size()) != nullptr; }

}  // namespace

void Buffer::record(Edit e) {
    // A new change ends the redo chain even when it merges into the last step.
    redoStack_.clear();
    if (!coalesce_ || undoStack_.empty() || !mergeIntoLast(e)) {
        undoStack_.push_back(std::move(e));
        if (undoStack_.size() > maxUndoDepth) {
            undoStack_.pop_front();
        }
    }
    coalesce_ = false;
}

bool Buffer::mergeIntoLast(const Edit& e) {
    Edit& last = undoStack_.back();
    // Typing on: e inserts exactly where last's insertion ended.
    if (last.isInsertion() && e.isInsertion() && !hasLineBreak(last.newText) &&
        !hasLineBreak(e.newText) &&
        e.start == BytePos{last.start.line, last.start.byte + last.newText.size()}) {
        last.newText += e.newText;
        last.cursorAfter = e.cursorAfter;
        return true;
    }
    // Backspacing on: e deletes what ends where last's deletion began. Last's start moves back;
    // its end stays right in the coordinates before both deletions.
    if (last.isDeletion() && e.isDeletion() && !hasLineBreak(last.oldText) &&
        !hasLineBreak(e.oldText) && e.start.line == last.start.line &&
        e.start.byte + e.oldText.size() == last.start.byte) {
        last.oldText.insert(0, e.oldText);
        last.start = e.start;
        last.cursorAfter = e.cursorAfter;
        return true;
    }
    return false;
}

Buffer::BytePos Buffer::endOf(BytePos start, std::string_view text) {
    size_t lastBreak = text.rfind('\n');
    if (lastBreak == std::string_view::npos) {
        return {start.line, start.byte + text.size()};
    }
    auto breaks = static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
    return {start.line + breaks, text.size() - lastBreak - 1};
}

bool Buffer::Undo() {
    if (undoStack_.empty()) {
        return false;
    }
    Edit e = std::move(undoStack_.back());
    undoStack_.pop_back();
    BytePos end = endOf(e.start, e.newText);
    // Never empty, so splice takes it as it is.
    LineEdit lines = editOf(e.start, end, splice(e.start, end, e.oldText, e.oldBreaks));
    cursor_ = clamp(e.cursorBefore);
    finalNewline_ = e.finalBefore;
    redoStack_.push_back(std::move(e));
    afterHistoryMove(lines);
    return true;
}

bool Buffer::Redo() {
    if (redoStack_.empty()) {
        return false;
    }
    Edit e = std::move(redoStack_.back());
    redoStack_.pop_back();
    BytePos end = endOf(e.start, e.oldText);
    LineEdit lines = editOf(e.start, end, splice(e.start, end, e.newText, e.newBreaks));
    cursor_ = clamp(e.cursorAfter);
    finalNewline_ = e.finalAfter;
    // No limit check: the stack held this edit a moment ago.
    undoStack_.push_back(std::move(e));
    afterHistoryMove(lines);
    return true;
}

void Buffer::afterHistoryMove(LineEdit e) {
    modified_ = true;
    bumpRevision(e);
    anchor_.reset();
    coalesce_ = false;
}

void Buffer::clearHistory() {
    undoStack_.clear();
    redoStack_.clear();
    coalesce_ = false;
}

}  // namespace tavrin::buffer
