#include "editor/buffer_lines.hpp"

#include <algorithm>

namespace tavrin::editor {

void BufferLines::follow() const {
    int64_t now = buf_->Revision();
    // Revisions the buffer has already forgotten leave a gap, which restarts the log.
    for (int64_t r = std::max(followed_, now - buffer::RecentEdits) + 1; r <= now; ++r) {
        auto e = buf_->EditAt(r);
        if (!e) {
            log_.Clear();
            continue;
        }
        log_.Record(r - 1, r,
                    syntax::LineChange{e->First, e->OldEnd, e->NewEnd, e->Prefix, e->Suffix});
    }
    followed_ = now;
}

std::optional<syntax::LineChange> BufferLines::ChangeSince(int64_t since) const {
    follow();
    return log_.Since(since);
}

}  // namespace tavrin::editor
