#include "syntax/cache.hpp"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cstring>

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
    base_ = 0;
    firstDirty_ = 0;
    whole_.clear();
    long_.clear();
    background_.reset();
    backgroundTried_ = false;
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
    // Started as soon as the text is known, so that the states are ready by the time the user
    // jumps.
    if (mode_ == Mode::Machine && !backgroundTried_ && lineCount_ >= backgroundLines) {
        startBackground();
    }
}

void Cache::resetStates() {
    states_.assign(lineCount_ > 0 ? 1 : 0, machine_->Initial() | dirtyBit);
    base_ = 0;
    firstDirty_ = 0;
    long_.clear();
}

Cache::State Cache::stateAt(int line) const {
    auto i = static_cast<size_t>(line - base_);
    return line >= base_ && i < states_.size() ? states_[i] : unknownState | dirtyBit;
}

bool Cache::applyChange(const LineChange& c, int oldCount) {
    if (c.Empty()) {
        return lineCount_ == oldCount;
    }
    if (c.First < 0 || c.First > c.OldEnd || c.OldEnd > oldCount || c.First > c.NewEnd ||
        c.NewEnd - c.OldEnd != lineCount_ - oldCount) {
        return false;
    }
    moveLongLines(c);
    if (c.First < base_ || (c.First == oldCount && c.First - 1 < base_)) {
        // A change above the stored states may change the state they start from: they start
        // again from the top, or from a checkpoint above the change when one is looked up.
        states_.assign(lineCount_ > 0 ? 1 : 0, machine_->Initial() | dirtyBit);
        base_ = 0;
        firstDirty_ = 0;
        return true;
    }
    // The state line First begins in depends only on the lines above it, which did not change,
    // so it stays where it is. Lines come and go right below it; the states of the changed lines
    // that remain are kept as guesses, and so is the state of the first unchanged line below:
    // where a rescan reproduces a guess, the lines below it need nothing.
    // Only lines inside the known prefix have a stored state to move; the rest are unknown
    // whatever happens to them. Indexes below are relative to base_.
    size_t known = states_.size();
    int first = c.First - base_;
    int oldEnd = c.OldEnd - base_;
    int newEnd = c.NewEnd - base_;
    int oldLines = oldCount - base_;
    int lines = lineCount_ - base_;
    if (newEnd > oldEnd) {
        auto at = static_cast<size_t>(std::min(first + 1, oldLines));
        if (at < known) {
            states_.replace(at, 0, static_cast<size_t>(newEnd - oldEnd), unknownState | dirtyBit);
        }
    } else if (oldEnd > newEnd) {
        auto removed = static_cast<size_t>(oldEnd - newEnd);
        auto at = static_cast<size_t>(std::min(first + 1, oldLines - oldEnd + newEnd));
        if (at < known) {
            states_.replace(at, std::min(removed, known - at), 0, 0);
        }
    }
    int dirtyFrom = first;
    int dirtyTo = std::min({std::max(newEnd, first + 1), lines, static_cast<int>(states_.size())});
    if (c.First == oldCount && c.First > 0) {
        // Lines were added behind the old last line, which now flows into one of them.
        dirtyFrom = first - 1;
    }
    for (int i = dirtyFrom; i < dirtyTo; ++i) {
        states_[static_cast<size_t>(i)] |= dirtyBit;
    }
    firstDirty_ = std::min({firstDirty_, dirtyFrom + base_, lineCount_});
    return true;
}

void Cache::settle(int line, State out) {
    auto i = static_cast<size_t>(line - base_);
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
        auto i = static_cast<size_t>(firstDirty_ - base_);
        State s = states_[i];
        // A clean line whose successor fell out of the known prefix must be scanned again to
        // hand its successor a state.
        bool nextMissing = i + 1 == states_.size() && firstDirty_ + 1 < lineCount_;
        if ((s & dirtyBit) != 0 || nextMissing) {
            settle(firstDirty_, scanOut(firstDirty_, s & ~dirtyBit));
        }
        ++firstDirty_;
    }
}

void Cache::startBackground() {
    backgroundTried_ = true;
    if (!machine_->StatesAreValues()) {
        return;
    }
    std::optional<SharedText> text = source_->Shared();
    const Definition* def = Find(language_);
    if (!text || def == nullptr || !def->NewLineMachine) {
        return;
    }
    background_ = std::make_unique<background>();
    background_->revision = text->Revision;
    background_->thread =
        std::jthread(scanInBackground, std::move(*text), def->NewLineMachine(), background_.get());
}

namespace {

// The lines of a shared text, read front to back: only the current line is known, so going
// through a file of millions of lines needs no index of them. Lines are split at LF, a CR
// before the LF belonging to the line break.
class streamedLines final : public LineSource {
public:
    explicit streamedLines(const SharedText& text) : text_(text) { find(); }

    bool AtEnd() const { return at_ > text_.Size || (at_ == text_.Size && index_ > 0); }
    void Next() {
        at_ = next_;
        ++index_;
        find();
    }

    // The bytes of the current line and the n - 1 after it, line breaks included, when the text
    // has that many more lines.
    std::optional<std::string_view> Ahead(int n) const {
        const char* base = text_.Bytes.get();
        size_t end = at_;
        for (int k = 0; k < n; ++k) {
            if (end >= text_.Size) {
                return std::nullopt;
            }
            const void* nl = std::memchr(base + end, '\n', text_.Size - end);
            end = nl != nullptr ? static_cast<size_t>(static_cast<const char*>(nl) - base) + 1
                                : text_.Size;
        }
        return std::string_view(base + at_, end - at_);
    }
    // Moves past what Ahead(n) gave.
    void Skip(std::string_view ahead, int n) {
        at_ += ahead.size();
        index_ += n;
        find();
    }

    int LineCount() const override { return INT_MAX; }
    std::string_view Line(int i) const override {
        assert(i == index_);
        (void)i;
        return line_;
    }
    int64_t Revision() const override { return text_.Revision; }

private:
    void find() {
        const char* base = text_.Bytes.get();
        if (at_ >= text_.Size) {
            line_ = {};
            next_ = text_.Size + 1;
            return;
        }
        const void* nl = std::memchr(base + at_, '\n', text_.Size - at_);
        size_t end =
            nl != nullptr ? static_cast<size_t>(static_cast<const char*>(nl) - base) : text_.Size;
        next_ = nl != nullptr ? end + 1 : text_.Size + 1;
        if (nl != nullptr && end > at_ && base[end - 1] == '\r') {
            --end;
        }
        line_ = std::string_view(base + at_, end - at_);
    }

    const SharedText& text_;
    size_t at_ = 0;
    size_t next_ = 0;
    int index_ = 0;
    std::string_view line_;
};

}  // namespace

void Cache::scanInBackground(std::stop_token stop, SharedText text,
                             std::unique_ptr<LineMachine> machine, background* b) {
    streamedLines lines(text);
    constexpr size_t batch = 64;
    std::vector<State> found;
    found.reserve(batch);
    State s = machine->Initial();
    for (int i = 0; !lines.AtEnd() && !stop.stop_requested();) {
        if (i % checkpointLines == 0) {
            found.push_back(s);
            if (found.size() == batch) {
                {
                    std::lock_guard lock(b->mu);
                    b->checkpoints.insert(b->checkpoints.end(), found.begin(), found.end());
                }
                b->found.notify_all();
                found.clear();
            }
            // The stretch up to the next checkpoint at once, where the machine can see through it.
            std::optional<std::string_view> ahead;
            State out = 0;
            if (i > 0 && (ahead = lines.Ahead(checkpointLines)) &&
                machine->SkipLines(*ahead, s, &out)) {
                s = out;
                lines.Skip(*ahead, checkpointLines);
                i += checkpointLines;
                continue;
            }
        }
        s = machine->Scan(lines, i, s, nullptr);
        ++i;
        lines.Next();
    }
    {
        std::lock_guard lock(b->mu);
        b->checkpoints.insert(b->checkpoints.end(), found.begin(), found.end());
        b->done = true;
    }
    b->found.notify_all();
}

std::optional<std::pair<int, Cache::State>> Cache::checkpointFor(int line) {
    if (background_ != nullptr) {
        // A text read again (a reload) is scanned again.
        std::optional<SharedText> now = source_->Shared();
        if (now && now->Revision != background_->revision) {
            background_.reset();
            startBackground();
        }
    }
    if (background_ == nullptr) {
        return std::nullopt;
    }
    background& b = *background_;
    // Only lines with nothing changed above them since the thread's text keep their state.
    std::optional<LineChange> c = LineChange{};
    if (b.revision != revision_) {
        c = source_->ChangeSince(b.revision);
    }
    if (!c) {
        background_.reset();  // the text has moved on too far to tell
        return std::nullopt;
    }
    int upTo = c->Empty() ? line : std::min(line, c->First);
    auto k = static_cast<size_t>(upTo / checkpointLines);
    std::unique_lock lock(b.mu);
    b.found.wait(lock, [&] { return b.done || b.checkpoints.size() > k; });
    if (b.checkpoints.empty()) {
        return std::nullopt;
    }
    k = std::min(k, b.checkpoints.size() - 1);
    return std::pair{static_cast<int>(k) * checkpointLines, b.checkpoints[k]};
}

void Cache::reach(int line) {
    int known = base_ + static_cast<int>(states_.size());
    if (line >= base_ && line < known + checkpointLines) {
        return;
    }
    // A checkpoint above the stored states would only scan more than going on from them.
    if (auto cp = checkpointFor(line);
        cp && cp->first <= line && (line < base_ || cp->first >= known)) {
        base_ = cp->first;
        states_.assign(1, cp->second | dirtyBit);
        firstDirty_ = base_;
        return;
    }
    if (line < base_) {
        states_.assign(1, machine_->Initial() | dirtyBit);
        base_ = 0;
        firstDirty_ = 0;
    }
}

bool Cache::isLong(int line) const {
    return machine_->CanScanPart() && source_->Line(line).size() >= longLineBytes;
}

Cache::longLine& Cache::longFor(int line, State in) {
    auto it =
        std::find_if(long_.begin(), long_.end(), [&](const longLine& l) { return l.line == line; });
    if (it == long_.end()) {
        if (long_.size() >= maxLongLines) {
            long_.erase(long_.begin());
        }
        long_.push_back(longLine{});
        long_.back().line = line;
    } else {
        std::rotate(it, it + 1, long_.end());
    }
    longLine& l = long_.back();
    if (l.places.empty() || l.places.front().In != in) {
        l.size = source_->Line(line).size();
        l.places.assign(1, LineMachine::Place{0, 0, in});
        l.endKnown = false;
        l.ahead.clear();
        l.aheadEnd = false;
    }
    return l;
}

bool Cache::scanLong(longLine& l, int line, int from, int to, std::vector<Span>* spans) {
    using PartEnd = LineMachine::PartEnd;
    auto after = std::upper_bound(l.places.begin(), l.places.end(), from,
                                  [](int col, const LineMachine::Place& p) { return col < p.Col; });
    LineMachine::Place start = *(after - 1);
    std::vector<LineMachine::Place> found;
    for (;;) {
        LineMachine::Part part;
        part.From = start;
        part.Until = to;
        part.Meet = l.ahead;
        part.Spans = spans;
        part.Places = &found;
        found.clear();
        PartEnd end = machine_->ScanPart(*source_, line, part);
        for (const LineMachine::Place& p : found) {
            if (p.Byte > l.places.back().Byte) {
                l.places.push_back(p);
            }
        }
        if (end == PartEnd::Stopped) {
            return l.endKnown;
        }
        if (end == PartEnd::Ended) {
            l.endKnown = true;
            l.out = part.Out;
            l.ahead.clear();
            return true;
        }
        // From the place met on, the line is what it was when the places ahead were found: they
        // hold, shifted to their true columns, and so does the end state found with them.
        int shift = part.MetCol - l.ahead[part.Met].Col;
        for (size_t k = part.Met; k < l.ahead.size(); ++k) {
            LineMachine::Place p = l.ahead[k];
            p.Col += shift;
            if (p.Byte > l.places.back().Byte) {
                l.places.push_back(p);
            }
        }
        start = l.ahead[part.Met];
        start.Col += shift;
        l.endKnown = l.aheadEnd;
        l.out = l.aheadOut;
        l.ahead.clear();
        if (spans == nullptr && l.endKnown) {
            return true;
        }
        if (spans == nullptr) {
            // Only the end is wanted: go on from the furthest place known.
            start = l.places.back();
        }
    }
}

Cache::State Cache::scanOut(int line, State in) {
    if (!isLong(line)) {
        return machine_->Scan(*source_, line, in, nullptr);
    }
    longLine& l = longFor(line, in);
    if (!l.endKnown) {
        [[maybe_unused]] bool ended = scanLong(l, line, l.places.back().Col, INT_MAX, nullptr);
        assert(ended);
    }
    return l.out;
}

void Cache::moveLongLines(const LineChange& c) {
    std::erase_if(long_, [&](longLine& l) {
        if (l.line < c.First) {
            return false;
        }
        if (l.line >= c.OldEnd) {
            l.line += c.NewEnd - c.OldEnd;
            return false;
        }
        if (l.line != c.First || c.OldEnd != c.First + 1 || c.NewEnd != c.First + 1 ||
            c.Prefix < 0) {
            return true;
        }
        // An edit inside the line leaves the places well before it as they were.
        auto keep = static_cast<size_t>(c.Prefix);
        auto cut = std::find_if(
            l.places.begin() + 1, l.places.end(),
            [&](const LineMachine::Place& p) { return p.Byte + LineMachine::maxLookBack > keep; });
        // Those in the unchanged end of the line may hold again once a scan meets one of them.
        // Places ahead from earlier edits stay the candidates: the ones behind the cut have not
        // been checked against the end state that comes with them.
        if (l.ahead.empty()) {
            l.ahead.assign(cut, l.places.end());
            l.aheadEnd = l.endKnown;
            l.aheadOut = l.out;
        }
        l.places.erase(cut, l.places.end());
        l.endKnown = false;
        size_t size = source_->Line(l.line).size();
        if (c.Suffix < 0 || static_cast<size_t>(c.Suffix) > std::min(l.size, size)) {
            l.ahead.clear();
        } else {
            size_t unchangedFrom = l.size - static_cast<size_t>(c.Suffix);
            std::erase_if(l.ahead, [&](const LineMachine::Place& p) {
                return p.Byte < unchangedFrom || p.Byte - l.size + size <= l.places.back().Byte;
            });
            for (LineMachine::Place& p : l.ahead) {
                p.Byte = p.Byte - l.size + size;
            }
        }
        l.size = size;
        return false;
    });
}

std::vector<Span> Cache::Line(int line, int from, int to) {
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

    reach(line);

    if (isLong(line)) {
        settleBefore(line);
        State in = stateAt(line) & ~dirtyBit;
        longLine& l = longFor(line, in);
        // The places up to the stretch are found first without keeping spans, so that a first
        // look far along a line of megabytes does not gather the spans of all of it.
        if (l.places.back().Col + static_cast<int>(LineMachine::placeGap) < from) {
            scanLong(l, line, l.places.back().Col, from, nullptr);
        }
        std::vector<Span> spans;
        if (scanLong(l, line, from, to, &spans) && firstDirty_ == line) {
            settle(line, l.out);
            ++firstDirty_;
        }
        return spans;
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
