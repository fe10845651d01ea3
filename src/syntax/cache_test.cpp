/*
 * Tests for the highlight cache and the pieces it rests on: three toy languages are registered (a
 * block-comment scanner that carries one byte between lines, a scanner that counts its calls, and
 * a language with only a whole-text highlighter), then caches are driven through revisions and
 * edits and checked against full highlights and call counts. The line-change arithmetic (Combine,
 * ChangeLog) is checked against edits of numbered lines, and GapVector against a std::vector under
 * the same random edits. Each cache test calls registerTestLanguages first.
 */
#include "syntax/cache.hpp"

#include <gtest/gtest.h>

#include <random>

#include "syntax/gap_vector.hpp"
#include "syntax/line_scanner.hpp"
#include "syntax/test_support.hpp"

namespace tavrin::syntax {
namespace {

using testhelp::EditableLines;

// A small C-like language that needs a carry: block comments over lines, strings, words and
// numbers. It exercises the incremental machinery without any real scanner.
std::pair<std::vector<Span>, uint8_t> scanBlocks(std::u32string_view line, const uint8_t& inside) {
    static const WordSet keywords = wordSet({"if", "func"});
    LineScanner s(line);
    if (inside != 0 && !FinishBlockComment(s, "*/", ClassComment)) {
        return {std::move(s).Spans(), 1};
    }
    while (!s.AtEnd()) {
        char32_t r = s.Peek(0);
        if (s.HasPrefix(0, "/*")) {
            // An opened comment left unclosed ends the line with carry 1, so the next line starts
            // inside it.
            if (!OpenBlockComment(s, "/*", "*/", ClassComment)) {
                return {std::move(s).Spans(), 1};
            }
        } else if (r == '"') {
            TakeQuoted(s, '"', ClassString);
        } else if (IsLetter(r)) {
            int start = s.Pos();
            s.TakeWhile(ClassIdentifier, IsWordRune);
            // A word found in `keywords` gets a keyword span over the runes it covers as well.
            if (keywords.Contains(s.Line().substr(static_cast<size_t>(start),
                                                  static_cast<size_t>(s.Pos() - start)))) {
                s.Emit(start, s.Pos(), ClassKeyword);
            }
        } else if (IsDigit(r)) {
            s.TakeWhile(ClassNumber, IsDigit);
        } else if (IsOperatorRune(r)) {
            s.Take(1, ClassOperator);
        } else {
            // Runes of no other kind get no span.
            s.Advance(1);
        }
    }
    return {std::move(s).Spans(), 0};
}

// Shared by every test; tests compare counts taken before and after, never absolute values.
int scanCalls = 0;

void registerTestLanguages() {
    // Each language is registered only once, so every test may call this.
    if (Find(Language("blocks-test")) == nullptr) {
        Definition d;
        d.Language = Language("blocks-test");
        UseLineScanner<uint8_t>(d, scanBlocks);
        Register(std::move(d));
    }
    if (Find(Language("counting-test")) == nullptr) {
        Definition d;
        d.Language = Language("counting-test");
        // With NoCarry every line begins in the same state, so after an edit a rescan stops at the
        // edited line.
        UseLineScanner<NoCarry>(d, [](std::u32string_view line, const NoCarry&) {
            ++scanCalls;
            // One string span over the whole line, e.g. {0, 2} for "cd".
            return std::pair{std::vector<Span>{{0, static_cast<int>(line.size()), ClassString}},
                             NoCarry{}};
        });
        Register(std::move(d));
    }
    if (Find(Language("whole-test")) == nullptr) {
        // Only a whole-text highlighter: the cache must fall back to highlighting everything.
        Definition d;
        d.Language = Language("whole-test");
        d.Highlight = [](std::string_view text) { return ScanLines<uint8_t>(text, scanBlocks); };
        Register(std::move(d));
    }
}

TEST(Cache, UnchangedRevisionScansNothingAndResetScansAgain) {
    registerTestLanguages();
    Cache cache(Language("counting-test"));
    EXPECT_TRUE(cache.Enabled());
    cache.Update("ab\ncd\n", 7);
    EXPECT_EQ(cache.LineCount(), 3);
    EXPECT_EQ(cache.Line(1), (std::vector<Span>{{0, 2, ClassString}}));
    EXPECT_EQ(cache.Line(3), std::vector<Span>{});
    EXPECT_EQ(cache.Line(-1), std::vector<Span>{});
    int after = scanCalls;
    // Same revision 7: the cache must not call the scanner at all.
    cache.Update("ab\ncd\n", 7);
    EXPECT_EQ(cache.Line(1), (std::vector<Span>{{0, 2, ClassString}}));
    EXPECT_EQ(scanCalls, after);

    // Setting even the same language forgets everything, so nothing is returned until the next
    // Update.
    cache.SetLanguage(Language("counting-test"));
    EXPECT_EQ(cache.Line(1), std::vector<Span>{});  // forgotten until the next Update
    cache.Update("ab\ncd\n", 7);
    EXPECT_EQ(cache.Line(1), (std::vector<Span>{{0, 2, ClassString}}));
    EXPECT_GT(scanCalls, after);

    cache.SetLanguage(Language());
    EXPECT_FALSE(cache.Enabled());
    cache.Update("ab", 8);
    EXPECT_EQ(cache.Line(0), std::vector<Span>{});
}

TEST(Cache, TypingRescansOnlyUntilTheCarryAgrees) {
    registerTestLanguages();
    std::string text;
    for (int i = 0; i < 1000; ++i) {
        text += "if x \"s\" 1\n";
    }
    EditableLines src(text);
    Cache cache(Language("counting-test"));
    cache.Update(src);
    // Every line is looked at first so their states are stored before the edit.
    for (int i = 0; i < 1000; ++i) {
        (void)cache.Line(i);
    }
    int before = scanCalls;
    src.Insert(500, 0, "y");
    cache.Update(src);
    EXPECT_EQ(cache.Line(500), (std::vector<Span>{{0, 11, ClassString}}));
    EXPECT_EQ(cache.Line(999), (std::vector<Span>{{0, 10, ClassString}}));
    // Since the carry agrees right after the edited line, only a handful of lines are scanned
    // again.
    EXPECT_LE(scanCalls - before, 4);

    // Opening a comment changes every line below; closing it again settles right away, however
    // far the view had looked.
    Cache blocks(Language("blocks-test"));
    blocks.Update(src);
    EXPECT_EQ(blocks.Line(999).size(), 5u);
    src.Insert(10, 0, "/*");
    EXPECT_EQ(blocks.Line(999), (std::vector<Span>{{0, 10, ClassComment}}));
    src.Insert(10, 2, "*/");
    // Five spans: identifier and keyword for "if", then the identifier, the string and the number.
    EXPECT_EQ(blocks.Line(999).size(), 5u);
}

TEST(Cache, WholeTextLanguagesAndUnknownLanguagesStillWork) {
    registerTestLanguages();
    // An unregistered name must give the same spans as Highlight gives for it.
    for (const char* name : {"whole-test", "not-registered"}) {
        EditableLines src("a /* b\nc */ 1\n");
        Cache cache{Language(name)};
        cache.Update(src);
        LineSpans want = Highlight(Language(name), src.Text());
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(cache.Line(i), want[static_cast<size_t>(i)]) << name << " line " << i;
        }
    }
}

TEST(Cache, IncrementalResultsEqualAFullScanAfterRandomEdits) {
    registerTestLanguages();
    std::string seedText =
        "func f() {\n  /* a\n comment */ x = \"str\" 12\n}\n\nif \"/*\" y /* z */ 3\n";
    // Every registered language is run, the test languages and any others, with 1500 random edits
    // per seed.
    for (const Language& lang : Registered()) {
        for (uint32_t seed : {1u, 2u}) {
            testhelp::CheckIncrementalMatchesFull(lang, seedText, 1500, seed);
        }
    }
}

// The cache keeps states only for the lines it has scanned; edits below them, across their end
// and above them must all leave it agreeing with a full scan.
TEST(Cache, EditsBeyondTheScannedLinesAgreeWithAFullScan) {
    registerTestLanguages();
    std::string text;
    for (int i = 0; i < 30; ++i) {
        text += "func f() {\n  /* a\n comment */ x = \"str\" 12\n}\n";
    }
    // A language that is not registered is skipped.
    for (const char* name : {"blocks-test", "go"}) {
        if (Find(Language(name)) == nullptr) {
            continue;
        }
        for (uint32_t seed : {3u, 4u, 5u}) {
            testhelp::CheckIncrementalMatchesFull(Language(name), text, 300, seed, false);
        }
    }
}

TEST(LineChanges, CombinedChangeDescribesBothEdits) {
    // Lines are numbers; an edit replaces a run of them with fresh numbers. Outside the combined
    // change, the final lines must be the original ones, shifted as it says.
    std::mt19937 rng(5);
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n)(rng); };
    int fresh = 1000;
    // Replaces lines [first, oldEnd) with `added` fresh numbers and returns the change in the form
    // {First, OldEnd, NewEnd}.
    auto edit = [&](std::vector<int>& lines) {
        int n = static_cast<int>(lines.size());
        int first = pick(n - 1);
        int oldEnd = first + pick(std::min(3, n - first));
        int added = pick(3);
        // An edit never does nothing and never leaves the list without lines.
        if (added == 0 && (oldEnd == first || oldEnd - first == n)) {  // keep a line
            added = 1;
        }
        std::vector<int> ins(static_cast<size_t>(added));
        for (int& v : ins) {
            v = fresh++;
        }
        lines.erase(lines.begin() + first, lines.begin() + oldEnd);
        lines.insert(lines.begin() + first, ins.begin(), ins.end());
        return LineChange{first, oldEnd, first + added};
    };
    for (int round = 0; round < 2000; ++round) {
        std::vector<int> orig(static_cast<size_t>(1 + pick(8)));
        for (size_t i = 0; i < orig.size(); ++i) {
            orig[i] = static_cast<int>(i);
        }
        std::vector<int> lines = orig;
        LineChange a = edit(lines);
        LineChange b = edit(lines);
        LineChange c = Combine(a, b);
        // The combined change must account for the net number of lines added.
        ASSERT_EQ(c.NewEnd - c.OldEnd, static_cast<int>(lines.size() - orig.size()));
        for (int i = 0; i < c.First; ++i) {
            ASSERT_EQ(lines[static_cast<size_t>(i)], orig[static_cast<size_t>(i)]);
        }
        for (int i = c.NewEnd; i < static_cast<int>(lines.size()); ++i) {
            ASSERT_EQ(lines[static_cast<size_t>(i)],
                      orig[static_cast<size_t>(i - c.NewEnd + c.OldEnd)]);
        }
    }

    ChangeLog log;
    log.Record(1, 2, {3, 4, 4});
    log.Record(2, 3, {0, 1, 3});
    EXPECT_EQ(log.Since(1), (LineChange{0, 4, 6}));
    // From the latest revision nothing has changed; revision 0 has no record, so there is no
    // answer.
    EXPECT_EQ(log.Since(3), LineChange{});
    EXPECT_EQ(log.Since(0), std::nullopt);
    log.Record(7, 8, {0, 1, 1});  // a gap in the revisions: the older records are useless
    EXPECT_EQ(log.Since(2), std::nullopt);
}

TEST(GapVector, EditsAnywhereMatchAPlainVector) {
    std::mt19937 rng(9);
    GapVector<int> gap;
    std::vector<int> plain;
    // Both containers start as five 7s.
    gap.assign(5, 7);
    plain.assign(5, 7);
    for (int round = 0; round < 5000; ++round) {
        size_t pos = std::uniform_int_distribution<size_t>(0, plain.size())(rng);
        size_t removed =
            std::uniform_int_distribution<size_t>(0, std::min<size_t>(3, plain.size() - pos))(rng);
        size_t inserted = std::uniform_int_distribution<size_t>(0, 300)(rng) % 4;
        // The same replacement is applied to both: `removed` elements at `pos` are replaced by
        // `inserted` copies of `round`.
        gap.replace(pos, removed, inserted, round);
        plain.erase(plain.begin() + static_cast<std::ptrdiff_t>(pos),
                    plain.begin() + static_cast<std::ptrdiff_t>(pos + removed));
        plain.insert(plain.begin() + static_cast<std::ptrdiff_t>(pos), inserted, round);
        if (!plain.empty()) {
            size_t at = std::uniform_int_distribution<size_t>(0, plain.size() - 1)(rng);
            // Writing through operator[] checks that indexing reaches the right element wherever
            // the gap currently lies.
            gap[at] = plain[at] = -round;
        }
        ASSERT_EQ(gap.size(), plain.size());
    }
    for (size_t i = 0; i < plain.size(); ++i) {
        ASSERT_EQ(gap[i], plain[i]) << i;
    }
}

}  // namespace
}  // namespace tavrin::syntax
