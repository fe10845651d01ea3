#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::syntax {

// How the lines of a text changed between two revisions: lines [First, OldEnd) of the old text
// were replaced by lines [First, NewEnd) of the new one. Lines above First are unchanged, and so
// are the lines below the change, shifted by NewEnd - OldEnd. First == OldEnd == NewEnd means
// nothing changed.
struct LineChange {
    int First = 0;
    int OldEnd = 0;
    int NewEnd = 0;
    // How many bytes at the start of line First are unchanged; -1 when not known.
    int64_t Prefix = -1;
    // How many bytes at the end of line NewEnd - 1 are the last bytes of old line OldEnd - 1,
    // unchanged; -1 when not known.
    int64_t Suffix = -1;

    bool Empty() const { return First == OldEnd && First == NewEnd; }
    bool operator==(const LineChange&) const = default;
};

// The single change that `earlier` followed by `later` amount to. It covers both, and with them
// any unchanged lines that lie between.
LineChange Combine(const LineChange& earlier, const LineChange& later);

// A text as it was at one revision, in bytes shared with its owner, so that a thread can read it
// while the owner goes on changing the text. Its lines are the bytes split at LF, a CR before a
// LF belonging to the line break, and a final LF ending the last line rather than starting one.
struct SharedText {
    std::shared_ptr<const char[]> Bytes;
    size_t Size = 0;
    int64_t Revision = 0;
};

// The text a highlight cache reads: lines by number, and a revision that changes whenever the
// text does. Implementations adapt whatever holds the text (an editor buffer, a string) without
// copying it.
class LineSource {
public:
    virtual ~LineSource() = default;

    virtual int LineCount() const = 0;
    // The UTF-8 text of line i (0 <= i < LineCount()) without its line feed. A carriage return
    // that ended the line may be kept; it is never coloured. The view must stay valid until the
    // text changes.
    virtual std::string_view Line(int i) const = 0;
    virtual int64_t Revision() const = 0;
    // The change from revision `since` to the current text, when the source still knows it.
    // Without it the cache assumes every line may have changed.
    virtual std::optional<LineChange> ChangeSince(int64_t since) const {
        (void)since;
        return std::nullopt;
    }
    // The text at some revision as a SharedText, when the source has it without copying (a
    // file's bytes as read); ChangeSince tells how far the text has moved on from it.
    virtual std::optional<SharedText> Shared() const { return std::nullopt; }
};

// The recent changes of a line source, so that it can answer ChangeSince for a cache that has
// missed a few revisions.
class ChangeLog {
public:
    // Records that revision `from` became revision `to` through `change`. A record that does not
    // continue the last one starts the log afresh.
    void Record(int64_t from, int64_t to, const LineChange& change);
    // The combined change from revision `since` to the last recorded revision; nullopt when the
    // log does not reach back to `since`.
    std::optional<LineChange> Since(int64_t since) const;
    void Clear() { entries_.clear(); }

private:
    struct Entry {
        int64_t from;
        int64_t to;
        LineChange change;
    };
    static constexpr size_t maxEntries = 512;
    std::deque<Entry> entries_;  // oldest first; each entry's `to` is the next one's `from`
};

// A line source over one string it owns, split at line feeds. Knows no changes: a new text is a
// new source.
class TextLines final : public LineSource {
public:
    TextLines(std::string text, int64_t revision);

    int LineCount() const override { return static_cast<int>(starts_.size()); }
    std::string_view Line(int i) const override;
    int64_t Revision() const override { return revision_; }
    const std::string& Text() const { return text_; }

private:
    std::string text_;
    std::vector<size_t> starts_;  // byte offset of each line; the first is 0
    int64_t revision_;
};

}  // namespace tavrin::syntax
