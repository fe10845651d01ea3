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

// A text as plain runes with '\n' between lines, and the kind of line break after each line
// (1 for CR LF), the last line's included.
struct State {
    std::u32string text;
    std::vector<char> crlf{0};
    bool operator==(const State&) const = default;
};

// The text and the editing rules written out naively. Raw bytes are drawn only from ones that
// cannot join a neighbour into a character, so rune columns of the model and the buffer stay
// comparable.
struct Model {
    State state;
    const std::u32string& text = state.text;
    Position cursor;
    std::vector<size_t> starts{0};  // offset of each line in `text`

    void set(State s) {
        state = std::move(s);
        starts.assign(1, 0);
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\n') {
                starts.push_back(i + 1);
            }
        }
        ASSERT_EQ(starts.size(), state.crlf.size());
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
    // The lines `s` makes take the start line's kind of break; the last keeps the end line's.
    void replace(Position a, Position b, std::u32string_view s) {
        a = clamp(a), b = clamp(b);
        if (b.Before(a)) {
            std::swap(a, b);
        }
        size_t from = offset(a);
        State next = state;
        next.text.replace(from, offset(b) - from, s);
        auto at = [&](size_t i) { return next.crlf.begin() + static_cast<ptrdiff_t>(i); };
        char kind = state.crlf[static_cast<size_t>(a.Line)];
        next.crlf.erase(at(static_cast<size_t>(a.Line)), at(static_cast<size_t>(b.Line)));
        next.crlf.insert(at(static_cast<size_t>(a.Line)),
                         static_cast<size_t>(std::count(s.begin(), s.end(), U'\n')), kind);
        set(std::move(next));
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
    State before, after;
    Position cursorBefore, cursorAfter;
};

class RandomEdits {
public:
    explicit RandomEdits(unsigned seed) : rng_(seed) {}

    enum class Start { SetText, File, CRLFFile, MixedFile };

    // Starts from a text set with SetText (its first undo step) or read from a file (lines that
    // are slices of the file's bytes in packed chunks, nothing to undo), one with LF, one with
    // CR LF or one with stretches of both and lines of the other kind among them (as is the
    // text given to SetText). Mostly ASCII lines, as in source code, with others among them.
    void Run(int steps, Start start) {
        State original;
        original.crlf.clear();
        for (int i = 0; i < 3000; ++i) {
            std::u32string line = pick(4) == 0 ? randomText(8, false) : asciiText(30);
            if (line.ends_with(U'\r')) {
                line.pop_back();  // a file's CR before LF is part of the line break
            }
            original.text += line + U"\n";
            bool mixed = start == Start::SetText || start == Start::MixedFile;
            bool crlf =
                start == Start::CRLFFile || (mixed && ((i / 700) % 2 == 1) != (pick(40) == 0));
            original.crlf.push_back(crlf);
        }
        original.text += U"end";
        original.crlf.push_back(original.crlf.back());  // as the break before it
        m_.set(original);
        if (start != Start::SetText) {
            std::string path = testing::TempDir() + "random-edits.txt";
            std::ofstream(path, std::ios::binary) << expected(original);
            auto opened = Open(path);
            ASSERT_TRUE(opened) << opened.error().text;
            b_ = std::move(**opened);
            std::remove(path.c_str());
        } else {
            b_.SetText(expected(original));
            // The replacement's own cursor is recorded: the end of the text.
            undo_.push_back({State{}, original, {0, 0}, m_.clamp({INT_MAX, INT_MAX})});
        }
        for (int i = 0; i < steps; ++i) {
            step();
            ASSERT_EQ(firstDifference(b_.Text(), expected(m_.state)), "")
                << "step " << i << ": " << last_;
            ASSERT_EQ(b_.Cursor(), m_.cursor) << "step " << i << ": " << last_;
            ASSERT_EQ(b_.LineCount(), m_.lines());
            ASSERT_EQ(b_.LineLen(m_.cursor.Line), m_.lineLen(m_.cursor.Line));
            // Text() leaves out the last line's break; the lines split from it show it.
            ASSERT_EQ(b_.EndsWithCRLF(m_.lines() - 1), m_.state.crlf.back() == 1)
                << "step " << i << ": " << last_;
        }
        // Every step undone, then every step redone, each against the model's states.
        for (size_t k = undo_.size(); k-- > 0;) {
            ASSERT_TRUE(b_.Undo());
            ASSERT_EQ(firstDifference(b_.Text(), expected(undo_[k].before)), "") << "undo " << k;
            ASSERT_EQ(b_.EndsWithCRLF(b_.LineCount() - 1), undo_[k].before.crlf.back() == 1);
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

    // The bytes Text() should give for a state of the model, which never ends with a break.
    static std::string expected(const State& state) {
        std::string out = encode(state.text);
        std::string withCR;
        size_t line = 0;
        for (char c : out) {
            if (c == '\n' && state.crlf[line++]) {
                withCR.push_back('\r');
            }
            withCR.push_back(c);
        }
        return withCR;
    }

    char32_t randomRune(bool breaks) {
        static const char32_t alphabet[] = {
            U'a', U'b',   U'_',   U' ',   U'\t', U'é',      U'世',     U'\U0001F600', U'\r', U'0',
            U'.', 0xDC80, 0xDCFF, 0xDCC0, U'\0', U'\u0301', U'\u0323', U'\u200d',     U'Ａ'};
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
    void edit(State before, Position cursorBefore, Streak run) {
        if (run != Streak::None && run == run_) {
            undo_.back().after = m_.state;
            undo_.back().cursorAfter = m_.cursor;
        } else {
            undo_.push_back({std::move(before), m_.state, cursorBefore, m_.cursor});
            if (undo_.size() > 1000) {
                undo_.erase(undo_.begin());
            }
        }
        redo_.clear();
        run_ = run;
    }

    void step() {
        State before = m_.state;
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
};

TEST(RandomEdits, MatchAPlainModelAndUndoBackToTheStart) {
    using Start = RandomEdits::Start;
    for (unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u}) {
        SCOPED_TRACE(seed);
        RandomEdits(seed).Run(900, std::array{Start::SetText, Start::File, Start::CRLFFile,
                                              Start::MixedFile}[seed % 4]);
        if (HasFatalFailure()) {
            return;
        }
    }
}

// A file of `lines` lines mixing ASCII, other UTF-8, invalid bytes, NULs, CRs inside lines and
// at their ends, LF and CR LF line ends; `model` receives the lines as loading should give them,
// `breaks` the kind of each one's break (1 for CR LF) and `crlf` whether loading should find a
// CR LF.
std::string mixedFile(std::mt19937& rng, size_t lines, bool finalNewline,
                      std::vector<std::string>& model, std::vector<char>& breaks, bool& crlf) {
    using namespace std::string_literals;
    static const std::string ascii[] = {"func f() {", "\t", "x := y", " ", "a\rb", "\0"s, "}"};
    static const std::string other[] = {"é", "\xff", "世界", "\xc3(", "\U0001F600"};
    auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
    std::string file;
    model.clear();
    breaks.clear();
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
            breaks.push_back(breaks.empty() ? 0 : breaks.back());
            break;
        }
        file += "\n";
        breaks.push_back(raw.ends_with('\r'));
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
        std::vector<char> breaks{0};
        std::vector<bool> fromFile{false};
        if (start > 0) {
            bool crlf = false;
            std::string file = mixedFile(rng, 3000, start == 2, model, breaks, crlf);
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
            std::vector<char> kinds;
            for (size_t k = 0; k < add; ++k) {
                texts.push_back(k % 7 == 3 ? "" : "line é " + std::to_string(serial++));
                kinds.push_back(pick(3) == 0);
                with.push_back(MakeLine({texts.back()}, kinds.back()));
            }
            store.Replace(first, n, std::move(with));
            auto at = [](auto& v, size_t i) { return v.begin() + static_cast<ptrdiff_t>(i); };
            model.erase(at(model, first), at(model, first + n));
            model.insert(at(model, first), texts.begin(), texts.end());
            breaks.erase(at(breaks, first), at(breaks, first + n));
            breaks.insert(at(breaks, first), kinds.begin(), kinds.end());
            fromFile.erase(at(fromFile, first), at(fromFile, first + n));
            fromFile.insert(at(fromFile, first), texts.size(), false);

            ASSERT_EQ(store.Count(), model.size()) << "step " << step;
            size_t bytes = 0;
            bool fileLines = false;
            for (size_t i = 0; i < model.size(); ++i) {
                LineRec r = store.At(i);
                ASSERT_EQ(r.Bytes(), model[i]) << "step " << step << " line " << i;
                ASSERT_EQ(r.crlf, breaks[i]) << "step " << step << " line " << i;
                ASSERT_EQ(r.Runes(), utf8::RuneCount(model[i])) << "step " << step << " line " << i;
                ASSERT_EQ(r.valid, utf8::Valid(model[i])) << "step " << step << " line " << i;
                bytes += model[i].size();
                fileLines = fileLines || (fromFile[i] && !model[i].empty());
            }
            ASSERT_EQ(store.Bytes(), bytes);
            ASSERT_EQ(store.CRLFCount(),
                      static_cast<size_t>(std::count(breaks.begin(), breaks.end(), 1)));
            ASSERT_EQ(store.HoldsFileBlock(), fileLines) << "step " << step;
            for (bool eolAtEnd : {false, true}) {
                std::string joined, want;
                store.Join(eolAtEnd, [&](std::string_view piece) {
                    joined += piece;
                    return false;
                });
                for (size_t i = 0; i < model.size(); ++i) {
                    want += model[i];
                    if (i + 1 < model.size() || eolAtEnd) {
                        want += BreakBytes(breaks[i]);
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

// A line of tens of kilobytes edited where it is, as typing does: edits cluster at both ends and
// in the middle, some big enough to use up the room around the bytes (the store then refuses and
// the line is made again, as the buffer does), and cuts land inside characters and beside stray
// bytes. Bytes, rune count and validity must match a plain string throughout.
TEST(LineStore, EditsInsideALongLineMatchAString) {
    std::mt19937 rng(17);
    auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
    static const std::string pieces[] = {"a", "xyz", "é", "世界", "\xff", "\xe4\xb8", "\t", ""};
    std::string model;
    while (model.size() < 70000) {
        model += pieces[pick(std::size(pieces))];
    }
    LineStore store;
    std::vector<LineRec> one;
    one.push_back(MakeLine({model}, true));
    store.Replace(0, 1, std::move(one));
    int inPlace = 0;
    for (int step = 0; step < 3000; ++step) {
        size_t size = model.size();
        size_t from = std::array{size_t{0}, size, size / 2, pick(size + 1)}[pick(4)];
        size_t to = std::min(size, from + (pick(3) == 0 ? pick(8) : 0));
        std::string text;
        for (size_t n = pick(4); n > 0; --n) {
            text += pieces[pick(std::size(pieces))];
        }
        if (pick(200) == 0) {
            text.append(40000, 'w');  // more than the room on either side
        }
        if (pick(200) == 0) {
            to = std::min(size, from + 30000);  // shorter than a long line can get in place
        }
        if (store.EditLine(0, from, to, text)) {
            ++inPlace;
        } else {
            std::string_view line = store.At(0).Bytes();
            std::vector<LineRec> made;
            made.push_back(MakeLine({line.substr(0, from), text, line.substr(to)}, true));
            store.Replace(0, 1, std::move(made));
        }
        model.replace(from, to - from, text);
        LineRec r = store.At(0);
        ASSERT_EQ(r.Bytes(), model) << "step " << step;
        ASSERT_EQ(r.Runes(), utf8::RuneCount(model)) << "step " << step;
        ASSERT_EQ(r.valid, utf8::Valid(model)) << "step " << step;
        ASSERT_TRUE(r.crlf);
        ASSERT_EQ(store.Bytes(), model.size());
    }
    EXPECT_GT(inPlace, 2000);  // the edits were mostly made where the line is
}

}  // namespace
}  // namespace tavrin::buffer
