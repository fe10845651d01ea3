/*
 * Checks that every revision bump leaves a LineEdit, fetched through EditAt, that truly describes
 * the change in terms of lines. A seeded random run of edits, undos and redos compares each
 * single-revision change with line snapshots taken before and after it; a second test checks that
 * only recent revisions are kept and that a reload is reported over the whole old text.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "buffer/buffer.hpp"
#include "testkit/temp_dir.hpp"

namespace tavrin::buffer {
namespace {

std::vector<std::string> lines(const Buffer& b) {
    std::vector<std::string> out;
    for (int i = 0; i < b.LineCount(); ++i) {
        out.push_back(b.Line(i));
    }
    return out;
}

// Whether `e` is a true account of how `before` became `after`: the lines above First and the
// lines below the change are the same on both sides.
void expectDescribes(const LineEdit& e, const std::vector<std::string>& before,
                     const std::vector<std::string>& after) {
    ASSERT_LE(0, e.First);
    ASSERT_LE(e.First, e.OldEnd);
    ASSERT_LE(e.First, e.NewEnd);
    ASSERT_LE(e.OldEnd, static_cast<int>(before.size()));
    // The unchanged tail has the same length on both sides: with OldEnd 4 and NewEnd 3 on a
    // 10-line text, the result must have 9 lines.
    ASSERT_EQ(static_cast<int>(after.size()) - e.NewEnd,
              static_cast<int>(before.size()) - e.OldEnd);
    for (int i = 0; i < e.First; ++i) {
        EXPECT_EQ(before[i], after[i]) << "line " << i << " above the change";
    }
    for (int i = e.OldEnd; i < static_cast<int>(before.size()); ++i) {
        EXPECT_EQ(before[i], after[i - e.OldEnd + e.NewEnd]) << "old line " << i << " below it";
    }
    // The bytes it says it left alone at the start of its first line and the end of its last.
    const std::string& oldFirst = before[static_cast<size_t>(e.First)];
    const std::string& newFirst = after[static_cast<size_t>(e.First)];
    ASSERT_LE(e.Prefix, static_cast<int64_t>(std::min(oldFirst.size(), newFirst.size())));
    EXPECT_EQ(oldFirst.substr(0, e.Prefix), newFirst.substr(0, e.Prefix));
    const std::string& oldLast = before[static_cast<size_t>(e.OldEnd - 1)];
    const std::string& newLast = after[static_cast<size_t>(e.NewEnd - 1)];
    ASSERT_LE(e.Suffix, static_cast<int64_t>(std::min(oldLast.size(), newLast.size())));
    EXPECT_EQ(oldLast.substr(oldLast.size() - e.Suffix), newLast.substr(newLast.size() - e.Suffix));
}

TEST(EditAt, DescribesEveryChangeUndoAndRedo) {
    // A fixed seed makes the 400 steps identical on every run, so a failure reported by step
    // number can be replayed.
    std::mt19937 rng(11);
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    Buffer b;
    b.SetText("package main\n\nfunc main() {\n\tx := 1\n}\n");
    // Lines range from -1 to LineCount and columns up to 11, so some positions lie outside the
    // text.
    auto somewhere = [&] { return Position{pick(b.LineCount() + 2) - 1, pick(12)}; };
    const std::vector<std::function<void()>> ops = {
        [&] { b.InsertRune(U"ab\n\t"[pick(4)]); },
        [&] { b.Backspace(); },
        [&] { b.Delete(); },
        [&] { b.InsertNewlineAndIndent(); },
        [&] { b.InsertLineAbove(); },
        [&] { b.DeleteLine(); },
        [&] { b.ReplaceRange(somewhere(), somewhere(), pick(2) ? "x\ny\n" : ""); },
        [&] { b.SetCursor(somewhere()); },
        [&] { b.Undo(); },
        [&] { b.Redo(); },
    };
    for (int step = 0; step < 400; ++step) {
        auto before = lines(b);
        int64_t rev = b.Revision();
        ops[static_cast<size_t>(pick(static_cast<int>(ops.size())))]();
        // An op may bump the revision more than once or not at all; each new revision must still
        // have an entry.
        for (int64_t r = rev + 1; r <= b.Revision(); ++r) {
            ASSERT_TRUE(b.EditAt(r)) << "step " << step;
        }
        if (b.Revision() == rev + 1) {
            SCOPED_TRACE(step);
            expectDescribes(*b.EditAt(b.Revision()), before, lines(b));
        }
        // A failed ASSERT inside expectDescribes returns only from the helper, so the loop has to
        // stop here.
        if (HasFatalFailure()) {
            return;
        }
    }
    EXPECT_FALSE(b.EditAt(b.Revision() + 1));
    EXPECT_FALSE(b.EditAt(0));
}

TEST(EditAt, ForgetsOldRevisionsAndCoversAReloadWhole) {
    Buffer b;
    b.SetText("a\nb");
    int64_t first = b.Revision();
    for (int i = 0; i < RecentEdits; ++i) {
        b.InsertRune('x');
    }
    EXPECT_FALSE(b.EditAt(first));
    // The last typed rune went in behind the others: the line's first bytes stayed, and so did
    // its last one.
    EXPECT_EQ(b.EditAt(first + RecentEdits), (LineEdit{0, 1, 1, RecentEdits - 1, 1}));

    testkit::TempDir dir;
    std::string path = dir.WriteFile("f.txt", "one\ntwo\nthree\n");
    auto opened = Open(path);
    ASSERT_TRUE(opened) << opened.error().text;
    Buffer& f = **opened;
    // The temporary stream is closed at the end of the statement, so the file holds one line
    // before Reload reads it.
    std::ofstream(path) << "one\n";
    auto changed = f.Reload();
    ASSERT_TRUE(changed && *changed);
    EXPECT_EQ(f.EditAt(f.Revision()), (LineEdit{0, 3, 1}));
}

}  // namespace
}  // namespace tavrin::buffer
