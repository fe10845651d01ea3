#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::lsp {

// A document's full text on its way to another thread: stretches of a block of bytes that nobody
// writes (a file as it was read, shared with the buffer) kept by reference, and copies of
// everything else. Making one costs only the copies, so a large file edited in one place is
// handed over for little more than the lines around the edit.
class SharedText {
public:
    SharedText() = default;
    // The whole of `text`, as one copied piece.
    // Implicit, so that a plain text serves wherever a shared one is taken.
    SharedText(std::string text);
    SharedText(const char* text) : SharedText(std::string(text)) {}
    // An empty text whose pieces that lie in [block, block + size) are kept by reference. The
    // caller vouches that those bytes never change while the block lives.
    SharedText(std::shared_ptr<const char[]> block, size_t size);

    // Appends `bytes`, by reference when they lie in the block, else as a copy. Pieces are cut
    // only where characters end, as a buffer's are at its line breaks.
    void Append(std::string_view bytes);

    size_t Size() const { return size_; }
    bool Empty() const { return size_ == 0; }
    // Calls f(piece) with each piece, in order.
    template <class F>
    void ForEach(F&& f) const {
        for (const Piece& p : pieces_) {
            f(std::string_view(p.shared ? block_.get() + p.at : copied_.data() + p.at, p.size));
        }
    }
    // The pieces joined.
    std::string String() const;
    // How many pieces there are: what handing the text over cost, for tests.
    size_t Pieces() const { return pieces_.size(); }

private:
    struct Piece {
        bool shared = false;  // in block_, else in copied_
        size_t at = 0;
        size_t size = 0;
    };

    std::shared_ptr<const char[]> block_;
    size_t blockSize_ = 0;
    std::vector<Piece> pieces_;
    std::string copied_;
    size_t size_ = 0;
};

}  // namespace tavrin::lsp
