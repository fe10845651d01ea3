#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "base/utf8.hpp"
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
        int line =
            static_cast<int>(std::upper_bound(starts.begin(), starts.end(), off) - starts.begin()) -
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

    enum class Start { SetText, File, CRLFFile };

    // Starts from a text set with SetText (its first undo step) or read from a file (lines that
    // are slices of the file's bytes in packed chunks, nothing to undo), one with LF or one with
    // CR LF line ends. Mostly ASCII lines, as in source code, with others among them.
    void Run(int steps, Start start) {
        std::u32string original;
        for (int i = 0; i < 3000; ++i) {
            original += (pick(4) == 0 ? randomText(8, false) : asciiText(30)) + U"\n";
        }
        original += U"end";
        m_.set(original);
        crlf_ = start == Start::CRLFFile;
        if (start != Start::SetText) {
            std::string path = testing::TempDir() + "random-edits.txt";
            std::ofstream(path, std::ios::binary) << expected(original);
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
            ASSERT_EQ(firstDifference(b_.Text(), expected(m_.text)), "")
                << "step " << i << ": " << last_;
            ASSERT_EQ(b_.Cursor(), m_.cursor) << "step " << i << ": " << last_;
            ASSERT_EQ(b_.LineCount(), m_.lines());
            ASSERT_EQ(b_.LineLen(m_.cursor.Line), m_.lineLen(m_.cursor.Line));
        }
        // Every step undone, then every step redone, each against the model's states.
        for (size_t k = undo_.size(); k-- > 0;) {
            ASSERT_TRUE(b_.Undo());
            ASSERT_EQ(firstDifference(b_.Text(), expected(undo_[k].before)), "") << "undo " << k;
        }
        EXPECT_FALSE(b_.Undo());
        for (size_t k = 0; k < undo_.size(); ++k) {
            ASSERT_TRUE(b_.Redo());
            ASSERT_EQ(firstDifference(b_.Text(), expected(undo_[k].after)), "") << "redo " << k;
            ASSERT_EQ(b_.Cursor(), undo_[k].cursorAfter) << "redo " << k;
        }
        // Below them, what was still redoable when the walk ended.
        for (size_t k = redo_.size(); k-- > 0;) {
            ASSERT_TRUE(b_.Redo());
            ASSERT_EQ(firstDifference(b_.Text(), expected(redo_[k].after)), "") << "redo " << k;
        }
        EXPECT_FALSE(b_.Redo());
    }

private:
    enum class Streak { None, Typing, Backspacing };

    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

    // The bytes Text() should give for the model's text.
    std::string expected(std::u32string_view text) const {
        std::string out = encode(text);
        if (!crlf_) {
            return out;
        }
        std::string withCR;
        for (char c : out) {
            if (c == '\n') {
                withCR.push_back('\r');
            }
            withCR.push_back(c);
        }
        return withCR;
    }

    char32_t randomRune(bool breaks) {
        static const char32_t alphabet[] = {U'a',   U'b',  U'_',      U' ',      U'\t',     U'é',
                                            U'世',  U'😀',  U'0',      U'.',      0xDC80,    0xDCFF,
                                            0xDCC0, U'\0', U'\u0301', U'\u0323', U'\u200d', U'Ａ'};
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
    std::u32string asciiText(int maxLen) {
        static const char32_t alphabet[] = U"ab_ \t0.(){}";
        std::u32string s;
        for (int n = pick(maxLen + 1); n > 0; --n) {
            s.push_back(alphabet[pick(static_cast<int>(std::size(alphabet)) - 1)]);
        }
        return s;
    }
    Position randomPosition() {
        // Mostly near the cursor, so that runs form; sometimes anywhere, sometimes outside.
        switch (pick(4)) {
            case 0: return {pick(m_.lines() + 4) - 2, pick(40) - 5};
            default: return {m_.cursor.Line + pick(5) - 2, m_.cursor.Col + pick(9) - 4};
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
                if (int n = m_.lineLen(cur.Line); cur.Col < n) {
                    // The character goes with the zero-width runes that join it.
                    const char32_t* line = m_.text.data() + m_.starts[cur.Line];
                    int end = cur.Col + 1;
                    while (end < n && utf8::Width(line[end]) == 0 && line[end - 1] != U'\t') {
                        ++end;
                    }
                    m_.replace(cur, {cur.Line, end}, U"");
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
                std::u32string s = pick(4) == 0
                                       ? randomText(3, false) + U"\n" + randomText(600, true)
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
    bool crlf_ = false;
};

TEST(RandomEdits, MatchAPlainModelAndUndoBackToTheStart) {
    using Start = RandomEdits::Start;
    for (unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        SCOPED_TRACE(seed);
        RandomEdits(seed).Run(900,
                              std::array{Start::SetText, Start::File, Start::CRLFFile}[seed % 3]);
        if (HasFatalFailure()) {
            return;
        }
    }
}

// A file of `lines` lines mixing ASCII, other UTF-8, invalid bytes, NULs, CRs inside lines and
// at their ends, LF and CR LF line ends; `model` receives the lines as loading should give them
// and `crlf` whether loading should find a CR LF.
std::string mixedFile(std::mt19937& rng, size_t lines, bool finalNewline,
                      std::vector<std::string>& model, bool& crlf) {
    using namespace std::string_literals;
    static const std::string ascii[] = {"func f() {", "\t", "x := y", " ", "a\rb", "\0"s, "}"};
    static const std::string other[] = {"é", "\xff", "世界", "\xc3(", "😀"};
    auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
    std::string file;
    model.clear();
    crlf = false;
    for (size_t i = 0; i < lines; ++i) {
        // The bytes before the line's LF, if one follows.
        std::string raw;
        for (size_t n = pick(5); n > 0; --n) {
            raw += pick(10) == 0 ? other[pick(std::size(other))] : ascii[pick(std::size(ascii))];
        }
        // Stretches of LF and of CR LF line ends, so that some chunks have only the one kind
        // and others both, and a line here and there of the other kind.
        if (((i / 1100) % 2 == 1) != (i % 1000 == 100)) {
            raw += "\r";
        }
        file += raw;
        if (i + 1 == lines && !finalNewline) {
            file += "\r";
            model.push_back(raw + "\r");  // no LF follows, so the CR stays in the line
            break;
        }
        file += "\n";
        if (raw.ends_with('\r')) {
            raw.pop_back();
            crlf = true;
        }
        model.push_back(raw);
    }
    return file;
}

// The chunked store against a plain vector, with splices large enough to split, merge and empty
// chunks, starting from one empty line or from a file's bytes in packed chunks (with and without
// a final line break). The file block must be held exactly while a line still refers to it.
TEST(LineStore, RandomSplicesMatchAVector) {
    for (int start = 0; start < 3; ++start) {
        SCOPED_TRACE(start);
        std::mt19937 rng(7 + start);
        auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
        LineStore store;
        std::vector<std::string> model{""};
        std::vector<bool> fromFile{false};
        if (start > 0) {
            bool crlf = false;
            std::string file = mixedFile(rng, 3000, start == 2, model, crlf);
            auto block = std::make_unique<char[]>(file.size());
            std::memcpy(block.get(), file.data(), file.size());
            auto shape = store.Load(std::move(block), file.size());
            ASSERT_TRUE(shape) << shape.error().text;
            EXPECT_EQ(shape->crlf, crlf);
            EXPECT_EQ(shape->finalNewline, start == 2);
            fromFile.assign(model.size(), true);
        }
        int serial = 0;
        for (int step = 0; step < 400; ++step) {
            size_t first = pick(model.size() + 1);
            size_t n = first == model.size()
                           ? 0
                           : std::min(model.size() - first, pick(3) == 0 ? pick(3000) : pick(3));
            if (n == model.size()) {
                --n;  // the buffer never leaves the store without lines; nor does this test
            }
            size_t add = pick(4) == 0 ? pick(2500) : pick(4);
            std::vector<LineRec> with;
            std::vector<std::string> texts;
            for (size_t k = 0; k < add; ++k) {
                texts.push_back(k % 7 == 3 ? "" : "line é " + std::to_string(serial++));
                with.push_back(MakeLine({texts.back()}));
            }
            store.Replace(first, n, std::move(with));
            auto at = [](auto& v, size_t i) { return v.begin() + static_cast<ptrdiff_t>(i); };
            model.erase(at(model, first), at(model, first + n));
            model.insert(at(model, first), texts.begin(), texts.end());
            fromFile.erase(at(fromFile, first), at(fromFile, first + n));
            fromFile.insert(at(fromFile, first), texts.size(), false);

            ASSERT_EQ(store.Count(), model.size()) << "step " << step;
            size_t bytes = 0;
            bool fileLines = false;
            for (size_t i = 0; i < model.size(); ++i) {
                LineRec r = store.At(i);
                ASSERT_EQ(r.Bytes(), model[i]) << "step " << step << " line " << i;
                ASSERT_EQ(r.Runes(), utf8::RuneCount(model[i])) << "step " << step << " line " << i;
                ASSERT_EQ(r.valid, utf8::Valid(model[i])) << "step " << step << " line " << i;
                bytes += model[i].size();
                fileLines = fileLines || (fromFile[i] && !model[i].empty());
            }
            ASSERT_EQ(store.Bytes(), bytes);
            ASSERT_EQ(store.HoldsFileBlock(), fileLines) << "step " << step;
            for (std::string_view eol : {"\n", "\r\n"}) {
                std::string joined, want;
                store.Join(eol, eol.size() == 2, [&](std::string_view piece) {
                    joined += piece;
                    return false;
                });
                for (size_t i = 0; i < model.size(); ++i) {
                    want += model[i];
                    if (i + 1 < model.size() || eol.size() == 2) {
                        want += eol;
                    }
                }
                ASSERT_EQ(joined, want) << "step " << step;
            }
            size_t a = pick(model.size()), z = a + pick(model.size() - a + 1);
            std::vector<std::string> forward, backward;
            store.Scan(a, z, [&](size_t i, const LineRec& r) {
                EXPECT_EQ(r.Runes(), utf8::RuneCount(model[i]));
                forward.emplace_back(r.Bytes());
                return false;
            });
            store.ScanBack(a, z, [&](size_t i, const LineRec& r) {
                EXPECT_EQ(r.Runes(), utf8::RuneCount(model[i]));
                backward.emplace_back(r.Bytes());
                return false;
            });
            std::reverse(backward.begin(), backward.end());
            ASSERT_EQ(forward, std::vector<std::string>(at(model, a), at(model, z)));
            ASSERT_EQ(backward, forward);
            // Told that no ASCII line can match, the scans may leave out ASCII lines only.
            std::vector<size_t> want, got, gotBack;
            for (size_t i = a; i < z; ++i) {
                if (!utf8::Valid(model[i]) || utf8::RuneCount(model[i]) != model[i].size()) {
                    want.push_back(i);
                }
            }
            auto skipAscii = [](std::string_view) { return true; };
            auto collect = [&](std::vector<size_t>& into) {
                return [&](size_t i, const LineRec& r) {
                    EXPECT_EQ(r.Bytes(), model[i]);
                    if (!r.Ascii()) {
                        into.push_back(i);
                    }
                    return false;
                };
            };
            store.Scan(a, z, skipAscii, collect(got));
            store.ScanBack(a, z, skipAscii, collect(gotBack));
            std::reverse(gotBack.begin(), gotBack.end());
            ASSERT_EQ(got, want) << "step " << step;
            ASSERT_EQ(gotBack, want) << "step " << step;
        }
    }
}

}  // namespace
}  // namespace tavrin::buffer
