#include "buffer/line_store.hpp"

#include <algorithm>
#include <cassert>
#include <cstring>

#include <fmt/format.h>

#include <sys/mman.h>

#include "base/utf8.hpp"

namespace tavrin::buffer {

namespace {

// A chunk is split above chunkMax records and rebuilt around chunkTarget; one that shrinks below
// chunkMin is merged with a neighbour so that deletions do not leave a trail of tiny chunks.
constexpr size_t chunkMax = 1024;
constexpr size_t chunkMin = 64;

// Packed line ends are 32-bit offsets from the chunk's first byte.
constexpr size_t maxPackedSpan = UINT32_MAX;

// Lines at least this long get room on both sides of their bytes, so that typing into them
// moves only the bytes on the shorter side of the edit (and at either end, none); shorter lines
// get exactly their size.
constexpr size_t roomyLine = size_t{1} << 16;

// A roomy line's allocation starts with its room in front, and the bytes right before the line
// record where the allocation starts and how big it is, so that the bytes can move within it.
struct roomHeader {
    char* start;
    size_t capacity;
};

bool roomy(const LineRec& r) { return r.size >= roomyLine; }

// The header sits right before the line's bytes, wherever they start: it may be unaligned.
roomHeader headerOf(const char* data) {
    roomHeader h;
    std::memcpy(&h, data - sizeof(roomHeader), sizeof h);
    return h;
}
void setHeader(char* data, const roomHeader& h) {
    std::memcpy(data - sizeof(roomHeader), &h, sizeof h);
}

// Frees the allocation of a line that is not a slice of the file block.
void freeOwned(const LineRec& r) {
    if (r.size == 0) {
        return;
    }
    if (roomy(r)) {
        delete[] headerOf(r.data).start;
    } else {
        delete[] r.data;
    }
}

bool isAscii(const char* p, size_t n) {
    // Eight bytes at a time: the flag is computed for every line of a file as it is opened.
    uint64_t acc = 0;
    size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        uint64_t w[4];
        std::memcpy(w, p + i, 32);
        acc |= w[0] | w[1] | w[2] | w[3];
    }
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        acc |= w;
    }
    for (; i < n; ++i) {
        acc |= static_cast<unsigned char>(p[i]);
    }
    return (acc & 0x8080808080808080ULL) == 0;
}

size_t runeSize(std::string_view s, size_t i) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
        return 1;
    }
    return utf8::DecodeRune(s.substr(i)).size;
}

}  // namespace

void PrepareFreshMemory(void* p, size_t n) {
    constexpr uintptr_t huge = uintptr_t{2} << 20;
    auto begin = (reinterpret_cast<uintptr_t>(p) + huge - 1) & ~(huge - 1);
    auto end = (reinterpret_cast<uintptr_t>(p) + n) & ~(huge - 1);
    if (end > begin) {
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    }
    // Whole pages only: the partial pages at the ends may hold other allocations.
    constexpr uintptr_t page = 4096;
    begin = (reinterpret_cast<uintptr_t>(p) + page - 1) & ~(page - 1);
    end = (reinterpret_cast<uintptr_t>(p) + n) & ~(page - 1);
    if (end > begin) {
        // Linux 5.14 and later; older kernels answer EINVAL and the pages fault in as written.
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
    }
}

LineRec MeasureLine(std::string_view bytes) {
    assert(bytes.size() <= maxLineBytes);
    LineRec r;
    r.data = bytes.data();
    r.size = static_cast<uint32_t>(bytes.size());
    if (isAscii(bytes.data(), bytes.size())) {
        r.runes = r.size;
        return r;
    }
    uint32_t runes = 0;
    size_t i = 0;
    while (i < bytes.size()) {
        auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            ++i;
        } else {
            size_t n = utf8::DecodeRune(bytes.substr(i)).size;
            if (n == 1) {
                r.valid = 0;
            }
            i += n;
        }
        ++runes;
    }
    r.runes = runes;
    return r;
}

LineRec MakeLine(std::initializer_list<std::string_view> parts, bool crlf) {
    size_t n = 0;
    for (auto p : parts) {
        n += p.size();
    }
    if (n == 0) {
        LineRec empty;
        empty.crlf = crlf;
        return empty;
    }
    assert(n <= maxLineBytes);
    char* data;
    if (n < roomyLine) {
        data = new char[n];
    } else {
        // As much room again as a step of roomyLine, half in front and half behind.
        size_t capacity = sizeof(roomHeader) + (n / roomyLine + 2) * roomyLine;
        char* start = new char[capacity];
        data = start + sizeof(roomHeader) + (capacity - sizeof(roomHeader) - n) / 2;
        setHeader(data, roomHeader{start, capacity});
    }
    char* w = data;
    for (auto p : parts) {
        if (!p.empty()) {
            std::memcpy(w, p.data(), p.size());
            w += p.size();
        }
    }
    LineRec r = MeasureLine({data, n});
    r.crlf = crlf;
    return r;
}

size_t ByteOffsetSlow(const LineRec& line, size_t col) {
    assert(col <= line.Runes());
    std::string_view s = line.Bytes();
    size_t i = 0;
    for (size_t k = 0; k < col; ++k) {
        i += runeSize(s, i);
    }
    return i;
}

size_t RuneIndexSlow(const LineRec& line, size_t byte) {
    assert(byte <= line.Size());
    std::string_view s = line.Bytes();
    size_t i = 0;
    size_t col = 0;
    while (i < byte) {
        i += runeSize(s, i);
        ++col;
    }
    return col;
}

bool FitsLines(size_t head, std::string_view text, size_t tail, size_t limit) {
    if (head + text.size() + tail <= limit) {
        return true;
    }
    size_t lf = text.find('\n');
    if (lf == std::string_view::npos || head + lf > limit) {
        return false;
    }
    for (;;) {
        size_t next = text.find('\n', lf + 1);
        if (next == std::string_view::npos) {
            return text.size() - lf - 1 + tail <= limit;
        }
        if (next - lf - 1 > limit) {
            return false;
        }
        lf = next;
    }
}

LineStore::LineStore() : chunks_(1), count_(1) {
    chunks_[0].recs.resize(1);
    reindex();
}

LineStore::~LineStore() { freeAll(); }

LineStore::LineStore(LineStore&& other) noexcept
    : chunks_(std::move(other.chunks_)),
      tree_(std::move(other.tree_)),
      treeTop_(std::exchange(other.treeTop_, 0)),
      count_(std::exchange(other.count_, 0)),
      bytes_(std::exchange(other.bytes_, 0)),
      crlfCount_(std::exchange(other.crlfCount_, 0)),
      block_(std::move(other.block_)),
      blockEnd_(std::exchange(other.blockEnd_, nullptr)),
      blockRefs_(std::exchange(other.blockRefs_, 0)) {
    other.chunks_.clear();
    other.tree_.clear();
    other.hintValid_ = false;
}

LineStore& LineStore::operator=(LineStore&& other) noexcept {
    if (this != &other) {
        freeAll();
        chunks_ = std::move(other.chunks_);
        tree_ = std::move(other.tree_);
        treeTop_ = std::exchange(other.treeTop_, 0);
        count_ = std::exchange(other.count_, 0);
        bytes_ = std::exchange(other.bytes_, 0);
        crlfCount_ = std::exchange(other.crlfCount_, 0);
        block_ = std::move(other.block_);
        blockEnd_ = std::exchange(other.blockEnd_, nullptr);
        blockRefs_ = std::exchange(other.blockRefs_, 0);
        hintValid_ = false;
        other.chunks_.clear();
        other.tree_.clear();
        other.hintValid_ = false;
    }
    return *this;
}

void LineStore::freeAll() {
    for (const Chunk& c : chunks_) {
        for (const LineRec& r : c.recs) {
            if (r.size > 0 && !inBlock(r.data)) {
                freeOwned(r);
            }
        }
    }
    chunks_.clear();
    tree_.clear();
    count_ = 0;
    bytes_ = 0;
    crlfCount_ = 0;
    hintValid_ = false;
    block_.reset();
    blockEnd_ = nullptr;
    blockRefs_ = 0;
}

Expected<FileShape> LineStore::Load(std::unique_ptr<char[]> block, size_t size) {
    freeAll();
    const char* p = block.get();
    FileShape shape;
    shape.finalNewline = size > 0 && p[size - 1] == '\n';
    size_t end = shape.finalNewline ? size - 1 : size;
    // About one chunk per 20 KiB of Go; a guess only, to spare most regrowing of the table.
    chunks_.reserve(size / (chunkTarget * 40) + 1);
    size_t pos = 0;
    size_t base = 0;
    uint32_t brk = 1;
    for (;;) {
        auto lf =
            pos < end ? static_cast<const char*>(std::memchr(p + pos, '\n', end - pos)) : nullptr;
        size_t stop = lf != nullptr ? static_cast<size_t>(lf - p) : end;
        size_t len = stop - pos;
        // The last line was followed by the final line break, if there was one; without one,
        // it keeps the kind of the break before it.
        if (lf != nullptr || shape.finalNewline) {
            brk = 1;
            if (len > 0 && p[stop - 1] == '\r') {
                --len;
                brk = 2;
                shape.crlf = true;
            }
        }
        if (len > maxLineBytes) {
            auto line = count_ + 1;
            freeAll();
            return Fail(
                MakeError(fmt::format("line {} is longer than {} bytes", line, maxLineBytes)));
        }
        if (chunks_.empty() || chunks_.back().ends.size() == chunkTarget ||
            stop - base > maxPackedSpan) {
            Chunk& c = chunks_.emplace_back();
            c.packed = true;
            c.base = p + pos;
            c.brk = brk;
            c.ends.reserve(chunkTarget);
            base = pos;
        }
        Chunk& c = chunks_.back();
        bool ascii = isAscii(p + pos, len);
        bool otherBreak = brk != c.brk;
        if (!ascii || otherBreak) {
            Odd o;
            o.index = static_cast<uint16_t>(c.ends.size());
            o.otherBreak = otherBreak;
            LineRec m = ascii ? LineRec{} : MeasureLine({p + pos, len});
            o.runes = ascii ? static_cast<uint32_t>(len) : m.runes;
            o.valid = ascii ? 1 : m.valid;
            c.odd.push_back(o);
            c.otherBreaks = c.otherBreaks || otherBreak;
        }
        c.ends.push_back(static_cast<uint32_t>(pos + len - base));
        ++count_;
        bytes_ += len;
        crlfCount_ += brk == 2;
        if (lf == nullptr) {
            break;
        }
        pos = stop + 1;
    }
    if (count_ > static_cast<size_t>(INT_MAX)) {
        freeAll();
        return Fail(MakeError(fmt::format("more than {} lines", INT_MAX)));
    }
    for (Chunk& c : chunks_) {
        c.odd.shrink_to_fit();
    }
    chunks_.back().ends.shrink_to_fit();
    block_ = std::move(block);
    blockEnd_ = block_.get() + size;
    blockRefs_ = chunks_.size();
    reindex();
    return shape;
}

std::pair<size_t, size_t> LineStore::locate(size_t i) const {
    if (i >= count_) {
        return {chunks_.size() - 1, chunks_.back().size()};
    }
    if (hintValid_ && i >= hintStart_ && i - hintStart_ < chunks_[hintChunk_].size()) {
        return {hintChunk_, i - hintStart_};
    }
    // Descend the tree for the last chunk whose start is not after i.
    size_t k = 0;
    size_t rest = i;
    for (size_t step = treeTop_; step > 0; step >>= 1) {
        if (k + step < tree_.size() && tree_[k + step] <= rest) {
            k += step;
            rest -= tree_[k];
        }
    }
    hintChunk_ = k;
    hintStart_ = i - rest;
    hintValid_ = true;
    return {k, rest};
}

void LineStore::reindex() const {
    size_t n = chunks_.size();
    tree_.assign(n + 1, 0);
    for (size_t k = 1; k <= n; ++k) {
        tree_[k] += chunks_[k - 1].size();
        size_t up = k + (k & (~k + 1));
        if (up <= n) {
            tree_[up] += tree_[k];
        }
    }
    treeTop_ = 1;
    while (treeTop_ * 2 <= n) {
        treeTop_ *= 2;
    }
    hintValid_ = false;
}

void LineStore::grow(size_t chunk, size_t by) {
    for (size_t k = chunk + 1; k < tree_.size(); k += k & (~k + 1)) {
        tree_[k] += by;
    }
    hintValid_ = false;
}

void LineStore::shrink(size_t chunk, size_t by) {
    for (size_t k = chunk + 1; k < tree_.size(); k += k & (~k + 1)) {
        tree_[k] -= by;
    }
    hintValid_ = false;
}

LineRec LineStore::At(size_t i) const {
    assert(i < count_);
    auto [k, off] = locate(i);
    const Chunk& c = chunks_[k];
    if (!c.packed) {
        return c.recs[off];
    }
    LineRec line;
    c.forEach(off, off + 1, [&](size_t, const LineRec& r) {
        line = r;
        return true;
    });
    return line;
}

bool LineStore::EditLine(size_t i, size_t from, size_t to, std::string_view text) {
    assert(i < count_ && from <= to);
    auto [k, off] = locate(i);
    Chunk& c = chunks_[k];
    if (c.packed) {
        return false;
    }
    LineRec& r = c.recs[off];
    size_t size = r.size;
    assert(to <= size);
    size_t next = size - (to - from) + text.size();
    if (inBlock(r.data) || !roomy(r) || next < roomyLine || next > maxLineBytes) {
        return false;
    }
    auto* data = const_cast<char*>(r.data);  // not in the block: allocated by MakeLine
    roomHeader room = headerOf(data);
    assert(text.data() + text.size() <= room.start || text.data() >= room.start + room.capacity);
    size_t front = static_cast<size_t>(data - room.start) - sizeof(roomHeader);
    size_t back = room.capacity - static_cast<size_t>(data - room.start) - size;
    // Growing by `grow` bytes (shrinking when negative), the bytes before the edit move towards
    // the front or those after it towards the back, the fewer of them where there is room.
    auto grow = static_cast<ptrdiff_t>(next) - static_cast<ptrdiff_t>(size);
    bool headFits = grow <= static_cast<ptrdiff_t>(front);
    bool tailFits = grow <= static_cast<ptrdiff_t>(back);
    if (!headFits && !tailFits) {
        return false;  // MakeLine gives it room again
    }
    bool moveHead = headFits && (!tailFits || from <= size - to);
    // Joining valid pieces at rune boundaries keeps the line valid and its rune count a sum; a
    // line with stray bytes is measured again, since a cut may join two of them into a rune.
    auto continuation = [](char b) { return (static_cast<unsigned char>(b) & 0xC0) == 0x80; };
    LineRec inserted = MeasureLine(text);
    bool sum = r.valid && inserted.valid && (to == size || !continuation(data[to])) &&
               (from == size || !continuation(data[from]));
    uint32_t removedRunes = sum ? MeasureLine({data + from, to - from}).runes : 0;
    if (moveHead) {
        char* moved = data - grow;
        std::memmove(moved, data, from);
        data = moved;
        setHeader(data, room);
    } else {
        std::memmove(data + from + text.size(), data + to, size - to);
    }
    if (!text.empty()) {
        std::memcpy(data + from, text.data(), text.size());
    }
    r.data = data;
    if (sum) {
        r.size = static_cast<uint32_t>(next);
        r.runes = r.runes - removedRunes + inserted.runes;
    } else {
        LineRec m = MeasureLine({data, next});
        r.size = m.size;
        r.runes = m.runes;
        r.valid = m.valid;
    }
    bytes_ = bytes_ - size + next;
    return true;
}

// Gives chunk k one record per line. The lines keep pointing into the block; the chunk's own
// reference to it passes to those of them that are not empty.
void LineStore::unpack(size_t chunk) {
    Chunk& c = chunks_[chunk];
    if (!c.packed) {
        return;
    }
    std::vector<LineRec> recs;
    recs.reserve(c.ends.size());
    c.forEach(0, c.ends.size(), [&](size_t, LineRec r) {
        // An empty line must not point into a block that may go before it does.
        if (r.size > 0) {
            ++blockRefs_;
        } else {
            r.data = nullptr;
        }
        recs.push_back(r);
        return false;
    });
    c.recs = std::move(recs);
    c.ends = {};
    c.odd = {};
    c.base = nullptr;
    c.packed = false;
    c.otherBreaks = false;
    unrefBlock();
}

void LineStore::unrefBlock() {
    assert(blockRefs_ > 0);
    if (--blockRefs_ == 0) {
        block_.reset();
    }
}

void LineStore::release(const LineRec& line) {
    bytes_ -= line.size;
    crlfCount_ -= line.crlf;
    if (line.size == 0) {
        return;
    }
    if (inBlock(line.data)) {
        unrefBlock();
    } else {
        freeOwned(line);
    }
}

// Releases every line of a chunk about to be dropped whole; a packed one needs no records for it.
void LineStore::releaseChunk(const Chunk& c) {
    if (!c.packed) {
        for (const LineRec& r : c.recs) {
            release(r);
        }
        return;
    }
    c.forEach(0, c.ends.size(), [&](size_t, const LineRec& r) {
        bytes_ -= r.size;
        crlfCount_ -= r.crlf;
        return false;
    });
    unrefBlock();
}

// Rebuilds chunks [first, last] into chunks of about chunkTarget lines each.
void LineStore::rechunk(size_t first, size_t last) {
    size_t total = 0;
    for (size_t k = first; k <= last; ++k) {
        total += chunks_[k].size();
    }
    if (first == last && total >= chunkMin && total <= chunkMax) {
        return;
    }
    for (size_t k = first; k <= last; ++k) {
        unpack(k);
    }
    size_t pieces = std::max<size_t>(1, (total + chunkTarget - 1) / chunkTarget);
    std::vector<Chunk> rebuilt(pieces);
    size_t k = first;
    size_t off = 0;
    for (size_t p = 0; p < pieces; ++p) {
        // Even sizes: the first total % pieces chunks take one line more.
        size_t want = total / pieces + (p < total % pieces ? 1 : 0);
        std::vector<LineRec>& out = rebuilt[p].recs;
        out.reserve(want);
        while (out.size() < want) {
            while (off == chunks_[k].recs.size()) {
                ++k, off = 0;
            }
            const std::vector<LineRec>& in = chunks_[k].recs;
            size_t take = std::min(want - out.size(), in.size() - off);
            out.insert(out.end(), in.begin() + static_cast<ptrdiff_t>(off),
                       in.begin() + static_cast<ptrdiff_t>(off + take));
            off += take;
        }
    }
    chunks_.erase(chunks_.begin() + static_cast<ptrdiff_t>(first),
                  chunks_.begin() + static_cast<ptrdiff_t>(last + 1));
    chunks_.insert(chunks_.begin() + static_cast<ptrdiff_t>(first),
                   std::make_move_iterator(rebuilt.begin()),
                   std::make_move_iterator(rebuilt.end()));
    reindex();
}

void LineStore::Replace(size_t first, size_t n, std::vector<LineRec>&& with) {
    assert(first + n <= count_);
    for (const LineRec& r : with) {
        assert(r.size == 0 || !inBlock(r.data));
        bytes_ += r.size;
        crlfCount_ += r.crlf;
    }
    auto [k, off] = locate(first);
    // Unpacking keeps every chunk's size, so the lookups stay right.
    unpack(k);
    std::vector<LineRec>& c = chunks_[k].recs;
    if (off + n <= c.size()) {
        auto at = c.begin() + static_cast<ptrdiff_t>(off);
        for (size_t i = 0; i < n; ++i) {
            release(at[static_cast<ptrdiff_t>(i)]);
        }
        if (with.size() == n) {
            std::copy(with.begin(), with.end(), at);
            return;
        }
        // The common edits (a line break typed or joined) stay inside one chunk.
        if (with.size() > n) {
            std::copy(with.begin(), with.begin() + static_cast<ptrdiff_t>(n), at);
            c.insert(at + static_cast<ptrdiff_t>(n), with.begin() + static_cast<ptrdiff_t>(n),
                     with.end());
        } else {
            std::copy(with.begin(), with.end(), at);
            c.erase(at + static_cast<ptrdiff_t>(with.size()), at + static_cast<ptrdiff_t>(n));
        }
        count_ = count_ - n + with.size();
        if (c.size() > chunkMax) {
            rechunk(k, k);
        } else if (c.size() < chunkMin && chunks_.size() > 1) {
            size_t other = k + 1 < chunks_.size() ? k + 1 : k - 1;
            rechunk(std::min(k, other), std::max(k, other));
        } else if (with.size() > n) {
            grow(k, with.size() - n);
        } else {
            shrink(k, n - with.size());
        }
        return;
    }
    // The range spans chunks k .. j: keep the head of chunk k and the tail of chunk j around
    // the new lines, then rebuild those chunks. The chunks between go whole.
    auto [j, offEnd] = locate(first + n);
    unpack(j);
    std::vector<LineRec>& tail = chunks_[j].recs;
    for (size_t o = off; o < c.size(); ++o) {
        release(c[o]);
    }
    for (size_t m = k + 1; m < j; ++m) {
        releaseChunk(chunks_[m]);
    }
    for (size_t o = 0; o < offEnd; ++o) {
        release(tail[o]);
    }
    std::vector<LineRec> merged;
    merged.reserve(off + with.size() + (tail.size() - offEnd));
    merged.insert(merged.end(), c.begin(), c.begin() + static_cast<ptrdiff_t>(off));
    merged.insert(merged.end(), with.begin(), with.end());
    merged.insert(merged.end(), tail.begin() + static_cast<ptrdiff_t>(offEnd), tail.end());
    count_ = count_ - n + with.size();
    c = std::move(merged);
    chunks_.erase(chunks_.begin() + static_cast<ptrdiff_t>(k + 1),
                  chunks_.begin() + static_cast<ptrdiff_t>(j + 1));
    reindex();
    size_t last = k;
    if (chunks_[k].size() < chunkMin && chunks_.size() > 1) {
        if (k + 1 < chunks_.size()) {
            last = k + 1;
        } else {
            --k;
        }
    }
    if (chunks_[k].size() == 0 && chunks_.size() == 1) {
        return;
    }
    rechunk(k, last);
}

}  // namespace tavrin::buffer
