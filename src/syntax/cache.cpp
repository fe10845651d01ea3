#include "syntax/cache.hpp"

#include <algorithm>
#include <cassert>

namespace tavrin::syntax {

Cache::Cache(Language language) : language_(std::move(language)) {}

void Cache::SetLanguage(Language language) {
    language_ = std::move(language);
    reset();
}

void Cache::reset() {
    scanned_ = false;
    lineCount_ = 0;
    source_ = nullptr;
    mode_ = Mode::Plain;
    machine_.reset();
    states_.assign(0, 0);
    firstDirty_ = 0;
    whole_.clear();
    clearWindow();
}

void Cache::clearWindow() {
    if (window_.empty()) {
        window_.resize(windowSize);
        filled_.assign(windowSize, false);
    }
    for (size_t slot : filledSlots_) {
        window_[slot].clear();
        filled_[slot] = false;
    }
    filledSlots_.clear();
}

void Cache::Update(std::string_view text, int64_t revision) {
    if (!Enabled()) {
        return;
    }
    if (scanned_ && revision == revision_ && ownText_ != nullptr && source_ == ownText_.get()) {
        return;
    }
    auto fresh = std::make_unique<TextLines>(std::string(text), revision);
    // A different text under the same number must not pass for the old one.
    scanned_ = false;
    Update(*fresh);
    ownText_ = std::move(fresh);
}

void Cache::Update(const LineSource& source) {
    if (!Enabled()) {
        return;
    }
    source_ = &source;
    int64_t revision = source.Revision();
    if (scanned_ && revision == revision_) {
        return;
    }
    int oldCount = lineCount_;
    lineCount_ = std::max(source.LineCount(), 0);
    clearWindow();

    if (!scanned_) {
        const Definition* def = Find(language_);
        machine_.reset();
        mode_ = Mode::Plain;
        if (def != nullptr && def->NewLineMachine) {
            machine_ = def->NewLineMachine();
            mode_ = Mode::Machine;
        } else if (def != nullptr && def->Highlight) {
            mode_ = Mode::WholeText;
        }
    }

    switch (mode_) {
        case Mode::Plain: break;
        case Mode::WholeText: {
            std::string text;
            for (int i = 0; i < lineCount_; ++i) {
                if (i > 0) {
                    text.push_back('\n');
                }
                text.append(source.Line(i));
            }
            whole_ = Highlight(language_, text);
            break;
        }
        case Mode::Machine: {
            std::optional<LineChange> change;
            if (scanned_) {
                change = source.ChangeSince(revision_);
            }
            if (!change || !applyChange(*change, oldCount)) {
                resetStates();
            }
            break;
        }
    }
    revision_ = revision;
    scanned_ = true;
}

void Cache::resetStates() {
    states_.assign(lineCount_ > 0 ? 1 : 0, machine_->Initial() | dirtyBit);
    firstDirty_ = 0;
}

Cache::State Cache::stateAt(int line) const {
    auto i = static_cast<size_t>(line);
    return i < states_.size() ? states_[i] : unknownState | dirtyBit;
}

bool Cache::applyChange(const LineChange& c, int oldCount) {
    if (c.Empty()) {
        return lineCount_ == oldCount;
    }
    if (c.First < 0 || c.First > c.OldEnd || c.OldEnd > oldCount || c.First > c.NewEnd ||
        c.NewEnd - c.OldEnd != lineCount_ - oldCount) {
        return false;
    }
    // The state line First begins in depends only on the lines above it, which did not change,
    // so it stays where it is. Lines come and go right below it; the states of the changed lines
    // that remain are kept as guesses, and so is the state of the first unchanged line below:
    // where a rescan reproduces a guess, the lines below it need nothing.
    // Only lines inside the known prefix have a stored state to move; the rest are unknown
    // whatever happens to them.
    size_t known = states_.size();
    if (c.NewEnd > c.OldEnd) {
        auto at = static_cast<size_t>(std::min(c.First + 1, oldCount));
        if (at < known) {
            states_.replace(at, 0, static_cast<size_t>(c.NewEnd - c.OldEnd),
                            unknownState | dirtyBit);
        }
    } else if (c.OldEnd > c.NewEnd) {
        auto removed = static_cast<size_t>(c.OldEnd - c.NewEnd);
        auto at = static_cast<size_t>(std::min(c.First + 1, oldCount - c.OldEnd + c.NewEnd));
        if (at < known) {
            states_.replace(at, std::min(removed, known - at), 0, 0);
        }
    }
    int dirtyFrom = c.First;
    int dirtyTo =
        std::min({std::max(c.NewEnd, c.First + 1), lineCount_, static_cast<int>(states_.size())});
    if (c.First == oldCount && c.First > 0) {
        // Lines were added behind the old last line, which now flows into one of them.
        dirtyFrom = c.First - 1;
    }
    for (int i = dirtyFrom; i < dirtyTo; ++i) {
        states_[static_cast<size_t>(i)] |= dirtyBit;
    }
    firstDirty_ = std::min({firstDirty_, dirtyFrom, lineCount_});
    return true;
}

void Cache::settle(int line, State out) {
    auto i = static_cast<size_t>(line);
    states_[i] &= ~dirtyBit;
    if (line + 1 >= lineCount_) {
        return;
    }
    if (i + 1 == states_.size()) {
        states_.replace(i + 1, 0, 1, out | dirtyBit);
    } else if ((states_[i + 1] & ~dirtyBit) != out) {
        states_[i + 1] = out | dirtyBit;
    }
}

void Cache::settleBefore(int line) {
    while (firstDirty_ < line) {
        State s = states_[static_cast<size_t>(firstDirty_)];
        // A clean line whose successor fell out of the known prefix must be scanned again to
        // hand its successor a state.
        bool nextMissing =
            static_cast<size_t>(firstDirty_) + 1 == states_.size() && firstDirty_ + 1 < lineCount_;
        if ((s & dirtyBit) != 0 || nextMissing) {
            settle(firstDirty_, machine_->Scan(*source_, firstDirty_, s & ~dirtyBit, nullptr));
        }
        ++firstDirty_;
    }
}

std::vector<Span> Cache::Line(int line) {
    if (!Enabled() || source_ == nullptr) {
        return {};
    }
    if (scanned_ && source_->Revision() != revision_) {
        Update(*source_);
    }
    if (!scanned_ || line < 0 || line >= lineCount_) {
        return {};
    }
    switch (mode_) {
        case Mode::Plain: return {};
        case Mode::WholeText:
            return static_cast<size_t>(line) < whole_.size() ? whole_[static_cast<size_t>(line)]
                                                             : std::vector<Span>{};
        case Mode::Machine: break;
    }

    if (line < windowStart_ || line >= windowStart_ + windowSize) {
        windowStart_ = std::max(0, line - windowSize / 4);
        clearWindow();
    }
    auto slot = static_cast<size_t>(line - windowStart_);
    if (filled_[slot]) {
        return window_[slot];
    }
    settleBefore(line);
    State in = stateAt(line) & ~dirtyBit;
    assert(in != unknownState);
    std::vector<Span>& spans = window_[slot];
    spans.clear();
    State out = machine_->Scan(*source_, line, in, &spans);
    if (firstDirty_ == line) {
        settle(line, out);
        ++firstDirty_;
    }
    filled_[slot] = true;
    filledSlots_.push_back(slot);
    return spans;
}

}  // namespace tavrin::syntax
