#include "golang/highlight.hpp"

#include <gtest/gtest.h>

#include <random>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/utf8.hpp"
#include "syntax/cache.hpp"
#include "syntax/line_index.hpp"
#include "syntax/test_support.hpp"

namespace tavrin::golang {
namespace {

using syntax::LineSpans;

// The spans of each line as "text:class" words, so tables read like the code they colour.
std::vector<std::string> render(std::string_view text, const LineSpans& spans) {
    std::vector<std::string> out;
    size_t start = 0;
    for (const auto& line : spans) {
        size_t nl = text.find('\n', start);
        std::u32string runes = utf8::ToU32(text.substr(start, nl - start));
        std::string words;
        for (const syntax::Span& s : line) {
            if (!words.empty()) {
                words += ' ';
            }
            words += utf8::FromU32(
                runes.substr(static_cast<size_t>(s.Start), static_cast<size_t>(s.End - s.Start)));
            words += ':';
            words += syntax::String(s.Class);
        }
        out.push_back(words);
        start = nl + 1;
    }
    return out;
}

TEST(Highlight, ClassifiesTokensByKindTextAndNeighbours) {
    struct Case {
        std::string_view name;
        std::string_view src;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {"function head",
         "func main() {",
         {"func:keyword main:function (:punctuation ):punctuation {:punctuation"}},
        {"method head",
         "func (s *Server) Close() error {",
         {"func:keyword (:punctuation s:identifier *:operator Server:identifier ):punctuation "
          "Close:function (:punctuation ):punctuation error:type {:punctuation"}},
        {"declared type versus its use",
         "type Point struct {\n\tX Point\n}",
         {"type:keyword Point:type struct:keyword {:punctuation", "X:identifier Point:identifier",
          "}:punctuation"}},
        {"builtins and calls",
         "n := len(x) + foo (y) + max(1, 2.5i)",
         {"n:identifier :=:operator len:builtin (:punctuation x:identifier ):punctuation "
          "+:operator foo:function (:punctuation y:identifier ):punctuation +:operator "
          "max:builtin (:punctuation 1:number ,:punctuation 2.5i:number ):punctuation"}},
        {"constants, runes and a redeclared predeclared name",
         "var nil, iota = 'x', true",
         {"var:keyword nil:constant ,:punctuation iota:constant =:operator 'x':char "
          ",:punctuation true:constant"}},
        {"interface and struct members",
         "interface{ M() }; struct{ T }",
         {"interface:keyword {:punctuation M:function (:punctuation ):punctuation }:punctuation "
          ";:punctuation struct:keyword {:punctuation T:identifier }:punctuation"}},
        {"raw string over three lines",
         "s := `one\ntwo\nthree` + x",
         {"s:identifier :=:operator `one:string", "two:string",
          "three`:string +:operator x:identifier"}},
        {"unterminated string colours its line only",
         "s := \"open\nx",
         {"s:identifier :=:operator \"open:string", "x:identifier"}},
        {"comment between name and bracket",
         "foo /* c */ (x)",
         {"foo:identifier /* c */:comment (:punctuation x:identifier ):punctuation"}},
        {"inserted semicolons are not neighbours",
         "foo\n(x)\nfunc\nbar",
         {"foo:function", "(:punctuation x:identifier ):punctuation", "func:keyword",
          "bar:function"}},
        {"generics and operators",
         "func F[T ~int](a ...T) <-chan T",
         {"func:keyword F:function [:punctuation T:identifier ~:operator int:type ]:punctuation "
          "(:punctuation a:identifier ...:operator T:identifier ):punctuation <-:operator "
          "chan:keyword T:identifier"}},
        {"illegal characters are one-rune identifier spans",
         "a @\xff\"x\"",
         {"a:identifier @:identifier \xef\xbf\xbd:identifier \"x\":string"}},
        {"empty file", "", {""}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(render(c.src, highlight(c.src)), c.want) << c.name;
    }
}

TEST(Highlight, ColumnsCountRunesAndLeaveCarriageReturnsOut) {
    // "é" is one column; the byte order mark is skipped but still a column; no span reaches the
    // carriage return of a CRLF line end, not even a comment or a string left open there.
    std::string src = "\xef\xbb\xbfx := \"\xc3\xa9\" // c\r\n`a\r\nb` \"open\r\n/* z\r\n*/";
    EXPECT_EQ(highlight(src), (LineSpans{{{1, 2, syntax::ClassIdentifier},
                                          {3, 5, syntax::ClassOperator},
                                          {6, 9, syntax::ClassString},
                                          {10, 14, syntax::ClassComment}},
                                         {{0, 2, syntax::ClassString}},
                                         {{0, 2, syntax::ClassString}, {3, 8, syntax::ClassString}},
                                         {{0, 4, syntax::ClassComment}},
                                         {{0, 2, syntax::ClassComment}}}));
}

TEST(Highlight, HostileInputEndsInLinearTimeWithSpansInsideTheirLines) {
    // Megabyte lines of whatever a file may hold. Quadratic work anywhere would take minutes
    // here, not a fraction of a second.
    Register();
    auto repeat = [](std::string_view piece, size_t bytes) {
        std::string s;
        while (s.size() < bytes) {
            s += piece;
        }
        return s;
    };
    constexpr size_t mb = 1 << 20;
    const std::string inputs[] = {
        repeat("a ", mb),         repeat("x", mb),         repeat("\xff", mb),
        repeat("\"", mb),         repeat("'", mb),         repeat("\"\\", mb),
        "x /*" + repeat("*", mb), "`" + repeat("a", mb),   repeat(std::string(1, '\0'), mb),
        repeat("\xc3\xa9 ", mb),  repeat("x /**/ ", mb),   repeat("(", mb),
        repeat("x\n", mb / 2),    repeat("\r\n`", mb / 2), "x" + repeat("\n", mb) + "(",
        repeat("0x1p-2i.", mb),
    };
    for (const std::string& text : inputs) {
        LineSpans spans = highlight(text);
        syntax::LineIndex index(text);
        ASSERT_EQ(static_cast<int>(spans.size()), index.Count());
        for (size_t i = 0; i < spans.size(); ++i) {
            for (const syntax::Span& s : spans[i]) {
                ASSERT_TRUE(s.Start < s.End && s.End <= index.RuneLen(static_cast<int>(i)));
            }
        }
        syntax::TextLines lines(text, 1);
        syntax::Cache cache(syntax::Language("go"));
        cache.Update(lines);
        int last = cache.LineCount() - 1;
        ASSERT_EQ(cache.Line(last), spans.back());
        ASSERT_EQ(cache.Line(0), spans.front());
    }
}

TEST(Highlight, CacheSeesAnEditChangeTheColourOfLinesAbove) {
    Register();
    syntax::testhelp::EditableLines src("foo\n\n\n(x)\n");
    syntax::Cache cache(syntax::Language("go"));
    cache.Update(src);
    EXPECT_EQ(cache.Line(0), (std::vector<syntax::Span>{{0, 3, syntax::ClassFunction}}));
    src.Replace(3, 0, 3, 1, "");  // the bracket goes: foo is a plain name again
    cache.Update(src);
    EXPECT_EQ(cache.Line(0), (std::vector<syntax::Span>{{0, 3, syntax::ClassIdentifier}}));
}

// What a line hands the next one is often read off its bytes rather than its tokens; where a
// keyword at a line's end colours the name below it, both ways must agree.
TEST(Highlight, CachedLineStatesCarryTheLastTokenAsAFullScanDoes) {
    Register();
    for (std::string_view text : {
             "type\n\tT int\n",        // keyword last: the name below is a type
             "type\n\n  \t\nT int\n",  // blank lines pass it on
             "x // type\nT\n",         // in a comment it is nothing
             "s := \"type\"\nT\n",     // nor in a string
             "mytype\nT\n",            // nor as the end of a name
             "x := `a\nfunc`\nF\n",    // nor at the end of a raw string
             "/* a\n*/ func\nF\n",     // after a comment closes it counts
             "func\r\nF\r\n",          // a CR before the line feed is a blank
             "struct\x0c\nT\n",        // a form feed is not
             "var x = 1 /* interface\nT */ interface\nT\n",
         }) {
        SCOPED_TRACE(text);
        std::string padded = "package p\n" + std::string(text);
        LineSpans want = highlight(padded);
        syntax::TextLines lines(padded, 1);
        syntax::Cache cache(syntax::Language("go"));
        cache.Update(lines);
        // The last line first, so that every line above is only run through for its state.
        for (int i = cache.LineCount() - 1; i >= 0; --i) {
            ASSERT_EQ(cache.Line(i), want[static_cast<size_t>(i)]) << "line " << i;
        }
    }
}

TEST(Highlight, IncrementalResultsEqualAFullScanAfterRandomEdits) {
    Register();
    std::string goSeed =
        "package main\n\nimport \"fmt\"\n\n// Point is a point.\ntype Point struct {\n\tX, Y "
        "int\n}\n\n"
        "func (p *Point) String() string {\n\treturn fmt.Sprintf(`(%d,\n%d)`, p.X, p.Y) /* two\n"
        "lines */\n}\n\nfunc main() {\n\tr := '\\''\n\ts := \"a\\\"b\"\n\tfmt.Println(r, s, "
        "0x1p-2i)\n}\n";
    for (const syntax::Language& lang : syntax::Registered()) {
        for (uint32_t seed : {11u, 12u, 13u}) {
            syntax::testhelp::CheckIncrementalMatchesFull(lang, goSeed, 1500, seed);
        }
    }
}

TEST(Highlight, StretchesOfLongLinesEqualAFullScanAfterRandomEdits) {
    Register();
    std::string text = "package main\n\nvar table = []any{";
    while (text.size() < 40000) {
        text += "f(1), \"s/*\", 'c', `raw`, 0x1p-2, a.b (c), func() {}, type_, struct{}{}, ";
    }
    text += "}\n\nfunc main() {\n\tx := `open\n}\n";
    for (uint32_t seed : {21u, 22u, 23u}) {
        syntax::testhelp::CheckLongLinesMatchFull(syntax::Language("go"), text, 400, seed);
    }
}

// A reader of a large file sees through whole stretches of lines at once where it can; the state
// it finds after them must be the one scanning them line by line gives.
TEST(Highlight, SeeingThroughLinesAgreesWithScanningThemOneByOne) {
    std::vector<std::string> pieces = {
        "type T struct {",
        "\tX int",
        "}",
        "",
        "   ",
        "\t",
        "var f = func",
        "(a int) {}",
        "type",
        "U int",
        "x := g(\"`\") // c",
        "s := `raw",
        "end`",
        "/* open",
        "close */ y",
        "a /* b */ c",
        "func",
        "interface",
        "// type",
        "\"str",
        "r := '`'",
        "x\r",
        "\f",
    };
    std::mt19937 rng(51);
    auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
    std::vector<std::string> lines = {"package main"};
    for (int i = 0; i < 400; ++i) {
        lines.push_back(pieces[pick(pieces.size())]);
    }
    std::string text;
    for (const std::string& l : lines) {
        text += l + "\n";
    }
    syntax::TextLines source(text, 1);
    std::unique_ptr<syntax::LineMachine> m = NewLineMachine();
    std::vector<syntax::LineMachine::State> states = {m->Initial()};
    for (int i = 0; i + 1 < source.LineCount(); ++i) {
        states.push_back(m->Scan(source, i, states.back(), nullptr));
    }
    int seen = 0;
    for (int round = 0; round < 3000; ++round) {
        int first = 1 + static_cast<int>(pick(lines.size() - 1));
        int n = 1 + static_cast<int>(pick(std::min<size_t>(30, lines.size() - first)));
        std::string stretch;
        for (int i = first; i < first + n; ++i) {
            stretch += lines[static_cast<size_t>(i)] + "\n";
        }
        // The true state, or another one the line could begin in after an edit above.
        syntax::LineMachine::State in =
            pick(2) == 0 ? states[static_cast<size_t>(first)] : states[pick(states.size())];
        syntax::LineMachine::State want = in;
        for (int i = first; i < first + n; ++i) {
            want = m->Scan(source, i, want, nullptr);
        }
        syntax::LineMachine::State got = 0;
        if (m->SkipLines(stretch, in, &got)) {
            ++seen;
            ASSERT_EQ(got, want) << "lines " << first << " to " << first + n - 1;
        }
    }
    EXPECT_GT(seen, 100);  // the stretches seen through are not only the trivial ones
}

TEST(Highlight, FarJumpsInALargeFileEqualAFullScan) {
    Register();
    // Each block leaves a raw string or a comment open over a line end, so a wrong starting
    // state far down shows.
    std::string block =
        "type T struct {\n\tX int\n}\n\nfunc (t T) M() string {\n\treturn `a\nb` /* c\n"
        "d */ + f(\"e\")\n}\n\n";
    std::string text = "package main\n\n";
    while (syntax::CountLines(text) < 30000) {
        text += block;
    }
    // Long runs of lines that open nothing, which a reader sees through a stretch at a time,
    // with names and keywords before line ends and blank lines around the stretches' ends; now
    // and then a raw string or comment stays open over a line end.
    std::string quiet =
        "type T struct {\n\tX int\n}\n\nvar f = func\n(a int) {}\n\ntype\nU int\n\n"
        "func (t T) M() string {\n\treturn g(\"e\") // c\n}\n   \n\t\n";
    std::string quietText = "package main\n\n";
    for (int n = 0; syntax::CountLines(quietText) < 30000; ++n) {
        quietText += n % 97 == 96 ? block : quiet;
    }
    syntax::Language go("go");
    for (uint32_t seed : {41u, 42u, 43u}) {
        SCOPED_TRACE(seed);
        if (seed == 43u) {
            text = quietText;
        }
        std::mt19937 rng(seed);
        auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
        syntax::testhelp::EditableLines src(text);
        src.ShareText();
        syntax::Cache cache(go);
        cache.Update(src);
        const auto& pieces = syntax::testhelp::EditFragments();
        for (int step = 0; step < 40; ++step) {
            // Now and then an edit, near the top (typed before a jump) or anywhere.
            if (step > 0 && pick(2) == 0) {
                int line = step % 3 == 0
                               ? static_cast<int>(pick(static_cast<size_t>(src.LineCount())))
                               : static_cast<int>(pick(20));
                size_t col = pick(src.Line(line).size() + 1);
                src.Insert(line, col, pieces[pick(pieces.size())]);
            }
            LineSpans want = highlight(src.Text());
            int top = step == 0 ? 0 : static_cast<int>(pick(static_cast<size_t>(src.LineCount())));
            for (int i = top; i < std::min(top + 40, src.LineCount()); ++i) {
                ASSERT_EQ(cache.Line(i), want[static_cast<size_t>(i)])
                    << "step " << step << " line " << i;
            }
        }
    }
}

TEST(Highlight, CacheAgreesWithWholeTextOnRealSources) {
    namespace fs = std::filesystem;
    Register();
    std::vector<fs::path> files;
    for (const char* dir : {"/usr/lib/go/src/go/scanner", "/usr/lib/go-1.19/src/go/scanner",
                            "/usr/lib/go-1.19/src/go/types/testdata/fixedbugs"}) {
        std::error_code ec;
        for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator();
             it.increment(ec)) {
            if (it->path().extension() == ".go") {
                files.push_back(it->path());
            }
        }
    }
    if (files.empty()) {
        GTEST_SKIP() << "no Go sources";
    }
    for (const fs::path& f : files) {
        std::ifstream in(f, std::ios::binary);
        std::ostringstream ss;
        ss << in.rdbuf();
        std::string text = ss.str();
        LineSpans want = highlight(text);
        syntax::TextLines lines(text, 1);
        syntax::Cache cache(syntax::Language("go"));
        cache.Update(lines);
        ASSERT_EQ(cache.LineCount(), static_cast<int>(want.size()));
        // Bottom up, so that settling the line states is left to the lookups themselves.
        for (int i = cache.LineCount() - 1; i >= 0; --i) {
            ASSERT_EQ(cache.Line(i), want[static_cast<size_t>(i)]) << f << " line " << i;
        }
    }
}

}  // namespace
}  // namespace tavrin::golang
