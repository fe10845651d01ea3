#include "syntax/line_source.hpp"

#include <algorithm>
#include <cstring>

namespace tavrin::syntax {

LineChange Combine(const LineChange& earlier, const LineChange& later) {
    if (earlier.Empty()) {
        return later;
    }
    if (later.Empty()) {
        return earlier;
    }
    // Both changes leave a run of lines at the end of the text untouched; the combined change
    // leaves the shorter of the two runs. Measured in the text between the two changes, the
    // earlier change ends at earlier.NewEnd and the later one at later.OldEnd.
    LineChange c;
    c.First = std::min(earlier.First, later.First);
    // The combined change begins on the earlier of the two first lines; where both begin on the
    // same line, its unchanged start is the shorter one.
    if (earlier.First != later.First) {
        c.Prefix = earlier.First < later.First ? earlier.Prefix : later.Prefix;
    } else if (earlier.Prefix >= 0 && later.Prefix >= 0) {
        c.Prefix = std::min(earlier.Prefix, later.Prefix);
    }
    // The combined change ends on the last line of whichever change reaches further down in the
    // text between them; where both end on the same line, its unchanged end is the shorter one.
    if (earlier.NewEnd > later.OldEnd) {
        c.Suffix = earlier.Suffix;
    } else if (earlier.NewEnd < later.OldEnd) {
        c.Suffix = later.Suffix;
    } else if (earlier.Suffix >= 0 && later.Suffix >= 0) {
        c.Suffix = std::min(earlier.Suffix, later.Suffix);
    }
    if (earlier.NewEnd >= later.OldEnd) {
        c.OldEnd = earlier.OldEnd;
        c.NewEnd = later.NewEnd + (earlier.NewEnd - later.OldEnd);
    } else {
        c.OldEnd = earlier.OldEnd + (later.OldEnd - earlier.NewEnd);
        c.NewEnd = later.NewEnd;
    }
    return c;
}

void ChangeLog::Record(int64_t from, int64_t to, const LineChange& change) {
    if (!entries_.empty() && entries_.back().to != from) {
        entries_.clear();
    }
    entries_.push_back(Entry{from, to, change});
    if (entries_.size() > maxEntries) {
        entries_.pop_front();
    }
}

std::optional<LineChange> ChangeLog::Since(int64_t since) const {
    if (!entries_.empty() && entries_.back().to == since) {
        return LineChange{};
    }
    auto it = std::find_if(entries_.begin(), entries_.end(),
                           [&](const Entry& e) { return e.from == since; });
    if (it == entries_.end()) {
        return std::nullopt;
    }
    LineChange c = it->change;
    for (++it; it != entries_.end(); ++it) {
        c = Combine(c, it->change);
    }
    return c;
}

TextLines::TextLines(std::string text, int64_t revision)
    : text_(std::move(text)), revision_(revision) {
    starts_.push_back(0);
    const char* base = text_.data();
    const char* end = base + text_.size();
    for (const char* p = base; p < end;) {
        const void* nl = std::memchr(p, '\n', static_cast<size_t>(end - p));
        if (nl == nullptr) {
            break;
        }
        p = static_cast<const char*>(nl) + 1;
        starts_.push_back(static_cast<size_t>(p - base));
    }
}

std::string_view TextLines::Line(int i) const {
    size_t start = starts_[static_cast<size_t>(i)];
    size_t end = static_cast<size_t>(i) + 1 < starts_.size()
                     ? starts_[static_cast<size_t>(i) + 1] - 1
                     : text_.size();
    return std::string_view(text_).substr(start, end - start);
}

}  // namespace tavrin::syntax
