#pragma once

#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "syntax/class.hpp"
#include "syntax/line_source.hpp"

namespace tavrin::syntax {

// One span list per line of a text, lines split at line feeds.
using LineSpans = std::vector<std::vector<Span>>;

// Colours a whole text: one span list per line, exactly as many lists as the text has lines.
using HighlightFunc = std::function<LineSpans(std::string_view text)>;

// The incremental form of a highlighter: it colours one line at a time from a small state that
// the lines above leave behind, so a cache can rescan only the lines an edit can affect. A
// machine serves one cache and may keep tables for it (such as interned states); it is used on
// the cache's thread only.
class LineMachine {
public:
    // A state number the machine hands out and understands. The cache compares states only for
    // equality: equal numbers must mean equal states.
    using State = uint32_t;
    // The largest state number a machine may use; the cache reserves the numbers above.
    static constexpr State MaxState = 0x7FFFFFFD;

    virtual ~LineMachine() = default;

    // The state in which the first line begins.
    virtual State Initial() = 0;

    // Scans line `line` of `source`, which begins in state `in`, and returns the state in which
    // the next line begins. When `spans` is not null it also appends the line's spans, which
    // must equal what the language's whole-text highlight gives that line. The returned state
    // may depend only on `in` and the text of the line; the spans may also look at later lines.
    virtual State Scan(const LineSource& source, int line, State in, std::vector<Span>* spans) = 0;

    // A token boundary inside a line where a scan can pick up: its byte offset and rune column,
    // and the state the machine needs there. A line's start is {0, 0, the line's state}. What a
    // place holds depends only on the bytes before it and a few after (maxLookBack of them).
    struct Place {
        size_t Byte = 0;
        int Col = 0;
        State In = 0;
        bool operator==(const Place&) const = default;
    };
    // How many bytes behind a place a change can still move or alter it.
    static constexpr size_t maxLookBack = 8;

    // Whether ScanPart works: a machine that can colour a stretch of a long line without
    // scanning the line from its start, so that a keystroke in a line of megabytes costs what
    // is drawn.
    virtual bool CanScanPart() const { return false; }

    // One call of ScanPart: what to scan and what it found.
    struct Part {
        // Where to start: the line's start, or a place this machine reported for the same bytes
        // before it.
        Place From;
        // Stop at the first token boundary at or after this column.
        int Until = INT_MAX;
        // Places an earlier scan of the line found in bytes that are still there, unchanged up to
        // the line's end, in order and all behind From; their columns may all be off by the same
        // amount. The scan stops at a token boundary on one of them in the same state: from
        // there on it would find what that scan found.
        std::span<const Place> Meet;
        // When not null: the spans of the tokens that start at or after From, exactly as Scan
        // gives them.
        std::vector<Span>* Spans = nullptr;
        // When not null: a place now and then (about every placeGap bytes, in order).
        std::vector<Place>* Places = nullptr;

        State Out = 0;   // Ended: the state the next line begins in
        size_t Met = 0;  // Met: the index in Meet of the place reached
        int MetCol = 0;  // Met: that place's true column
    };
    enum class PartEnd { Stopped, Ended, Met };

    // Scans part of line `line` of `source` as `part` asks, and tells where it stopped: at
    // Until, at the line's end, or on a place of Meet.
    virtual PartEnd ScanPart(const LineSource& source, int line, Part& part) {
        (void)source, (void)line, (void)part;
        return PartEnd::Stopped;
    }
    static constexpr size_t placeGap = 4096;

    // For reading a large text through quickly: `lines` are whole lines of the text (each ended
    // by its line break but perhaps the last), not including its first line, and the first of
    // them begins in state `in`. When the machine can tell the state the line after them begins
    // in without going through them line by line, it sets `*out` to it and returns true.
    virtual bool SkipLines(std::string_view lines, State in, State* out) {
        (void)lines, (void)in, (void)out;
        return false;
    }

    // Whether equal state numbers mean the same state in every machine of the language (they are
    // values, not numbers a machine hands out as it meets states), so that a machine on another
    // thread can compute line states for this one.
    virtual bool StatesAreValues() const { return false; }
};

// One language: how files are recognised, and how its text is coloured.
struct Definition {
    syntax::Language Language;
    // File-name extensions with the leading dot, in lower case (".md").
    std::vector<std::string> Extensions;
    // Whole file names ("Dockerfile"), compared without regard to case.
    std::vector<std::string> Filenames;
    // Interpreter names that may follow "#!" on a first line ("bash").
    std::vector<std::string> Shebangs;
    HighlightFunc Highlight;
    // Optional: a new line machine for one cache. It must agree with Highlight line for line.
    // Without it a cache highlights the whole text again at every change.
    std::function<std::unique_ptr<LineMachine>()> NewLineMachine;
};

// Stores `def` under its language, replacing an earlier definition of that name. The registry is
// filled during start-up, before any document is opened, and only read afterwards; reads take no
// lock, so no registration may run while other threads highlight.
void Register(Definition def);

// The names of all registered languages, ascending by byte value.
std::vector<Language> Registered();

// The definition of `language`, or null when it is not registered. The pointer stays valid for
// the life of the program.
const Definition* Find(const Language& language);

// The language of a file, from its path and the text of its first line: by extension, else by
// file name, else by the interpreter named on a "#!" line; the empty language when none fits.
Language LanguageOf(std::string_view path, std::string_view firstLine);

// Colours `text` as `language`. A language that is not registered, or has no highlight function,
// gives one empty span list per line.
LineSpans Highlight(const Language& language, std::string_view text);

// The number of lines of `text`: its line feeds plus one.
int CountLines(std::string_view text);

}  // namespace tavrin::syntax
