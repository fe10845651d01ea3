#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "buffer/buffer.hpp"
#include "buffer/line_store.hpp"

namespace tavrin::buffer {
namespace {

// The text as plain runes with '\n' between lines, and the editing rules written out naively.
// Raw bytes are drawn only from ones that cannot join a neighbour into a character, so rune
// columns of the model and the buffer stay comparable.
struct Model {
    std::u32string text;
    Position cursor;
    std::vector<size_t> starts{0};  // offset of each line in `text`

    void set(std::u32string t) {
        text = std::move(t);
        starts.assign(1, 0);
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\n') {
                starts.push_back(i + 1);
            }
        }
    }
    int lines() const { return static_cast<int>(starts.size()); }
    int lineLen(int line) const {
        size_t end = line + 1 < lines() ? starts[line + 1] - 1 : text.size();
        return static_cast<int>(end - starts[line]);
    }
    Position clamp(Position p) const {
        if (p.Line < 0) {
            return {0, 0};
        }
        if (p.Line >= lines()) {
            return {lines() - 1, lineLen(lines() - 1)};
        }
        return {p.Line, std::clamp(p.Col, 0, lineLen(p.Line))};
    }
    size_t offset(Position p) const { return starts[p.Line] + static_cast<size_t>(p.Col); }
    Position position(size_t off) const {
        int line = static_cast<int>(std::upper_bound(starts.begin(), starts.end(), off) -
                                    starts.begin()) -
                   1;
        return {line, static_cast<int>(off - starts[line])};
    }
    void replace(Position a, Position b, std::u32string_view s) {
        a = clamp(a), b = clamp(b);
        if (b.Before(a)) {
            std::swap(a, b);
        }
        size_t from = offset(a);
        std::u32string t = text;
        t.replace(from, offset(b) - from, s);
        set(std::move(t));
        cursor = position(from + s.size());
    }
};

std::string encode(std::u32string_view runes) {
    std::string out;
    for (char32_t r : runes) {
        AppendRuneOrByte(out, r);
    }
    return out;
}

// Where two texts first differ, with a little context, instead of two whole texts.
std::string firstDifference(std::string_view got, std::string_view want) {
    size_t i = 0;
    while (i < got.size() && i < want.size() && got[i] == want[i]) {
        ++i;
    }
    if (i == got.size() && i == want.size()) {
        return "";
    }
    size_t from = i > 20 ? i - 20 : 0;
    return "at byte " + std::to_string(i) + ": got " +
           testing::PrintToString(std::string(got.substr(from, 40))) + ", want " +
           testing::PrintToString(std::string(want.substr(from, 40)));
}

// One undo step of the model: the states around it.
struct Step {
    std::u32string before, after;
    Position cursorBefore, cursorAfter;
};

class RandomEdits {
public:
    explicit RandomEdits(unsigned seed) : rng_(seed) {}

    // Starts from a text set with SetText (its first undo step) or read from a file (lines that
    // are slices of the file's bytes, nothing to undo).
    void Run(int steps, bool fromFile) {
        std::u32string original;
        for (int i = 0; i < 1500; ++i) {
            original += randomText(8, false) + U"\n";
        }
        original += U"end";
        m_.set(original);
        if (fromFile) {
            std::string path = testing::TempDir() + "random-edits.txt";
            std::ofstream(path, std::ios::binary) << encode(original);
            auto opened = Open(path);
            ASSERT_TRUE(opened) << opened.error().text;
            b_ = std::move(**opened);
            std::remove(path.c_str());
        } else {
            b_.SetText(encode(original));
            // The replacement's own cursor is recorded: the end of the text.
            undo_.push_back({U"", original, {0, 0}, m_.clamp({INT_MAX, INT_MAX})});
        }
        for (int i = 0; i < steps; ++i) {
            step();
            ASSERT_EQ(firstDifference(b_.Text(), encode(m_.text)), "") << "step " << i << ": " << last_;
            ASSERT_EQ(b_.Cursor(), m_.cursor) << "step " << i << ": " << last_;
            ASSERT_EQ(b_.LineCount(), m_.lines());
            ASSERT_EQ(b_.LineLen(m_.cursor.Line), m_.lineLen(m_.cursor.Line));
        }
        // Every step undone, then every step redone, each against the model's states.
        for (size_t k = undo_.size(); k-- > 0;) {
            ASSERT_TRUE(b_.Undo());
            ASSERT_EQ(firstDifference(b_.Text(), encode(undo_[k].before)), "") << "undo " << k;
        }
        EXPECT_FALSE(b_.Undo());
        for (size_t k = 0; k < undo_.size(); ++k) {
            ASSERT_TRUE(b_.Redo());
            ASSERT_EQ(firstDifference(b_.Text(), encode(undo_[k].after)), "") << "redo " << k;
            ASSERT_EQ(b_.Cursor(), undo_[k].cursorAfter) << "redo " << k;
        }
        // Below them, what was still redoable when the walk ended.
        for (size_t k = redo_.size(); k-- > 0;) {
            ASSERT_TRUE(b_.Redo());
            ASSERT_EQ(firstDifference(b_.Text(), encode(redo_[k].after)), "") << "redo " << k;
        }
        EXPECT_FALSE(b_.Redo());
    }

private:
    enum class Streak { None, Typing, Backspacing };

    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

    char32_t randomRune(bool breaks) {
        static const char32_t alphabet[] = {U'a', U'b', U'_', U' ',  U'\t', U'é',  U'世',
                                            U'😀', U'0', U'.', 0xDC80, 0xDCFF, 0xDCC0, U'\0'};
        if (breaks && pick(6) == 0) {
            return U'\n';
        }
        return alphabet[pick(static_cast<int>(std::size(alphabet)))];
    }
    std::u32string randomText(int maxLen, bool breaks) {
        std::u32string s;
        for (int n = pick(maxLen + 1); n > 0; --n) {
            s.push_back(randomRune(breaks));
        }
        return s;
    }
    Position randomPosition() {
        // Mostly near the cursor, so that runs form; sometimes anywhere, sometimes outside.
        switch (pick(4)) {
            case 0:
                return {pick(m_.lines() + 4) - 2, pick(40) - 5};
            default:
                return {m_.cursor.Line + pick(5) - 2, m_.cursor.Col + pick(9) - 4};
        }
    }

    // Applies an edit to the model, with the undo step it makes or merges into.
    void edit(std::u32string before, Position cursorBefore, Streak run) {
        if (run != Streak::None && run == run_) {
            undo_.back().after = m_.text;
            undo_.back().cursorAfter = m_.cursor;
        } else {
            undo_.push_back({std::move(before), m_.text, cursorBefore, m_.cursor});
            if (undo_.size() > 1000) {
                undo_.erase(undo_.begin());
            }
        }
        redo_.clear();
        run_ = run;
    }

    void step() {
        std::u32string before = m_.text;
        Position cur = m_.cursor;
        switch (pick(10)) {
            case 0:
            case 1: {
                char32_t r = randomRune(true);
                last_ = "type";
                b_.InsertRune(r);
                m_.replace(cur, cur, std::u32string(1, r));
                edit(before, cur, r == '\n' ? Streak::None : Streak::Typing);
                break;
            }
            case 2: {
                last_ = "backspace";
                b_.Backspace();
                if (cur == Position{0, 0}) {
                    break;  // nothing happens, not even to a run
                }
                Position from = cur.Col > 0 ? Position{cur.Line, cur.Col - 1}
                                            : Position{cur.Line - 1, m_.lineLen(cur.Line - 1)};
                m_.replace(from, cur, U"");
                edit(before, cur, cur.Col > 0 ? Streak::Backspacing : Streak::None);
                break;
            }
            case 3: {
                last_ = "delete";
                b_.Delete();
                if (cur.Col < m_.lineLen(cur.Line)) {
                    m_.replace(cur, {cur.Line, cur.Col + 1}, U"");
                } else if (cur.Line + 1 < m_.lines()) {
                    m_.replace(cur, {cur.Line + 1, 0}, U"");
                } else {
                    break;
                }
                m_.cursor = cur;
                edit(before, cur, Streak::None);
                break;
            }
            case 4: {
                Position a = randomPosition(), z = randomPosition();
                if (pick(3) == 0) {
                    z.Line += pick(40);  // sometimes many lines
                }
                std::u32string s = pick(4) == 0 ? randomText(3, false) + U"\n" + randomText(600, true)
                                                : randomText(6, true);
                last_ = "replace";
                b_.ReplaceRange(a, z, encode(s));
                m_.replace(a, z, s);
                edit(before, cur, Streak::None);
                break;
            }
            case 5: {
                last_ = "newline";
                b_.InsertNewlineAndIndent();
                const auto& starts = m_.starts;
                int indent = 0;
                while (indent < cur.Col && (m_.text[starts[cur.Line] + indent] == ' ' ||
                                            m_.text[starts[cur.Line] + indent] == '\t')) {
                    ++indent;
                }
                m_.replace(cur, cur,
                           U"\n" + m_.text.substr(starts[cur.Line], static_cast<size_t>(indent)));
                edit(before, cur, Streak::None);
                break;
            }
            case 6: {
                last_ = "move";
                Position p = randomPosition();
                b_.SetCursor(p);
                m_.cursor = m_.clamp(p);
                run_ = Streak::None;
                break;
            }
            case 7:
            case 8: {
                last_ = "undo";
                bool did = b_.Undo();
                ASSERT_EQ(did, !undo_.empty());
                if (did) {
                    Step s = undo_.back();
                    undo_.pop_back();
                    m_.set(s.before);
                    m_.cursor = m_.clamp(s.cursorBefore);
                    redo_.push_back(s);
                    run_ = Streak::None;
                }
                break;
            }
            default: {
                last_ = "redo";
                bool did = b_.Redo();
                ASSERT_EQ(did, !redo_.empty());
                if (did) {
                    Step s = redo_.back();
                    redo_.pop_back();
                    m_.set(s.after);
                    m_.cursor = m_.clamp(s.cursorAfter);
                    undo_.push_back(s);
                    run_ = Streak::None;
                }
                break;
            }
        }
    }

    std::mt19937 rng_;
    Buffer b_;
    Model m_;
    std::vector<Step> undo_, redo_;
    Streak run_ = Streak::None;
    std::string last_;
};

TEST(RandomEdits, MatchAPlainModelAndUndoBackToTheStart) {
    for (unsigned seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(seed);
        RandomEdits(seed).Run(900, seed % 2 == 0);
        if (HasFatalFailure()) {
            return;
        }
    }
}

// The chunked store against a plain vector, with splices large enough to split, merge and empty
// chunks.
TEST(LineStore, RandomSplicesMatchAVector) {
    std::mt19937 rng(7);
    auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
    LineStore store;
    std::vector<std::string> model{""};
    int serial = 0;
    for (int step = 0; step < 400; ++step) {
        size_t first = pick(model.size() + 1);
        size_t n = first == model.size() ? 0 : std::min(model.size() - first, pick(3) == 0 ? pick(3000) : pick(3));
        if (n == model.size()) {
            --n;  // the buffer never leaves the store without lines; nor does this test
        }
        size_t add = pick(4) == 0 ? pick(2500) : pick(4);
        std::vector<LineRec> with;
        std::vector<std::string> texts;
        for (size_t k = 0; k < add; ++k) {
            texts.push_back("line " + std::to_string(serial++));
            with.push_back(MakeLine({texts.back()}));
        }
        store.Replace(first, n, std::move(with));
        model.erase(model.begin() + static_cast<ptrdiff_t>(first),
                    model.begin() + static_cast<ptrdiff_t>(first + n));
        model.insert(model.begin() + static_cast<ptrdiff_t>(first), texts.begin(), texts.end());

        ASSERT_EQ(store.Count(), model.size()) << "step " << step;
        size_t bytes = 0;
        for (size_t i = 0; i < model.size(); ++i) {
            ASSERT_EQ(store.At(i).Bytes(), model[i]) << "step " << step << " line " << i;
            bytes += model[i].size();
        }
        ASSERT_EQ(store.Bytes(), bytes);
        size_t a = pick(model.size()), z = a + pick(model.size() - a + 1);
        std::vector<std::string> forward, backward;
        store.Scan(a, z, [&](size_t i, const LineRec& r) {
            EXPECT_EQ(r.Bytes(), model[i]);
            forward.emplace_back(r.Bytes());
            return false;
        });
        store.ScanBack(a, z, [&](size_t, const LineRec& r) {
            backward.emplace_back(r.Bytes());
            return false;
        });
        std::reverse(backward.begin(), backward.end());
        ASSERT_EQ(forward, std::vector<std::string>(model.begin() + static_cast<ptrdiff_t>(a),
                                                    model.begin() + static_cast<ptrdiff_t>(z)));
        ASSERT_EQ(backward, forward);
    }
}

}  // namespace
}  // namespace tavrin::buffer
