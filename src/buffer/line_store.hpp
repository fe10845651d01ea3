#pragma once

#include <algorithm>
#include <cassert>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.hpp"

// The storage under a Buffer: its lines as byte strings, in a form that opens a large file
// without copying it line by line, costs a few bytes per line until a line is edited, and
// inserts or removes a line without moving every other one.
namespace tavrin::buffer {

// Columns are ints, so a longer line could not be addressed.
inline constexpr size_t maxLineBytes = INT_MAX;

// Lines per chunk as a file is read and as chunks are rebuilt.
inline constexpr size_t chunkTarget = 512;

// One line's bytes, never holding a line break, and the kind of line break that follows it. A
// line read from a file and not edited since is a slice of the store's file block; an edited
// line owns an allocation of its own (the store tells the two apart by address). The rune count
// and the flags are computed once, when the line is made, so that converting a rune column to a
// byte offset costs nothing on the common line where every rune is one byte.
struct LineRec {
    const char* data = nullptr;
    uint32_t size : 31 = 0;   // bytes, at most maxLineBytes
    uint32_t valid : 1 = 1;   // the bytes are valid UTF-8
    uint32_t runes : 31 = 0;  // runes, each invalid byte counting as one
    // The line break after the line is CR LF rather than LF. The last line has one too: the
    // break written after it when the text ends with one, and the one a line split from it gets.
    uint32_t crlf : 1 = 0;

    std::string_view Bytes() const { return {data, size}; }
    size_t Size() const { return size; }
    size_t Runes() const { return runes; }
    // Rune column and byte offset coincide: every rune is ASCII or a single invalid byte.
    bool OneBytePerRune() const { return runes == size; }
    // Every byte is below 0x80. A valid rune of several bytes would make the runes fewer than
    // the bytes, so valid text with one byte per rune is ASCII.
    bool Ascii() const { return valid && runes == size; }
};
static_assert(sizeof(LineRec) == 16);

// Rune count and flags of `bytes`. Precondition: bytes.size() <= maxLineBytes.
LineRec MeasureLine(std::string_view bytes);

// A line owning a copy of the concatenation of `parts` (none when it is empty), followed by a
// CR LF line break when `crlf`. Precondition: their sizes add up to at most maxLineBytes. A long
// line gets room to grow (see LineStore::EditLine).
LineRec MakeLine(std::initializer_list<std::string_view> parts, bool crlf = false);

// The bytes of a line break.
constexpr std::string_view BreakBytes(bool crlf) { return crlf ? "\r\n" : "\n"; }

// Whether `head` bytes, then `text` split at LF, then `tail` bytes make lines of at most `limit`
// bytes each: the lines a replacement within one line's head and tail would leave.
bool FitsLines(size_t head, std::string_view text, size_t tail, size_t limit = maxLineBytes);

// Readies the not yet touched memory [p, p + n), about to be written whole: asks the kernel to
// back it with huge pages where it can, then to map all of it in one call. Large fresh
// allocations (a file's bytes, a whole text) are otherwise dominated by the cost of faulting in
// 4 KiB pages one by one, which on a virtual machine can cost more than copying the bytes.
// Hints only: nothing fails when they are not taken.
void PrepareFreshMemory(void* p, size_t n);

// Byte offset of rune column `col` (0 .. runes) of `line`.
size_t ByteOffsetSlow(const LineRec& line, size_t col);
inline size_t ByteOffset(const LineRec& line, size_t col) {
    assert(col <= line.Runes());
    return line.OneBytePerRune() ? col : ByteOffsetSlow(line, col);
}

// Rune column of byte offset `byte`: the number of runes that start before it, so an offset
// inside a rune maps to the column after that rune.
size_t RuneIndexSlow(const LineRec& line, size_t byte);
inline size_t RuneIndex(const LineRec& line, size_t byte) {
    assert(byte <= line.Size());
    return line.OneBytePerRune() ? byte : RuneIndexSlow(line, byte);
}

// How a file's text ended its lines.
struct FileShape {
    bool crlf = false;          // some line ended with CR LF
    bool finalNewline = false;  // the text ended with a line break
};

// An ordered sequence of lines in chunks, with a Fenwick tree over the chunk sizes to find the
// chunk of a line. Replacing lines moves only the records of the chunks it touches and updates
// the tree in O(log chunks), so an edit in the middle of two million lines costs about what it
// costs in a short file; only splitting or merging chunks rebuilds the tree.
//
// A chunk read from a file and not touched since stays packed: the offsets of its line ends in
// the file block, four bytes a line, and beside them the few lines that are not ASCII or end with
// the other kind of line break. The first change to a chunk turns it into one record per line,
// which is what edits work on; a chunk is about chunkTarget lines, so that costs little.
class LineStore {
public:
    LineStore();  // one empty line
    ~LineStore();
    LineStore(LineStore&& other) noexcept;
    LineStore& operator=(LineStore&& other) noexcept;
    LineStore(const LineStore&) = delete;
    LineStore& operator=(const LineStore&) = delete;

    // Drops every line and takes the `size` bytes of `block` as the text, split at LF, with the
    // lines left as slices of the block: a CR before a LF belongs to the line break (each line
    // keeps the kind it had), and a final LF ends the last line rather than starting an empty
    // one. A last line without a break after it gets the kind of the break before it, so that a
    // line added at the end of a CR LF file is a CR LF one too. The block is freed once no line
    // refers to it. Refuses a line longer than maxLineBytes and more than INT_MAX lines; the
    // store is then fit only to be dropped or loaded again.
    [[nodiscard]] Expected<FileShape> Load(std::unique_ptr<char[]> block, size_t size);

    size_t Count() const { return count_; }
    // Sum of the sizes of all lines, line breaks not included.
    size_t Bytes() const { return bytes_; }
    // How many lines have a CR LF line break, the last line included.
    size_t CRLFCount() const { return crlfCount_; }
    // Line i, decoded from its chunk: its bytes stay valid until the line is replaced.
    // Precondition: i < Count().
    LineRec At(size_t i) const;

    // Replaces lines [first, first + n) with `with`, taking over the allocations of its lines
    // and freeing those of the replaced ones. Precondition: first + n <= Count(), and every line
    // of `with` was made by MakeLine.
    void Replace(size_t first, size_t n, std::vector<LineRec>&& with);

    // Replaces bytes [from, to) of line i with `text` (no line break) where the line already is,
    // when it is a long line of its own allocation with room for the change; returns false,
    // changing nothing, otherwise. A keystroke in a line of megabytes then costs moving the bytes
    // behind it, not a new allocation, a copy and a measure of the whole line. `text` must not
    // point into the line.
    bool EditLine(size_t i, size_t from, size_t to, std::string_view text);

    // Whether some line still refers to the block given to Load.
    bool HoldsFileBlock() const { return block_ != nullptr; }
    // The block given to Load, shared so that a reader on another thread can keep it, and its
    // size; null once no line refers to it. Nothing ever writes to it.
    std::shared_ptr<const char[]> FileBlock() const { return block_; }
    size_t FileBlockSize() const {
        return block_ != nullptr ? static_cast<size_t>(blockEnd_ - block_.get()) : 0;
    }

    // Calls f(index, line) for the lines [first, last) in order until f returns true; returns
    // whether it did. The line passed may be decoded for the call: f must not keep a reference
    // to it past the call (its bytes stay valid as for At).
    template <class F>
    bool Scan(size_t first, size_t last, F&& f) const {
        return Scan(first, last, noMiss, std::forward<F>(f));
    }
    // As Scan, but the bytes of each chunk still as read from the file (its lines with the line
    // breaks between them) are first shown to asciiMiss: when it returns true, f cannot hold for
    // an ASCII line of that chunk, and is called only for the chunk's other lines. A search looks
    // at most of a large file this way a chunk at a time rather than a line at a time.
    template <class Miss, class F>
    bool Scan(size_t first, size_t last, Miss&& asciiMiss, F&& f) const;
    // Calls out(bytes) with the whole text, each line followed by its own line break except the
    // last one, which is followed by its break only when `eolAtEnd`, in pieces until out returns
    // true; returns whether it did. A stretch of lines still as read whose line breaks are all
    // of one kind goes as one piece.
    template <class Out>
    bool Join(bool eolAtEnd, Out&& out) const;
    // As Scan, from last - 1 down to first.
    template <class F>
    bool ScanBack(size_t first, size_t last, F&& f) const {
        return ScanBack(first, last, noMiss, std::forward<F>(f));
    }
    template <class Miss, class F>
    bool ScanBack(size_t first, size_t last, Miss&& asciiMiss, F&& f) const;

private:
    // A line of a packed chunk that the chunk's common case does not describe: one with bytes
    // above 0x7F, or one ended by the other kind of line break than the chunk's.
    struct Odd {
        uint16_t index = 0;  // within the chunk
        // LF in a chunk of CR LF lines, or CR LF among LF ones; for the text's last line, the
        // kind of break it would have.
        uint16_t otherBreak = 0;
        uint32_t runes : 31 = 0;  // as in LineRec; the size for an ASCII line
        uint32_t valid : 1 = 1;
    };
    static_assert(chunkTarget <= UINT16_MAX + 1);

    // Either one record per line, or packed: lines that are still the file's bytes as read,
    // line k spanning [base + start(k), base + ends[k]), where start(0) is 0 and start(k) lies
    // one line break after ends[k - 1]. A line break is `brk` bytes (LF or CR LF) unless the
    // line has an Odd entry saying otherwise.
    struct Chunk {
        std::vector<LineRec> recs;
        const char* base = nullptr;
        std::vector<uint32_t> ends;
        std::vector<Odd> odd;  // by index
        uint32_t brk = 1;
        bool packed = false;
        bool otherBreaks = false;  // packed: some line is ended by the other kind of line break

        size_t size() const { return packed ? ends.size() : recs.size(); }
        // Packed: the bytes of all the lines, with the line breaks between them.
        std::string_view bytes() const { return {base, ends.empty() ? 0 : ends.back()}; }

        // The first Odd entry at or after line `off`.
        size_t oddFrom(size_t off) const {
            return static_cast<size_t>(
                std::lower_bound(odd.begin(), odd.end(), off,
                                 [](const Odd& o, size_t at) { return o.index < at; }) -
                odd.begin());
        }
        // Where the line after line `off` starts; `o` is line off's Odd entry, if it has one.
        uint32_t nextStart(size_t off, const Odd* o) const {
            return ends[off] + (o != nullptr && o->otherBreak ? 3 - brk : brk);
        }
        // Line `off`, which starts at `start`; `o` is its Odd entry, if it has one.
        LineRec line(uint32_t start, size_t off, const Odd* o) const {
            LineRec r;
            r.data = base + start;
            r.size = ends[off] - start;
            bool other = false;
            if (o != nullptr) {
                r.runes = o->runes;
                r.valid = o->valid;
                other = o->otherBreak;
            } else {
                r.runes = r.size;
            }
            r.crlf = (brk == 2) != other;
            return r;
        }
        // Calls f(off, line) for the lines [off, stop) until f returns true; returns whether it
        // did.
        template <class F>
        bool forEach(size_t off, size_t stop, F&& f) const {
            size_t w = oddFrom(off == 0 ? 0 : off - 1);
            uint32_t start = 0;
            if (off > 0) {
                bool before = w < odd.size() && odd[w].index == off - 1;
                start = nextStart(off - 1, before ? &odd[w++] : nullptr);
            }
            // The common line has no Odd entry: one comparison tells.
            size_t nextOdd = w < odd.size() ? odd[w].index : SIZE_MAX;
            for (; off < stop; ++off) {
                const Odd* o = nullptr;
                if (off == nextOdd) {
                    o = &odd[w++];
                    nextOdd = w < odd.size() ? odd[w].index : SIZE_MAX;
                }
                if (f(off, line(start, off, o))) {
                    return true;
                }
                start = nextStart(off, o);
            }
            return false;
        }
        // As forEach for the lines that are not ASCII only.
        template <class F>
        bool forEachWide(size_t off, size_t stop, F&& f) const {
            for (size_t w = oddFrom(off); w < odd.size() && odd[w].index < stop; ++w) {
                if (wideAt(w, f)) {
                    return true;
                }
            }
            return false;
        }
        // As forEachWide from line `off` down to line 0.
        template <class F>
        bool forEachWideBack(size_t off, F&& f) const {
            for (size_t w = oddFrom(off + 1); w-- > 0;) {
                if (wideAt(w, f)) {
                    return true;
                }
            }
            return false;
        }
        // Calls f for the line of Odd entry w unless it is ASCII; returns what f returned.
        template <class F>
        bool wideAt(size_t w, F& f) const {
            size_t at = odd[w].index;
            uint32_t start = 0;
            if (at > 0) {
                bool before = w > 0 && odd[w - 1].index == at - 1;
                start = nextStart(at - 1, before ? &odd[w - 1] : nullptr);
            }
            LineRec r = line(start, at, &odd[w]);
            return !r.Ascii() && f(at, r);
        }
        // As forEach from line `off` down to line 0.
        template <class F>
        bool forEachBack(size_t off, F&& f) const {
            size_t w = oddFrom(off + 1);  // the entries [0, w) are at or before the line at hand
            for (size_t o = off + 1; o-- > 0;) {
                const Odd* here = w > 0 && odd[w - 1].index == o ? &odd[--w] : nullptr;
                uint32_t start = 0;
                if (o > 0) {
                    bool before = w > 0 && odd[w - 1].index == o - 1;
                    start = nextStart(o - 1, before ? &odd[w - 1] : nullptr);
                }
                if (f(o, line(start, o, here))) {
                    return true;
                }
            }
            return false;
        }
    };

    static bool noMiss(std::string_view) { return false; }

    // Whether `p` points into the file block, rather than into a line's own allocation.
    bool inBlock(const char* p) const {
        return block_ != nullptr && std::less_equal<const char*>()(block_.get(), p) &&
               std::less<const char*>()(p, blockEnd_);
    }

    std::pair<size_t, size_t> locate(size_t i) const;
    void unpack(size_t chunk);
    void release(const LineRec& line);
    void releaseChunk(const Chunk& c);
    void unrefBlock();
    void rechunk(size_t first, size_t last);
    void reindex() const;
    void grow(size_t chunk, size_t by);
    void shrink(size_t chunk, size_t by);
    void freeAll();

    std::vector<Chunk> chunks_;  // never empty; no chunk is empty unless it is the only one
    // 1-based Fenwick tree: tree_[k] sums the sizes of the chunks (k - (k & -k), k].
    mutable std::vector<size_t> tree_;
    mutable size_t treeTop_ = 0;  // the highest power of two not above chunks_.size()
    size_t count_ = 0;
    size_t bytes_ = 0;
    size_t crlfCount_ = 0;
    // The chunk of the last lookup and its first line, valid until the next change: lookups
    // tend to stay close.
    mutable size_t hintChunk_ = 0;
    mutable size_t hintStart_ = 0;
    mutable bool hintValid_ = false;
    std::shared_ptr<char[]> block_;
    const char* blockEnd_ = nullptr;
    // What still refers to block_: each packed chunk once, and each record of a non-empty line
    // that is a slice of it.
    size_t blockRefs_ = 0;
};

template <class Miss, class F>
bool LineStore::Scan(size_t first, size_t last, Miss&& asciiMiss, F&& f) const {
    if (first >= last) {
        return false;
    }
    auto [k, off] = locate(first);
    size_t i = first;
    for (; k < chunks_.size() && i < last; ++k, off = 0) {
        const Chunk& c = chunks_[k];
        size_t stop = std::min(c.size(), off + (last - i));
        size_t from = i - off;  // index of the chunk's first line
        i = from + stop;
        if (!c.packed) {
            for (; off < stop; ++off) {
                if (f(from + off, c.recs[off])) {
                    return true;
                }
            }
            continue;
        }
        auto visit = [&](size_t o, const LineRec& r) { return f(from + o, r); };
        if (asciiMiss(c.bytes()) ? c.forEachWide(off, stop, visit) : c.forEach(off, stop, visit)) {
            return true;
        }
    }
    return false;
}

template <class Out>
bool LineStore::Join(bool eolAtEnd, Out&& out) const {
    size_t i = 0;
    for (const Chunk& c : chunks_) {
        i += c.size();
        bool eolAfter = i < count_ || eolAtEnd;
        if (c.packed && !c.otherBreaks) {
            if (out(c.bytes()) || (eolAfter && out(BreakBytes(c.brk == 2)))) {
                return true;
            }
            continue;
        }
        size_t from = i - c.size();
        auto put = [&](size_t o, const LineRec& r) {
            return out(r.Bytes()) ||
                   ((from + o + 1 < count_ || eolAtEnd) && out(BreakBytes(r.crlf)));
        };
        if (c.packed) {
            if (c.forEach(0, c.size(), put)) {
                return true;
            }
            continue;
        }
        for (size_t o = 0; o < c.recs.size(); ++o) {
            if (put(o, c.recs[o])) {
                return true;
            }
        }
    }
    return false;
}

template <class Miss, class F>
bool LineStore::ScanBack(size_t first, size_t last, Miss&& asciiMiss, F&& f) const {
    if (first >= last) {
        return false;
    }
    auto [k, off] = locate(last - 1);
    size_t from = last - 1 - off;  // index of the chunk's first line
    for (;;) {
        const Chunk& c = chunks_[k];
        bool found = false;
        // Stops at a match, or below `first`.
        auto visit = [&](size_t o, const LineRec& r) {
            if (from + o < first) {
                return true;
            }
            found = f(from + o, r);
            return found;
        };
        if (!c.packed) {
            for (size_t o = off + 1; o-- > 0;) {
                if (visit(o, c.recs[o])) {
                    break;
                }
            }
        } else if (asciiMiss(c.bytes())) {
            c.forEachWideBack(off, visit);
        } else {
            c.forEachBack(off, visit);
        }
        if (found || k == 0 || from <= first) {
            return found;
        }
        --k;
        off = chunks_[k].size() - 1;
        from -= chunks_[k].size();
    }
}

}  // namespace tavrin::buffer
