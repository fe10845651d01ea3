/*
 * Builds SharedText by appending. Bytes that lie inside the block become references by offset, and
 * anything else is copied into copied_. A new piece extends the previous one when both live in the
 * same store and are contiguous, so a run of consecutive appends stays a single piece.
 */
#include "lsp/shared_text.hpp"

#include <cstdint>
#include <cstring>

namespace tavrin::lsp {

SharedText::SharedText(std::string text) : copied_(std::move(text)), size_(copied_.size()) {
    if (size_ > 0) {
        pieces_.push_back(Piece{false, 0, size_});
    }
}

SharedText::SharedText(std::shared_ptr<const char[]> block, size_t size)
    : block_(std::move(block)), blockSize_(block_ ? size : 0) {}

void SharedText::Append(std::string_view bytes) {
    if (bytes.empty()) {
        return;
    }
    size_ += bytes.size();
    Piece* last = pieces_.empty() ? nullptr : &pieces_.back();
    if (blockSize_ > 0) {
        auto start = reinterpret_cast<uintptr_t>(block_.get());
        auto at = reinterpret_cast<uintptr_t>(bytes.data());
        // Containment is tested with offsets in an order that cannot underflow. First, at - start
        // <= blockSize_ is checked, and only then is the length compared with the bytes that
        // remain.
        if (at >= start && at - start <= blockSize_ && bytes.size() <= blockSize_ - (at - start)) {
            size_t offset = at - start;
            if (last != nullptr && last->shared && last->at + last->size == offset) {
                last->size += bytes.size();
            } else {
                pieces_.push_back(Piece{true, offset, bytes.size()});
            }
            return;
        }
        // A line break given apart from its line is most often the very byte that follows the
        // line in the block: taking it from there keeps a long stretch of the file one piece.
        if (last != nullptr && last->shared) {
            // Every shared piece ends within the block, so blockSize_ - end cannot underflow.
            size_t end = last->at + last->size;
            if (bytes.size() <= blockSize_ - end &&
                std::memcmp(block_.get() + end, bytes.data(), bytes.size()) == 0) {
                last->size += bytes.size();
                return;
            }
        }
    }
    // A copied piece grows only when it ends at copied_'s current end, which holds when the
    // previous append was also a copy.
    if (last != nullptr && !last->shared && last->at + last->size == copied_.size()) {
        last->size += bytes.size();
    } else {
        pieces_.push_back(Piece{false, copied_.size(), bytes.size()});
    }
    copied_.append(bytes);
}

std::string SharedText::String() const {
    std::string out;
    // size_ is the exact total, so the joined string needs only one allocation.
    out.reserve(size_);
    ForEach([&](std::string_view piece) { out.append(piece); });
    return out;
}

}  // namespace tavrin::lsp
