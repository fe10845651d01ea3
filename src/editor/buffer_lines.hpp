#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "buffer/buffer.hpp"
#include "syntax/line_source.hpp"

namespace tavrin::editor {

// An editor buffer as a highlight cache reads it: lines straight from the buffer without a copy,
// and each revision's change from the buffer's own record of its recent edits, so that one typed
// character costs the cache a rescan of the lines it can affect, not of the whole text.
//
// Borrows the buffer, which must outlive it. UI thread only.
class BufferLines final : public syntax::LineSource {
public:
    explicit BufferLines(const buffer::Buffer& buf) : buf_(&buf) {}

    int LineCount() const override { return buf_->LineCount(); }
    std::string_view Line(int i) const override { return buf_->LineView(i); }
    int64_t Revision() const override { return buf_->Revision(); }
    std::optional<syntax::LineChange> ChangeSince(int64_t since) const override;
    std::optional<syntax::SharedText> Shared() const override {
        auto t = buf_->ReadText();
        if (!t) {
            return std::nullopt;
        }
        return syntax::SharedText{std::move(t->Bytes), t->Size, t->Revision};
    }

private:
    // Copies the buffer's edits since the last call into the log.
    void follow() const;

    const buffer::Buffer* buf_;
    // The buffer forgets edits after a few dozen revisions; the log keeps them for a cache that
    // was not updated in between. Both are caches of what the buffer said, hence mutable.
    mutable syntax::ChangeLog log_;
    mutable int64_t followed_ = -1;  // the last revision copied into log_
};

}  // namespace tavrin::editor
