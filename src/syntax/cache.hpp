#pragma once

#include <climits>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "syntax/class.hpp"
#include "syntax/gap_vector.hpp"
#include "syntax/line_source.hpp"
#include "syntax/registry.hpp"

namespace tavrin::syntax {

// The highlight of one editor buffer, kept up to date as the buffer changes, for the view to draw
// from. Whatever it returns for a line equals what highlighting the whole current text gives that
// line, but it does not rescan the whole text for that:
//   - an unchanged revision costs nothing;
//   - for a language with a line machine, it keeps the state each line begins in, and after a
//     change rescans from the first changed line only until a line again ends in the state it
//     ended in before;
//   - lines are coloured when asked for, so lines nobody draws are never scanned, and a long run
//     of lines whose starting state is unsettled (an unclosed comment) is settled only as far as
//     the view looks;
//   - a long line is coloured a stretch at a time, from places inside it where a scan can pick
//     up (where its language allows), so a keystroke in a line of megabytes costs what is drawn;
//   - in a large text read from a file, a thread of the cache's own works out the states of
//     lines at regular checkpoints from the file's bytes, so that a jump far down scans from
//     the checkpoint above the target instead of everything above it.
// Languages without a line machine are highlighted whole at every change. Used on one thread; the
// cache's own thread never touches the source, only the shared bytes it hands out.
class Cache {
public:
    explicit Cache(Language language = Language());

    // Sets the language and forgets everything computed, so the next Update scans again even at
    // the same revision. An empty language disables highlighting.
    void SetLanguage(Language language);
    const Language& GetLanguage() const { return language_; }
    bool Enabled() const { return !language_.Empty(); }

    // Brings the cache to the source's current revision, using the source's change report when
    // it has one. The cache borrows `source` until the next Update, SetLanguage or the cache's
    // end: it reads lines from it when asked for them, so the source must outlive those calls.
    // A cache follows one text through its revisions; to follow another, SetLanguage first.
    void Update(const LineSource& source);

    // The same for a whole text held by the caller: a new revision copies the text.
    void Update(std::string_view text, int64_t revision);

    // The spans of line `line`, in the order the highlighter produced them; none for a line the
    // text does not have, or when highlighting is off. Picks up a change of the source's revision
    // by itself.
    std::vector<Span> Line(int line) { return Line(line, 0, INT_MAX); }

    // As Line, for a caller that looks only at the runes [from, to) of the line: every span that
    // covers one of them is there, as Line has it, and others may be. On a long line whose
    // language can colour part of a line this scans only about that stretch, from places it
    // remembers inside the line.
    std::vector<Span> Line(int line, int from, int to);

    // The number of lines of the text the cache last saw.
    int LineCount() const { return lineCount_; }

private:
    using State = LineMachine::State;
    static constexpr State dirtyBit = 0x80000000u;
    // The state of a line that an edit inserted; never equal to a state a machine hands out.
    static constexpr State unknownState = LineMachine::MaxState + 1;
    // Taller than any screen, so that drawing an unchanged screen never scans.
    static constexpr int windowSize = 1024;

    // Lines at least this long are coloured a stretch at a time where the machine can.
    static constexpr size_t longLineBytes = size_t{1} << 14;
    // How many long lines keep their places.
    static constexpr size_t maxLongLines = 8;
    // Texts of at least this many lines get their line states worked out in the background.
    static constexpr int backgroundLines = 20000;
    // The background thread keeps the state of every checkpointLines-th line only, so that
    // knowing a huge file's states costs next to no memory; a lookup picks up from the
    // checkpoint above it. A lookup this close below the lines already known just goes on
    // from them.
    static constexpr int checkpointLines = 512;

    enum class Mode { Plain, Machine, WholeText };

    // The places found so far inside one long line, for its current text and starting state.
    struct longLine {
        int line = -1;
        size_t size = 0;                         // the line's bytes when last seen
        std::vector<LineMachine::Place> places;  // by byte; the first is the line's start
        bool endKnown = false;
        State out = 0;  // with endKnown: the state the next line begins in
        // Places found before the latest edits in what is still the line's unchanged end, moved
        // by as many bytes as the line grew; all lie behind the last of `places`. Until a scan
        // meets one of them they are only candidates, and their columns may be off by a constant.
        // With aheadEnd, aheadOut is the state the line ended in when they were found: a scan
        // that meets one knows the line's end again without going there.
        std::vector<LineMachine::Place> ahead;
        bool aheadEnd = false;
        State aheadOut = 0;
    };

    void reset();
    void resetStates();
    State stateAt(int line) const;
    bool applyChange(const LineChange& c, int oldCount);
    void settleBefore(int line);
    void settle(int line, State out);
    void clearWindow();
    bool isLong(int line) const;
    longLine& longFor(int line, State in);
    // The state the line after `line` begins in, `line` beginning in `in`.
    State scanOut(int line, State in);
    // Scans long line `line` from its last place at or before column `from` until column `to`
    // (appending the spans of that stretch to `spans` when not null), keeping the places it finds
    // and taking up those ahead that it meets. Returns whether the line's end is known.
    bool scanLong(longLine& l, int line, int from, int to, std::vector<Span>* spans);
    void moveLongLines(const LineChange& c);
    void startBackground();
    // Makes `line` lie within the stored states or right below them: when it is far from
    // them, starts them afresh at the nearest checkpoint above it whose state still holds (or
    // at the top).
    void reach(int line);
    // The last checkpoint at or above `line` whose state still holds for the current text,
    // waiting for the background thread to get there; nothing without one.
    std::optional<std::pair<int, State>> checkpointFor(int line);

    // Line states worked out on a thread from the text as the file was read. The thread reads
    // only the shared bytes and its own machine, and writes only `checkpoints` and `done`
    // under `mu`.
    struct background {
        int64_t revision = 0;  // of the text scanned
        std::mutex mu;
        std::condition_variable found;  // signalled as checkpoints are added and when done
        // guarded by mu: the state line k * checkpointLines begins in, for each k reached
        std::vector<State> checkpoints;
        bool done = false;    // guarded by mu
        std::jthread thread;  // last, so it is stopped and joined first
    };
    static void scanInBackground(std::stop_token stop, SharedText text,
                                 std::unique_ptr<LineMachine> machine, background* b);

    Language language_;
    bool scanned_ = false;  // whether what follows belongs to revision_
    int64_t revision_ = 0;
    int lineCount_ = 0;
    const LineSource* source_ = nullptr;  // borrowed from the last Update
    std::unique_ptr<TextLines> ownText_;  // the source behind Update(text, revision)
    Mode mode_ = Mode::Plain;
    std::unique_ptr<LineMachine> machine_;

    // Per line, the state it begins in, or'ed with dirtyBit when the state the line ends in has
    // not been checked against the next line's since the line or its own state changed. A state
    // is exact when no line above it is dirty; every line below firstDirty_ is clean. Only the
    // prefix of lines scanned so far is stored (lines beyond it are unknown and dirty), so a
    // huge file shown at its top costs no per-line memory and no shifting on a typed line break.
    // The prefix starts at line base_: 0, or a checkpoint whose state is exact for the lines
    // above it, which are not stored at all (states_[i] is line base_ + i's).
    GapVector<State> states_;
    int base_ = 0;
    int firstDirty_ = 0;

    // The spans of lines computed since the last change: lines [windowStart_, +windowSize).
    int windowStart_ = 0;
    std::vector<std::vector<Span>> window_;
    std::vector<bool> filled_;
    std::vector<size_t> filledSlots_;  // the slots to empty when the window is cleared

    LineSpans whole_;  // Mode::WholeText: every line's spans

    std::vector<longLine> long_;  // most recently used last

    std::unique_ptr<background> background_;
    bool backgroundTried_ = false;
};

inline Cache NewCache(Language language) { return Cache(std::move(language)); }

}  // namespace tavrin::syntax
