#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <type_traits>
#include <vector>

namespace tavrin::syntax {

// A sequence with a movable hole, for per-line data that is edited where the user types: an
// insertion or removal costs the distance from the previous edit, not the length of the text.
template <class T>
class GapVector {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    size_t size() const { return buf_.size() - (gapEnd_ - gapStart_); }

    T& operator[](size_t i) {
        assert(i < size());
        return buf_[i < gapStart_ ? i : i + (gapEnd_ - gapStart_)];
    }
    const T& operator[](size_t i) const {
        assert(i < size());
        return buf_[i < gapStart_ ? i : i + (gapEnd_ - gapStart_)];
    }

    // Makes the sequence n copies of v.
    void assign(size_t n, const T& v) {
        buf_.assign(n, v);
        gapStart_ = gapEnd_ = n;
    }

    // Replaces the `removed` elements at pos with `inserted` copies of v.
    void replace(size_t pos, size_t removed, size_t inserted, const T& v) {
        assert(pos + removed <= size());
        moveGap(pos);
        gapEnd_ += removed;
        if (gapEnd_ - gapStart_ < inserted) {
            grow(inserted);
        }
        std::fill(buf_.begin() + static_cast<std::ptrdiff_t>(gapStart_),
                  buf_.begin() + static_cast<std::ptrdiff_t>(gapStart_ + inserted), v);
        gapStart_ += inserted;
    }

private:
    void moveGap(size_t pos) {
        auto b = buf_.begin();
        auto d = [](size_t i) { return static_cast<std::ptrdiff_t>(i); };
        if (pos < gapStart_) {
            std::move_backward(b + d(pos), b + d(gapStart_), b + d(gapEnd_));
            gapEnd_ -= gapStart_ - pos;
            gapStart_ = pos;
        } else if (pos > gapStart_) {
            size_t n = pos - gapStart_;
            std::move(b + d(gapEnd_), b + d(gapEnd_ + n), b + d(gapStart_));
            gapStart_ += n;
            gapEnd_ += n;
        }
    }

    // Widens the gap to hold at least `need` elements, with room to spare for later inserts.
    void grow(size_t need) {
        size_t tail = buf_.size() - gapEnd_;
        size_t gap = std::max(need, size() / 8 + 64);
        std::vector<T> next(gapStart_ + gap + tail);
        std::copy(buf_.begin(), buf_.begin() + static_cast<std::ptrdiff_t>(gapStart_),
                  next.begin());
        std::copy(buf_.begin() + static_cast<std::ptrdiff_t>(gapEnd_), buf_.end(),
                  next.begin() + static_cast<std::ptrdiff_t>(gapStart_ + gap));
        buf_ = std::move(next);
        gapEnd_ = gapStart_ + gap;
    }

    std::vector<T> buf_;
    size_t gapStart_ = 0;
    size_t gapEnd_ = 0;
};

}  // namespace tavrin::syntax
