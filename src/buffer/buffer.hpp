#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.hpp"
#include "base/utf8.hpp"
#include "buffer/line_store.hpp"

// The text of one document: lines, one cursor with an optional selection, editing through one
// replacement primitive, undo and redo, reading and atomically writing its file, and search.
//
// Each line keeps the line break it was read with, CR LF or LF, so that a file that mixes them
// is written back as it was and an edit changes only the lines it touches; a line split from
// another (a typed line break, a paste) takes that line's kind.
//
// Text is kept as the file's bytes. Bytes that are not valid UTF-8 (a Latin-1 file, a stray byte
// in a string literal, a NUL) stay in their line exactly as read and are written back unchanged.
// Everything that counts runes sees such a byte b as one rune of its own, RawByteRune(b), which
// is U+DC00 + b: a lone low surrogate, which valid UTF-8 cannot encode, so it never stands for
// real text. Views draw it as U+FFFD; `InsertRune` and `AppendRuneOrByte` turn it back into the
// byte. The byte accessors (`Text`, `Line`, `LineView`, `SelectedText`) return the raw bytes;
// utf8::DecodeRune reads each invalid byte there as {RuneError, 1}, one rune, so columns agree
// whichever way a caller decodes. An edit between two stray bytes can make them one valid
// character (deleting the x of "\xC3x\xA9" leaves "é"): the text is its bytes, and the history
// restores them exactly.
//
// Everything here runs on the UI thread; a buffer has no lock.
namespace tavrin::buffer {

// Zero-based line and column; Col counts runes, not bytes and not screen cells.
struct Position {
    int Line = 0;
    int Col = 0;

    bool Before(Position o) const { return Line < o.Line || (Line == o.Line && Col < o.Col); }
    bool After(Position o) const { return o.Before(*this); }
    bool operator==(const Position&) const = default;
};

// A span of text; End is exclusive.
struct Range {
    Position Start;
    Position End;

    bool IsEmpty() const { return Start == End; }
    bool Contains(Position p) const { return !p.Before(Start) && p.Before(End); }
    bool operator==(const Range&) const = default;
};

// How one change moved the lines: lines [First, OldEnd) of the text before it became lines
// [First, NewEnd) of the text after it. The lines above First are unchanged, and so are the
// lines below, shifted by NewEnd - OldEnd.
struct LineEdit {
    int First = 0;
    int OldEnd = 0;
    int NewEnd = 0;
    // How many bytes at the start of line First the change left alone; -1 when not known.
    int64_t Prefix = -1;
    // How many bytes at the end of line NewEnd - 1 are the last bytes of old line OldEnd - 1,
    // untouched; -1 when not known.
    int64_t Suffix = -1;
    bool operator==(const LineEdit&) const = default;
};

// How many of its latest changes a buffer can still describe with EditAt. Enough for a fast
// typist or a pasted block between two frames: a highlight that finds its edit forgotten has to
// scan again from the top of the file.
inline constexpr int RecentEdits = 1024;

// The range between a and b, whichever comes first.
inline Range NewRange(Position a, Position b) { return b.Before(a) ? Range{b, a} : Range{a, b}; }

inline constexpr int DefaultTabWidth = 8;

inline constexpr Sentinel ErrNoPath{"buffer: no file name; use SaveAs"};
inline constexpr Sentinel ErrModified{"buffer: unsaved changes; will not reload"};
// The file to save over is read-only (the user may not write it, or nobody may): the caller
// asks whether to replace it anyway, and saves again with SaveOptions::Force if so.
inline constexpr Sentinel ErrReadOnly{"buffer: read-only file"};

// How to save.
struct SaveOptions {
    // Replace a read-only file (ErrReadOnly) after all: the user said so.
    bool Force = false;
    // A directory of the user's own (the application's state directory) for the backup copy
    // kept while a file is written in place, when the file's own directory cannot hold one.
    // Empty: $TMPDIR, else /tmp.
    std::string BackupDir;
};

// A save that succeeded.
struct Saved {
    // Empty, or a warning for the status line: the file is written and in place, but its
    // directory could not be flushed, so a crash of the machine might still undo the rename.
    std::string Warning;
    bool operator==(const Saved&) const = default;
};

// Suffix of recovery files (WriteRecoveryFile).
inline constexpr std::string_view RecoverySuffix = ".tavrin-recover";

inline constexpr char32_t RawByteFirst = 0xDC80;
inline constexpr char32_t RawByteLast = 0xDCFF;
constexpr char32_t RawByteRune(unsigned char b) { return 0xDC00 + b; }
constexpr bool IsRawByte(char32_t r) { return r >= RawByteFirst && r <= RawByteLast; }

// Decodes the first rune of non-empty `s`, an invalid byte as its RawByteRune.
utf8::Decoded DecodeRuneOrByte(std::string_view s);

// Appends `r` as UTF-8, or a RawByteRune as its byte.
void AppendRuneOrByte(std::string& out, char32_t r);

// The underscore, a Unicode letter or a Unicode decimal digit.
bool IsWordRune(char32_t r);

class Buffer {
public:
    // One empty line, no path, nothing modified, revision 0.
    Buffer() = default;
    Buffer(Buffer&&) noexcept = default;
    Buffer& operator=(Buffer&&) noexcept = default;
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;

    // Whole text.

    // Replaces the whole text as one recorded change. Both LF and CR LF are line breaks and
    // each line remembers which one followed it (the last line without one takes the kind of
    // the one before it); a final line break is remembered and dropped. A lone CR is an
    // ordinary character. The cursor goes to (0, 0).
    void SetText(std::string_view text);
    // The lines, each followed by its own line break (the last one only if the text had a final
    // line break).
    std::string Text() const;

    const std::string& Path() const { return path_; }
    bool Modified() const { return modified_; }
    // Grows by one on every change, undo and redo; never shrinks.
    int64_t Revision() const { return revision_; }
    // The lines that the change which raised the revision to `revision` replaced, so that a
    // reader following the text (a highlight cache) can redo only those. Known for the last
    // RecentEdits revisions; nullopt for older ones and for revisions the buffer never had.
    std::optional<LineEdit> EditAt(int64_t revision) const;
    // The text as its file was read: the file's bytes, shared so that a reader on another thread
    // can keep them while the buffer goes on changing, and the revision they are the text of.
    // Lines are the bytes split at LF, a CR before a LF belonging to the line break and a final
    // LF ending the last line. None when the buffer was not read from a file, or once every line
    // read has been edited.
    struct FileText {
        std::shared_ptr<const char[]> Bytes;
        size_t Size = 0;
        int64_t Revision = 0;
    };
    std::optional<FileText> ReadText() const {
        if (!lines_.HoldsFileBlock() || loadedRevision_ < 0) {
            return std::nullopt;
        }
        return FileText{lines_.FileBlock(), lines_.FileBlockSize(), loadedRevision_};
    }
    // Calls out(bytes) with the whole text in pieces that join to Text(), cut only next to line
    // breaks, so that a reader can keep by reference what lies in ReadText's bytes and copy only
    // the rest. A piece is valid until the text next changes; one in ReadText's bytes for as
    // long as those are kept.
    template <class Out>
    void JoinText(Out&& out) const {
        lines_.Join(finalNewline_, [&](std::string_view piece) {
            out(piece);
            return false;
        });
    }
    int TabWidth() const { return tabWidth_; }
    // Whether line i is followed by CR LF rather than LF (for the last line: when the text ends
    // with a line break, and in the lines split from it); false outside the text.
    bool EndsWithCRLF(int i) const;
    bool FinalNewline() const { return finalNewline_; }

    int LineCount() const { return static_cast<int>(lines_.Count()); }
    Position Cursor() const { return cursor_; }
    // Line i's bytes; empty outside the text.
    std::string Line(int i) const { return std::string(LineView(i)); }
    // As Line without a copy; valid until the text next changes.
    std::string_view LineView(int i) const;
    // Line i's runes, invalid bytes as RawByteRunes; empty outside the text.
    std::u32string LineRunes(int i) const;
    // Rune count of line i; 0 outside the text.
    int LineLen(int i) const;

    // Cursor. Positions outside the text are clamped: a line below 0 gives (0, 0), a line past
    // the last gives the end of the last line, a column is limited to the line.

    // Moves the cursor and drops the selection.
    void SetCursor(Position p);
    // Moves the cursor and keeps (or starts, from the old cursor) the selection.
    void SetCursorKeepingSelection(Position p);
    // Each movement drops the selection, except where it changes nothing at all (left at the
    // start of the text, right at its end). Up and down keep no goal column. Moves step over a
    // character together with the combining marks that follow it, and never stop between them.
    void MoveLeft();
    void MoveRight();
    void MoveUp();
    void MoveDown();
    void MoveLineStart();
    void MoveLineEnd();
    void MoveBufferStart();
    void MoveBufferEnd();
    // Word moves skip non-word runes, then word runes, and cross a line end only from column 0
    // (left) or the line's end (right).
    void MoveWordLeft();
    void MoveWordRight();

    // Screen column of rune column `col` on `line`, tabs advancing to the next multiple of the
    // tab width and every other rune taking the cells a terminal gives it (utf8::CellWidth: two
    // for a wide character, none for a combining mark). Line and column are clamped.
    int DisplayColumn(int line, int col) const;
    // The rune whose cells reach past `screenCol` (a column inside a tab or a wide character
    // gives that rune, never one of the zero-width runes after it); the line's length for a
    // column past its end.
    int RuneColumn(int line, int screenCol) const;

    // A place on a line from which to lay it out: the byte and rune column it is at, the screen
    // column that far, and whether a zero-width rune there would join the one before it (there
    // is one and it is not a tab).
    struct ColumnPlace {
        size_t Byte = 0;
        int64_t Rune = 0;
        int64_t Cells = 0;
        bool Joins = false;
    };
    // A place on line `line` at a rune boundary at or before screen column `screenCol`, so that
    // a view showing a long line scrolled far to the right lays out only what it shows. The
    // line's start for lines too short to need one.
    ColumnPlace ColumnPlaceBefore(int line, int screenCol) const;

    // Editing. Every change goes through ReplaceRange: it is recorded for undo, marks the buffer
    // modified, bumps the revision and drops the selection. Nothing here fails: positions are
    // clamped and cases with nothing to do return quietly. The one limit: a change that would
    // make a line longer than INT_MAX bytes (columns are ints) is refused whole and leaves the
    // buffer as it was, cursor and selection included.

    // Replaces the text between start and end (in either order) with `text`, split into lines
    // at LF (CR is not special), and returns the new cursor: the end of the inserted text. The
    // line breaks `text` makes take the kind of the start line's; the last line keeps the break
    // that followed the end line.
    Position ReplaceRange(Position start, Position end, std::string_view text);
    void DeleteRange(Range r) { ReplaceRange(r.Start, r.End, ""); }
    // Deletes the selection (a change of its own), then inserts `text` at the cursor. Never
    // joins a run of typed runes: a paste is an undo step of its own.
    void Insert(std::string_view text);
    // Inserts one typed rune; the next typed rune may join it in one undo step.
    void InsertRune(char32_t r);
    // Deletes the selection, then inserts a line break followed by the current line's leading
    // spaces and tabs (only those before the cursor).
    void InsertNewlineAndIndent();
    // Deletes the selection, or the rune before the cursor, or joins the line with the one above.
    void Backspace();
    // Deletes the selection, or the character at the cursor with its marks, or joins the line
    // with the one below.
    void Delete();
    // Opens an empty line above the cursor's; the cursor stays on its text.
    void InsertLineAbove();
    // Removes the cursor's line (empties it if it is the only one).
    void DeleteLine();

    // Selection: the range between the anchor and the cursor, in either order.

    void StartSelection();
    // Runs a cursor operation while keeping the selection, starting one at the cursor if there
    // is none: `Extend(&Buffer::MoveLeft)`, `Extend([&](Buffer& b) { b.SetCursor(p); })`.
    template <class Move>
    void Extend(Move&& move);
    void ClearSelection();
    // The ordered selection; none when there is no anchor or the range is empty.
    std::optional<Range> Selection() const;
    void SelectAll();
    // The selected text with lines joined by LF (never CR LF); empty without a selection.
    std::string SelectedText() const;
    // Drops the anchor; deletes a non-empty selection and returns whether it did.
    bool DeleteSelection();
    // Selects the run of word runes around p on its line, or just moves the cursor to p when
    // the rune there is not a word rune.
    void SelectWord(Position p);

    // History: typed runs and backspace runs within a line undo in one step.

    bool Undo();
    bool Redo();

    // Files.

    // Reads the file again unless the buffer has unsaved changes (ErrModified) or no path
    // (ErrNoPath). Returns whether the text changed; the cursor keeps its place, clamped. A
    // reload cannot be undone.
    [[nodiscard]] Expected<bool> Reload();
    // Writes the text to `path` so that nothing is lost and the file stays what it was
    // (platform::WriteFile): through a temporary file flushed to disk and renamed over the old
    // one, which a crash at any moment leaves whole; a symbolic link is followed and stays a
    // link; owner, group and permission bits are kept (0644 less the umask for a new file); a
    // file with several hard links, or in a directory that takes no new file, is written in
    // place behind a backup copy. A read-only file fails with ErrReadOnly unless
    // `options.Force`: ask the user, then save again with it.
    //
    // On success the buffer takes `path` and is no longer modified; the result may carry a
    // warning for the status line. On failure ("buffer: save <path>: <cause>") nothing in the
    // buffer changes, the old file is whole and no temporary file is left.
    [[nodiscard]] Expected<Saved> SaveAs(const std::string& path, const SaveOptions& options = {});

    // Writes the text to a new recovery file and returns its path, for a modified buffer whose
    // changes would otherwise be lost as the editor ends (a hang-up, a termination signal). The
    // file is never the document's own, nor any file that exists: it is "<name>.tavrin-recover"
    // beside the document (then "<name>.tavrin-recover-2" and so on), or, when that directory
    // cannot be written, the document's whole path with "/" turned into "%" in `stateDir` (the
    // application's state directory, platform::UserStateDir; made when missing); a buffer
    // without a path goes to "untitled.tavrin-recover" there. The file is readable by the user
    // alone and flushed to disk. The buffer itself does not change.
    //
    // Runs on the UI thread during an orderly exit, after the loop has stopped: it only reads
    // the buffer and writes files, and never throws. Not for use in a signal handler.
    [[nodiscard]] Expected<std::string> WriteRecoveryFile(const std::string& stateDir) const;

    // Search for plain text within one line. Find takes the first match starting at or after
    // `from`, else wraps to the start of the text; FindPrevious takes the last match ending at or
    // before `from`, else wraps to the end. Without matchCase, runes match when their simple
    // case folds are equal. The range spans the needle's rune count; an empty needle or one
    // holding a line break finds nothing.
    std::optional<Range> Find(std::string_view needle, Position from, bool matchCase) const;
    std::optional<Range> FindPrevious(std::string_view needle, Position from, bool matchCase) const;

private:
    friend Expected<std::unique_ptr<Buffer>> Open(const std::string& path);

    // A place in the text in bytes. The history works in bytes rather than runes because an
    // edit next to an invalid byte can make it part of a valid character (removing the x from
    // "\xC3x\xA9" leaves "é"): rune columns then shift, byte offsets do not, so undo and redo
    // restore the bytes exactly whatever the decoding makes of them.
    struct BytePos {
        size_t line = 0;
        size_t byte = 0;
        bool operator==(const BytePos&) const = default;
    };

    // One entry of the history: at `start`, `oldText` was replaced by `newText` (lines joined
    // by LF, empty for nothing). The breaks hold the kind of line break after each line that the
    // texts span, the last one included (one byte each, 1 for CR LF), so that undo and redo
    // give every line its break back.
    struct Edit {
        BytePos start;
        std::string oldText;
        std::string newText;
        std::string oldBreaks;
        std::string newBreaks;
        Position cursorBefore;
        Position cursorAfter;
        // Whether the text ended with a line break before and after (SetText changes it).
        bool finalBefore = false;
        bool finalAfter = false;

        bool isInsertion() const { return oldText.empty(); }
        bool isDeletion() const { return newText.empty(); }
    };

    LineRec rec(int line) const { return lines_.At(static_cast<size_t>(line)); }
    Position clamp(Position p) const;
    int clampLine(int line) const;
    Position endOfText() const;
    BytePos toBytes(Position p) const;  // p within the text
    // p, moved on past the marks of the character it falls inside.
    Position outsideCharacter(Position p) const;
    Position toRunes(BytePos b) const;
    // Replaces [start, end) with `text`. `breaks` gives the kind of line break after each line
    // the text makes (see Edit); empty, it is filled in as for ReplaceRange.
    BytePos splice(BytePos start, BytePos end, std::string_view text, std::string& breaks);
    // Where `text` ends when it is put at `start`.
    static BytePos endOf(BytePos start, std::string_view text);
    // The lines replaced by a splice from `start` to `end` whose new text ended at `after`.
    // Called with the replacement in place: `after` is where the new text ends.
    LineEdit editOf(BytePos start, BytePos end, BytePos after) const {
        return {static_cast<int>(start.line), static_cast<int>(end.line) + 1,
                static_cast<int>(after.line) + 1, static_cast<int64_t>(start.byte),
                static_cast<int64_t>(lines_.At(after.line).Size() - after.byte)};
    }
    // The text between start and end, lines joined by LF; with `breaks`, also the kinds of the
    // line breaks after the lines it spans (see Edit).
    std::string textIn(BytePos start, BytePos end, std::string* breaks = nullptr) const;
    // Whether replacing [start, end) with `text` leaves every line within maxLineBytes.
    bool fits(BytePos start, BytePos end, std::string_view text) const;
    bool fits(Range r, std::string_view text) const {
        return fits(toBytes(r.Start), toBytes(r.End), text);
    }
    void moveTo(Position p);
    // ReplaceRange without breaking coalescing first, for typed runes and backspaces; `breaks`
    // as for splice, and `finalNewline` whether the text is to end with a line break from now
    // on (unchanged when absent).
    Position replace(Position start, Position end, std::string_view text, std::string breaks = {},
                     std::optional<bool> finalNewline = std::nullopt);

    void record(Edit e);
    bool mergeIntoLast(const Edit& e);
    void afterHistoryMove(LineEdit e);
    // Raises the revision for a change that replaced the lines `e` names.
    void bumpRevision(LineEdit e);
    void clearHistory();

    // Takes the file's bytes as the whole text, as SetText would, without recording it: the
    // history is cleared, and the lines stay slices of `data` until they are edited.
    [[nodiscard]] Status load(std::unique_ptr<char[]> data, size_t size);
    bool textEquals(std::string_view bytes) const;
    // The size of Text().
    size_t textSize() const;
    // Streams Text() to `fd`; returns 0 or the errno of the failed write.
    int writeText(int fd) const;

    LineStore lines_;
    std::string path_;
    bool modified_ = false;
    bool finalNewline_ = false;
    Position cursor_;
    std::optional<Position> anchor_;
    int tabWidth_ = DefaultTabWidth;

    // On lines of at least markedLineBytes, the screen and rune columns are found from places
    // remembered about every markGap bytes along the last few such lines measured, so that the
    // cursor at the end of a line of megabytes costs what it shows rather than the whole line
    // each keystroke. A place stays right while the bytes before it do.
    static constexpr size_t markedLineBytes = size_t{1} << 16;
    static constexpr size_t markGap = size_t{1} << 13;
    struct LineMarks {
        int line = -1;
        std::vector<ColumnPlace> places;  // places[0] is the line's start
    };
    // A few lines' worth, for a screen showing several long lines scrolled to the right.
    mutable std::array<LineMarks, 4> marks_;
    mutable size_t nextMarks_ = 0;
    // Walks line `line` (record r) from the last remembered place for which usable() holds
    // (usable must hold for a prefix of the places) until stop() holds or the line ends.
    template <class Stop, class Usable>
    ColumnPlace walkLine(int line, LineRec r, Stop stop, Usable usable) const;
    int64_t nextCells(LineRec r, const ColumnPlace& at) const;
    // Forgets the places an edit from `start` on may have moved.
    void forgetMarks(BytePos start);
    std::deque<Edit> undoStack_;  // newest last
    std::vector<Edit> redoStack_;
    bool coalesce_ = false;  // true only right after a typed rune or a backspace
    int64_t revision_ = 0;
    int64_t loadedRevision_ = -1;  // the revision the file block was read at
    // The line edits of the latest revisions, revision r at r % RecentEdits.
    struct RecentEdit {
        int64_t revision = -1;
        LineEdit edit;
    };
    std::array<RecentEdit, RecentEdits> recent_{};
};

// A new, empty buffer.
inline std::unique_ptr<Buffer> New() { return std::make_unique<Buffer>(); }

// A buffer holding the file at `path`, not modified and with nothing to undo. A file that does
// not exist gives an empty buffer with that path, which becomes the file on the first save.
// Refuses what is not a regular file (a directory, a pipe, a device) and lines longer than
// INT_MAX bytes.
[[nodiscard]] Expected<std::unique_ptr<Buffer>> Open(const std::string& path);

template <class Move>
void Buffer::Extend(Move&& move) {
    StartSelection();
    Position anchor = *anchor_;
    std::invoke(std::forward<Move>(move), *this);
    anchor_ = anchor;
}

}  // namespace tavrin::buffer
