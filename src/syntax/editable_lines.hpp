#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "syntax/line_source.hpp"

namespace tavrin::syntax::testhelp {

// A text held as lines that can be edited like a buffer, standing in for one in tests and
// benchmarks: each edit raises the revision and, unless reporting is off, records which lines it
// changed.
class EditableLines final : public LineSource {
public:
    explicit EditableLines(std::string_view text) {
        size_t start = 0;
        for (;;) {
            size_t nl = text.find('\n', start);
            lines_.emplace_back(text.substr(start, nl == std::string_view::npos ? nl : nl - start));
            if (nl == std::string_view::npos) {
                break;
            }
            start = nl + 1;
        }
    }

    int LineCount() const override { return static_cast<int>(lines_.size()); }
    std::string_view Line(int i) const override { return lines_[static_cast<size_t>(i)]; }
    int64_t Revision() const override { return revision_; }
    std::optional<LineChange> ChangeSince(int64_t since) const override {
        return report_ ? log_.Since(since) : std::nullopt;
    }

    // From now on Shared gives the text as it is now, as a file read would.
    void ShareText() {
        std::string t = Text() + "\n";  // a final line feed ends the last line of a file
        auto bytes = std::make_shared<char[]>(t.size() + 1);
        std::copy(t.begin(), t.end(), bytes.get());
        shared_ = SharedText{bytes, t.size(), revision_};
    }
    std::optional<SharedText> Shared() const override { return shared_; }

    // Whether edits tell the cache what they changed.
    void SetReporting(bool on) { report_ = on; }

    // Replaces the bytes from (line0, col0) to (line1, col1) with `text`; columns count bytes.
    void Replace(int line0, size_t col0, int line1, size_t col1, std::string_view text) {
        auto l0 = static_cast<size_t>(line0);
        auto l1 = static_cast<size_t>(line1);
        std::string joined = lines_[l0].substr(0, col0);
        joined.append(text);
        joined.append(lines_[l1].substr(col1));
        std::vector<std::string> repl;
        size_t start = 0;
        for (;;) {
            size_t nl = joined.find('\n', start);
            repl.emplace_back(joined.substr(start, nl == std::string::npos ? nl : nl - start));
            if (nl == std::string::npos) {
                break;
            }
            start = nl + 1;
        }
        LineChange change{line0, line1 + 1, line0 + static_cast<int>(repl.size()),
                          static_cast<int64_t>(col0),
                          static_cast<int64_t>(lines_[l1].size() - col1)};
        if (minimal_) {
            // Leave out replaced lines that came back unchanged, as a buffer that compares may.
            auto same = [&](int oldLine, int newLine) {
                return lines_[static_cast<size_t>(oldLine)] ==
                       repl[static_cast<size_t>(newLine - line0)];
            };
            while (change.First < change.OldEnd && change.First < change.NewEnd &&
                   same(change.First, change.First)) {
                ++change.First;
                change.Prefix = -1;
            }
            while (change.OldEnd > change.First && change.NewEnd > change.First &&
                   same(change.OldEnd - 1, change.NewEnd - 1)) {
                --change.OldEnd;
                --change.NewEnd;
                change.Suffix = -1;
            }
        }
        if (repl.size() == l1 - l0 + 1) {
            std::move(repl.begin(), repl.end(), lines_.begin() + line0);
        } else {
            lines_.erase(lines_.begin() + line0, lines_.begin() + line1 + 1);
            lines_.insert(lines_.begin() + line0, repl.begin(), repl.end());
        }
        log_.Record(revision_, revision_ + 1, change);
        ++revision_;
    }

    // Whether changes leave out the lines an edit gave back unchanged.
    void SetMinimalReports(bool on) { minimal_ = on; }

    // Inserts `text` at (line, col).
    void Insert(int line, size_t col, std::string_view text) {
        Replace(line, col, line, col, text);
    }

    std::string Text() const {
        std::string out;
        for (size_t i = 0; i < lines_.size(); ++i) {
            if (i > 0) {
                out.push_back('\n');
            }
            out += lines_[i];
        }
        return out;
    }

private:
    std::vector<std::string> lines_;
    int64_t revision_ = 1;
    ChangeLog log_;
    bool report_ = true;
    bool minimal_ = false;
    std::optional<SharedText> shared_;
};

}  // namespace tavrin::syntax::testhelp
