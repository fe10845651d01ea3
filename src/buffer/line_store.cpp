#include "buffer/line_store.hpp"

#include <algorithm>
#include <cassert>
#include <cstring>

#include <sys/mman.h>

#include "base/utf8.hpp"

namespace tavrin::buffer {

namespace {

// A chunk is split above chunkMax records and rebuilt around chunkTarget; one that shrinks below
// chunkMin is merged with a neighbour so that deletions do not leave a trail of tiny chunks.
constexpr size_t chunkTarget = 512;
constexpr size_t chunkMax = 1024;
constexpr size_t chunkMin = 64;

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

void AdviseHugePages(void* p, size_t n) {
    constexpr uintptr_t huge = uintptr_t{2} << 20;
    auto begin = (reinterpret_cast<uintptr_t>(p) + huge - 1) & ~(huge - 1);
    auto end = (reinterpret_cast<uintptr_t>(p) + n) & ~(huge - 1);
    if (end > begin) {
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    }
}

LineRec MeasureLine(std::string_view bytes) {
    LineRec r;
    r.data = bytes.data();
    r.size = bytes.size();
    if (isAscii(bytes.data(), bytes.size())) {
        r.runes = bytes.size();
        return r;
    }
    r.ascii = 0;
    size_t runes = 0;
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

LineRec MakeLine(std::initializer_list<std::string_view> parts) {
    size_t n = 0;
    for (auto p : parts) {
        n += p.size();
    }
    if (n == 0) {
        return LineRec{};
    }
    char* data = new char[n];
    char* w = data;
    for (auto p : parts) {
        if (!p.empty()) {
            std::memcpy(w, p.data(), p.size());
            w += p.size();
        }
    }
    LineRec r = MeasureLine({data, n});
    r.owned = 1;
    return r;
}

size_t ByteOffset(const LineRec& line, size_t col) {
    assert(col <= line.runes);
    if (line.OneBytePerRune()) {
        return col;
    }
    std::string_view s = line.Bytes();
    size_t i = 0;
    for (size_t k = 0; k < col; ++k) {
        i += runeSize(s, i);
    }
    return i;
}

size_t RuneIndex(const LineRec& line, size_t byte) {
    assert(byte <= line.size);
    if (line.OneBytePerRune()) {
        return byte;
    }
    std::string_view s = line.Bytes();
    size_t i = 0;
    size_t col = 0;
    while (i < byte) {
        i += runeSize(s, i);
        ++col;
    }
    return col;
}

LineStore::LineStore() : chunks_(1, Chunk(1)), count_(1) { reindex(); }

LineStore::~LineStore() { freeAll(); }

LineStore::LineStore(LineStore&& other) noexcept
    : chunks_(std::move(other.chunks_)),
      tree_(std::move(other.tree_)),
      treeTop_(std::exchange(other.treeTop_, 0)),
      treeStale_(std::exchange(other.treeStale_, false)),
      count_(std::exchange(other.count_, 0)),
      bytes_(std::exchange(other.bytes_, 0)),
      block_(std::move(other.block_)),
      blockLines_(std::exchange(other.blockLines_, 0)) {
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
        treeStale_ = std::exchange(other.treeStale_, false);
        count_ = std::exchange(other.count_, 0);
        bytes_ = std::exchange(other.bytes_, 0);
        block_ = std::move(other.block_);
        blockLines_ = std::exchange(other.blockLines_, 0);
        hintValid_ = false;
        other.chunks_.clear();
        other.tree_.clear();
        other.hintValid_ = false;
    }
    return *this;
}

void LineStore::freeAll() {
    for (const Chunk& c : chunks_) {
        for (const LineRec& r : c) {
            if (r.owned) {
                delete[] r.data;
            }
        }
    }
    chunks_.clear();
    tree_.clear();
    hintValid_ = false;
    block_.reset();
    blockLines_ = 0;
}

std::pair<size_t, size_t> LineStore::locate(size_t i) const {
    if (i >= count_) {
        return {chunks_.size() - 1, chunks_.back().size()};
    }
    if (hintValid_ && i >= hintStart_ && i - hintStart_ < chunks_[hintChunk_].size()) {
        return {hintChunk_, i - hintStart_};
    }
    if (treeStale_) {
        reindex();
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
    treeStale_ = false;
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

const LineRec& LineStore::At(size_t i) const {
    assert(i < count_);
    auto [k, off] = locate(i);
    return chunks_[k][off];
}

void LineStore::release(const LineRec& line) {
    bytes_ -= line.size;
    if (line.owned) {
        delete[] line.data;
    } else if (line.size > 0) {
        assert(blockLines_ > 0);
        if (--blockLines_ == 0) {
            block_.reset();
        }
    }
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
    size_t pieces = std::max<size_t>(1, (total + chunkTarget - 1) / chunkTarget);
    std::vector<Chunk> rebuilt(pieces);
    size_t k = first;
    size_t off = 0;
    for (size_t p = 0; p < pieces; ++p) {
        // Even sizes: the first total % pieces chunks take one line more.
        size_t want = total / pieces + (p < total % pieces ? 1 : 0);
        Chunk& out = rebuilt[p];
        out.reserve(want);
        while (out.size() < want) {
            while (off == chunks_[k].size()) {
                ++k, off = 0;
            }
            size_t take = std::min(want - out.size(), chunks_[k].size() - off);
            out.insert(out.end(), chunks_[k].begin() + static_cast<ptrdiff_t>(off),
                       chunks_[k].begin() + static_cast<ptrdiff_t>(off + take));
            off += take;
        }
    }
    chunks_.erase(chunks_.begin() + static_cast<ptrdiff_t>(first),
                  chunks_.begin() + static_cast<ptrdiff_t>(last + 1));
    chunks_.insert(chunks_.begin() + static_cast<ptrdiff_t>(first),
                   std::make_move_iterator(rebuilt.begin()), std::make_move_iterator(rebuilt.end()));
    reindex();
}

void LineStore::Replace(size_t first, size_t n, std::vector<LineRec>&& with) {
    assert(first + n <= count_);
    if (n > 0) {
        Scan(first, first + n, [&](size_t, const LineRec& r) {
            release(r);
            return false;
        });
    }
    for (const LineRec& r : with) {
        bytes_ += r.size;
    }
    auto [k, off] = locate(first);
    Chunk& c = chunks_[k];
    if (off + n <= c.size()) {
        auto at = c.begin() + static_cast<ptrdiff_t>(off);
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
    // the new lines, then rebuild those chunks.
    auto [j, offEnd] = locate(first + n);
    Chunk merged;
    merged.reserve(off + with.size() + (chunks_[j].size() - offEnd));
    merged.insert(merged.end(), c.begin(), c.begin() + static_cast<ptrdiff_t>(off));
    merged.insert(merged.end(), with.begin(), with.end());
    merged.insert(merged.end(), chunks_[j].begin() + static_cast<ptrdiff_t>(offEnd),
                  chunks_[j].end());
    count_ = count_ - n + with.size();
    chunks_[k] = std::move(merged);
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
    if (chunks_[k].empty() && chunks_.size() == 1) {
        return;
    }
    rechunk(k, last);
}

void LineStore::Reset(std::unique_ptr<char[]> block) {
    freeAll();
    chunks_.assign(1, Chunk{});
    reindex();
    count_ = 0;
    bytes_ = 0;
    block_ = std::move(block);
    blockLines_ = 0;
}

void LineStore::Append(const LineRec& line) {
    if (chunks_.back().size() >= chunkTarget) {
        chunks_.emplace_back();
    }
    treeStale_ = true;
    hintValid_ = false;
    if (chunks_.back().empty()) {
        chunks_.back().reserve(chunkTarget);
    }
    chunks_.back().push_back(line);
    ++count_;
    bytes_ += line.size;
    if (!line.owned && line.size > 0) {
        ++blockLines_;
    }
}

}  // namespace tavrin::buffer
