#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

// The storage under a Buffer: its lines as byte strings, in a form that opens a large file
// without copying it line by line and inserts or removes a line without moving every other one.
namespace tavrin::buffer {

// One line's bytes, never holding a line break. A line read from a file and not edited since is a
// slice of the store's file block; an edited line owns an allocation of its own. The rune count
// and the two flags are computed once, when the line is made, so that converting a rune column
// to a byte offset costs nothing on the common line where every rune is one byte.
struct LineRec {
    const char* data = nullptr;
    size_t size = 0;
    uint64_t runes : 61 = 0;  // runes, each invalid byte counting as one
    uint64_t ascii : 1 = 1;   // every byte is below 0x80
    uint64_t valid : 1 = 1;   // the bytes are valid UTF-8
    uint64_t owned : 1 = 0;   // `data` was allocated for this line alone

    std::string_view Bytes() const { return {data, size}; }
    // Rune column and byte offset coincide: every rune is ASCII or a single invalid byte.
    bool OneBytePerRune() const { return runes == size; }
};

// Rune count and flags of `bytes`.
LineRec MeasureLine(std::string_view bytes);

// A line owning a copy of the concatenation of `parts`.
LineRec MakeLine(std::initializer_list<std::string_view> parts);

// Asks the kernel to back the not yet touched memory [p, p + n) with huge pages where it can.
// Large fresh allocations (a file's bytes, a whole text) are otherwise dominated by the cost of
// faulting in 4 KiB pages one by one. A hint only: nothing fails when it is not taken.
void AdviseHugePages(void* p, size_t n);

// Byte offset of rune column `col` (0 .. runes) of `line`.
size_t ByteOffset(const LineRec& line, size_t col);

// Rune column of byte offset `byte`: the number of runes that start before it, so an offset
// inside a rune maps to the column after that rune.
size_t RuneIndex(const LineRec& line, size_t byte);

// An ordered sequence of lines in chunks, with a Fenwick tree over the chunk sizes to find the
// chunk of a line. Replacing lines moves only the records of the chunk it touches and updates
// the tree in O(log chunks), so an edit in the middle of two million lines costs about what it
// costs in a short file; only splitting or merging chunks rebuilds the tree.
class LineStore {
public:
    LineStore();  // one empty line
    ~LineStore();
    LineStore(LineStore&& other) noexcept;
    LineStore& operator=(LineStore&& other) noexcept;
    LineStore(const LineStore&) = delete;
    LineStore& operator=(const LineStore&) = delete;

    size_t Count() const { return count_; }
    // Sum of the sizes of all lines, line breaks not included.
    size_t Bytes() const { return bytes_; }
    // Precondition: i < Count().
    const LineRec& At(size_t i) const;

    // Replaces lines [first, first + n) with `with`, taking over the allocations of its owned
    // lines and freeing those of the replaced ones. Precondition: first + n <= Count().
    void Replace(size_t first, size_t n, std::vector<LineRec>&& with);

    // Drops every line and makes `block` the file block that Append's slices point into; the
    // block is freed once no line refers to it. Leaves zero lines until Append.
    void Reset(std::unique_ptr<char[]> block);
    void Append(const LineRec& line);

    // Calls f(index, line) for the lines [first, last) in order until f returns true; returns
    // whether it did.
    template <class F>
    bool Scan(size_t first, size_t last, F&& f) const;
    // As Scan, from last - 1 down to first.
    template <class F>
    bool ScanBack(size_t first, size_t last, F&& f) const;

private:
    using Chunk = std::vector<LineRec>;

    std::pair<size_t, size_t> locate(size_t i) const;
    void release(const LineRec& line);
    void rechunk(size_t first, size_t last);
    void reindex() const;
    void grow(size_t chunk, size_t by);
    void shrink(size_t chunk, size_t by);
    void freeAll();

    std::vector<Chunk> chunks_;  // never empty; no chunk is empty unless it is the only one
    // 1-based Fenwick tree: tree_[k] sums the sizes of the chunks (k - (k & -k), k]. Append
    // leaves it stale, so that loading a file builds it once, at the first lookup after.
    mutable std::vector<size_t> tree_;
    mutable size_t treeTop_ = 0;  // the highest power of two not above chunks_.size()
    mutable bool treeStale_ = false;
    size_t count_ = 0;
    size_t bytes_ = 0;
    // The chunk of the last lookup and its first line, valid until the next change: lookups
    // tend to stay close.
    mutable size_t hintChunk_ = 0;
    mutable size_t hintStart_ = 0;
    mutable bool hintValid_ = false;
    std::unique_ptr<char[]> block_;
    size_t blockLines_ = 0;  // lines still pointing into block_
};

template <class F>
bool LineStore::Scan(size_t first, size_t last, F&& f) const {
    if (first >= last) {
        return false;
    }
    auto [k, off] = locate(first);
    size_t i = first;
    for (; k < chunks_.size(); ++k, off = 0) {
        const Chunk& c = chunks_[k];
        for (; off < c.size(); ++off, ++i) {
            if (i >= last) {
                return false;
            }
            if (f(i, c[off])) {
                return true;
            }
        }
    }
    return false;
}

template <class F>
bool LineStore::ScanBack(size_t first, size_t last, F&& f) const {
    if (first >= last) {
        return false;
    }
    auto [k, off] = locate(last - 1);
    size_t i = last - 1;
    for (;;) {
        const Chunk& c = chunks_[k];
        for (size_t o = off + 1; o-- > 0; --i) {
            if (f(i, c[o])) {
                return true;
            }
            if (i == first) {
                return false;
            }
        }
        if (k == 0) {
            return false;
        }
        --k;
        off = chunks_[k].size() - 1;
    }
}

}  // namespace tavrin::buffer
