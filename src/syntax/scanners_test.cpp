// Properties every line-scanner language must keep, whatever the text: spans inside their
// line, one span list per line, no blow-up on long hostile lines, and an incremental cache that
// agrees with a full scan after edits of realistic files.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "syntax/line_scanner.hpp"
#include "syntax/registry.hpp"
#include "syntax/test_support.hpp"

namespace tavrin::syntax {
namespace {

struct Sample {
    std::string_view language;
    std::string_view text;
};

// A small file of each language that opens and closes its multi-line constructs.
const Sample samples[] = {
    {"html",
     "<!DOCTYPE html>\n<html lang=\"en\">\n<!-- a\ncomment -->\n<p class='x'>a &amp; b</p>\n"
     "<img src=\"a.png\"\n  alt=\"x\"/>\n"},
    {"xml",
     "<?xml version=\"1.0\"?>\n<root a=\"1\">\n<![CDATA[ x\n< y ]]>\n<!-- c\n-->&lt;\n"
     "</root>\n"},
    {"markdown",
     "# Title\n\nSome *em* and `code` and [a](b).\n\n```go\nfunc x() {}\n```\n- item\n"
     "> quote\n~~~\n~~~\n"},
    {"toml",
     "[tool]\nname = \"x\" # c\ns = \"\"\"\nmulti\n\"\"\"\nl = '''\nlit\n'''\n[[bin]]\n"
     "n = 1979-05-27\n"},
    {"yaml",
     "a: 1\nrun: |\n  echo a\n    echo b\n\n  echo c\nlist:\n  - k: >-\n      folded\n"
     "  - &x y\n--- # doc\nz: *x\n"},
    {"dockerfile",
     "FROM golang:1.22 AS build\nRUN go build \\\n    -o /app .\nCOPY --from=build /app /\n"
     "ENV A=${B} # c\n"},
    {"bash",
     "#!/bin/bash\nset -e\nFOO=bar ls -la | grep \"$HOME/${x}\" # c\nif true; then echo 'a'; fi\n"},
    {"javascript",
     "const a = `t\n${x}` + 1;\n/* c\n */ console.log(a, 0x1F); // d\nlet s = 'q';\n"},
};

TEST(Scanners, EveryBuiltinLanguageIsRegisteredWithItsFiles) {
    struct Case {
        std::string_view path, firstLine, want;
    };
    const Case cases[] = {
        {"index.HTM", "", "html"},
        {"a.svg", "", "xml"},
        {"p.pom", "", "xml"},
        {"README.markdown", "", "markdown"},
        {"go.toml", "", "toml"},
        {"ci.yml", "", "yaml"},
        {"Containerfile", "", "dockerfile"},
        {"x.dockerfile", "", "dockerfile"},
        {"run", "#!/bin/ksh", "bash"},
        {"a.zsh", "", "bash"},
        {"m.cjs", "", "javascript"},
        {"x.jsx", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LanguageOf(c.path, c.firstLine), Language(std::string(c.want))) << c.path;
    }
    for (const Sample& s : samples) {
        const Definition* def = Find(Language(std::string(s.language)));
        ASSERT_NE(def, nullptr) << s.language;
        EXPECT_TRUE(def->Highlight && def->NewLineMachine) << s.language;
    }
}

// Lines that make a careless scanner search the rest of the line again and again, or walk off
// its end: unclosed openers repeated all along a long line, bad UTF-8 and NUL bytes.
TEST(Scanners, HostileLinesStayInsideTheLineAndTakeLinearTime) {
    const std::string_view units[] = {
        "[",
        "![x]",
        "* ** *** _ __ ",
        "`",
        "<",
        "<!",
        "&a",
        "<a b='",
        "\"$",
        "${",
        "$(",
        "'",
        "/*",
        "`\\",
        "- ",
        "a: ",
        "\"\"\"",
        "#",
        "\xff\xfe",
        std::string_view("\0<\0&\0", 6),
    };
    // A quadratic scan of an eighth of a megabyte already takes minutes; the mixed line is the
    // whole megabyte.
    constexpr size_t unitBytes = 1 << 17;
    constexpr size_t lineBytes = 1 << 20;
    std::vector<std::string> texts;
    for (std::string_view unit : units) {
        std::string line;
        while (line.size() < unitBytes) {
            line += unit;
        }
        texts.push_back(std::move(line));
    }
    std::string mixed;
    const auto& pieces = testhelp::EditFragments();
    for (size_t i = 0; mixed.size() < lineBytes; i = (i * 7 + 3) % pieces.size()) {
        if (pieces[i].find('\n') == std::string::npos) {
            mixed += pieces[i];
        }
    }
    texts.push_back(std::move(mixed));

    for (const std::string& text : texts) {
        std::vector<int> lineLens;
        for (const std::u32string& line : splitLines(text)) {
            lineLens.push_back(static_cast<int>(line.size()));
        }
        for (const Sample& s : samples) {
            LineSpans spans = Highlight(Language(std::string(s.language)), text);
            ASSERT_EQ(spans.size(), lineLens.size()) << s.language;
            for (size_t i = 0; i < lineLens.size(); ++i) {
                for (const Span& sp : spans[i]) {
                    ASSERT_TRUE(sp.Start >= 0 && sp.Start < sp.End && sp.End <= lineLens[i])
                        << s.language << " line " << i << ": " << sp.Start << "-" << sp.End;
                }
            }
        }
    }
}

TEST(Scanners, IncrementalResultsEqualAFullScanAfterRandomEditsOfRealFiles) {
    for (const Sample& s : samples) {
        for (uint32_t seed : {11u, 12u}) {
            testhelp::CheckIncrementalMatchesFull(Language(std::string(s.language)), s.text, 600,
                                                  seed);
        }
    }
}

TEST(Scanners, StretchesOfLongJavaScriptLinesEqualAFullScanAfterRandomEdits) {
    std::string text = "// minified\nvar a=1;";
    while (text.size() < 40000) {
        text += "function f(a,b){var x=\"s/*\",y='q';return a+b*2}g  (x);/*c*/o={k:`t${x}`};";
    }
    text += "\nvar last = `open\n`;\n";
    for (uint32_t seed : {31u, 32u, 33u}) {
        testhelp::CheckLongLinesMatchFull(Language("javascript"), text, 400, seed);
    }

    // Longer than the window a long stretch is scanned in, with a token (a template of 70000
    // runes) that runs over a window's end.
    std::string wide = "var a=1;";
    while (wide.size() < 100000) {
        wide += "function f(a,b){var x=\"s/*\",y='q';return a+b*2}g  (x);/*c*/o={k:`t${x}`};";
    }
    wide += "t=`" + std::string(70000, 'a') + "`;";
    while (wide.size() < 250000) {
        wide += "if(x){y=[1,2.5e3,'s'];}else{z=/r/g;} ";
    }
    wide += "\nvar last = 1;\n";
    testhelp::CheckLongLinesMatchFull(Language("javascript"), wide, 60, 34);
}

}  // namespace
}  // namespace tavrin::syntax
