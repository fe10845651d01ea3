/*
 * Checks the three data-file scanners by language name, comparing each line's spans, written as
 * "[text]class" with uncoloured runes left out. For TOML strings and YAML block scalars it also
 * checks the carry left after every line. The cases lean on edge input: unclosed strings and
 * variables, document markers, continued Dockerfile lines, keywords in mixed case, and block
 * scalars whose bodies are blank, too shallow or missing.
 */
#include "syntax/data_files.hpp"

#include <gtest/gtest.h>

#include "syntax/scanner_cases.hpp"
#include "syntax/test_support.hpp"

namespace tavrin::syntax {

// Lets gtest print a YamlCarry in failure messages as {inBlock,keyIndent,seenBody}, for example
// {1,3,1}.
inline void PrintTo(const YamlCarry& c, std::ostream* os) {
    *os << "{" << c.inBlock << "," << c.keyIndent << "," << c.seenBody << "}";
}

namespace {

using testhelp::CarriesAfterEachLine;
using testhelp::ExpectSpans;

TEST(TOML, ColoursKeysValuesTablesAndComments) {
    // Each pair is one line and its expected spans. Worth noting: in " [[bin.targets]]" only "bin"
    // is a type, 'c\' ends at its second quote, "-x" and "off" stay identifiers because only true
    // and false are TOML constants, and an unclosed basic string runs to the line's end.
    ExpectSpans(
        Language("toml"),
        {
            {R"(name = "x")", R"([name]identifier [=]operator ["x"]string)"},
            {"enabled = true", "[enabled]identifier [=]operator [true]constant"},
            {"port = 8080 # web", "[port]identifier [=]operator [8080]number [# web]comment"},
            {"[tool]", "[[]punctuation [tool]type []]punctuation"},
            {" [[bin.targets]]",
             "[[]punctuation [[]punctuation [bin]type [.]punctuation [targets]identifier "
             "[]]punctuation []]punctuation"},
            {"a.b = 'c\\' d",
             "[a]identifier [.]punctuation [b]identifier [=]operator ['c\\']string "
             "[d]identifier"},
            {R"(x = "a\"b" )", R"([x]identifier [=]operator ["a\"b"]string)"},
            {"when = 1979-05-27T07:32:00Z",
             "[when]identifier [=]operator [1979-05-27T07:32:00Z]number"},
            {"v = [+1_000, -2, inf, nan, -x, off]",
             "[v]identifier [=]operator [[]punctuation [+1_000]number [,]punctuation [-2]number "
             "[,]punctuation [inf]number [,]punctuation [nan]number [,]punctuation [-x]identifier "
             "[,]punctuation [off]identifier []]punctuation"},
            {"t = { k = \"unclosed",
             "[t]identifier [=]operator [{]punctuation [k]identifier "
             "[=]operator [\"unclosed]string"},
            {"s = '''one''' # c", "[s]identifier [=]operator ['''one''']string [# c]comment"},
            {"e = \"\" # c", "[e]identifier [=]operator [\"\"]string [# c]comment"},
        });
}

TEST(TOML, MultiLineStringsReachLaterLines) {
    std::string_view text =
        "s = \"\"\"\none\n\"two\"\n  end\"\"\" # c\nn = 1\nl = '''\n\"\"\"\n'''";
    ExpectSpans(Language("toml"), {{text,
                                    "[s]identifier [=]operator [\"\"\"]string\n"
                                    "[one]string\n"
                                    "[\"two\"]string\n"
                                    "[  end\"\"\"]string [# c]comment\n"
                                    "[n]identifier [=]operator [1]number\n"
                                    "[l]identifier [=]operator [''']string\n"
                                    "[\"\"\"]string\n"
                                    "[''']string"}});
    EXPECT_EQ(
        CarriesAfterEachLine<Multiline>(text, scanTOMLLine),
        (std::vector<Multiline>{basicMultiline, basicMultiline, basicMultiline, noMultiline,
                                noMultiline, literalMultiline, literalMultiline, noMultiline}));
    EXPECT_EQ(delimiter(basicMultiline), "\"\"\"");
    EXPECT_EQ(delimiter(literalMultiline), "'''");
}

TEST(YAML, ColoursKeysValuesAndMarkers) {
    // "url:" shows that colons inside a word keep the address whole, the two "#" cases show that a
    // comment needs a blank before it, and "'k' : v" shows that a quoted key needs its colon right
    // after the quote.
    ExpectSpans(
        Language("yaml"),
        {
            {"key: value", "[key]identifier [:]punctuation [value]identifier"},
            {"- name: \"x\" # c",
             "[-]punctuation [name]identifier [:]punctuation [\"x\"]string [# c]comment"},
            {"- - a", "[-]punctuation [-]punctuation [a]identifier"},
            {"url: http://example.com:80/x",
             "[url]identifier [:]punctuation [http://example.com:80/x]identifier"},
            {"flags: [Yes, off, NULL, ~, maybe]",
             "[flags]identifier [:]punctuation [[]punctuation [Yes]constant [,]punctuation "
             "[off]constant [,]punctuation [NULL]constant [,]punctuation [~]constant "
             "[,]punctuation [maybe]identifier []]punctuation"},
            {"n: 0x10 -1.5e+3 12:30",
             "[n]identifier [:]punctuation [0x10]number [-1.5e+3]number "
             "[12:30]number"},
            {"base: &base", "[base]identifier [:]punctuation [&]builtin [base]builtin"},
            {"<<: *base", "[<<]identifier [:]punctuation [*]builtin [base]builtin"},
            {"t: !!str 5", "[t]identifier [:]punctuation [!!str]type [5]number"},
            {"\"quoted key\": {a: b}",
             "[\"quoted key\"]identifier [:]punctuation [{]punctuation [a]identifier "
             "[:]punctuation [b]identifier [}]punctuation"},
            {"'k' : v", "['k']string [:]punctuation [v]identifier"},  // quoted keys end at ":"
            {"k: a#b", "[k]identifier [:]punctuation [a]identifier [b]identifier"},
            {"a#b: c", "[a]identifier [b]identifier [:]punctuation [c]identifier"},
            {"--- # doc", "[--- # doc]punctuation"},
            {"...", "[...]punctuation"},
            {"  # note", "[# note]comment"},
            {"k: 'unclosed", "[k]identifier [:]punctuation ['unclosed]string"},
        });
}

TEST(YAML, BlockScalarsEndAtTheirIndentation) {
    // One multi-line text, its expected spans line by line, and the carry expected after each of
    // its lines.
    struct Case {
        std::string_view text;
        std::string_view want;
        std::vector<YamlCarry> carries;
    };
    // First case traced: "run: |" leaves keyIndent 0; "  echo a" at indent 2 sets keyIndent 1 and
    // seenBody; "next: 1" at indent 0 is not deeper than 1, so it ends the block. The last case,
    // "a: |x", is no block scalar, so both carries are empty.
    const Case cases[] = {
        {"run: |\n  echo a\n  echo b\nnext: 1",
         "[run]identifier [:]punctuation [|]operator\n"
         "[  echo a]string\n"
         "[  echo b]string\n"
         "[next]identifier [:]punctuation [1]number",
         {{true, 0, false}, {true, 1, true}, {true, 1, true}, {}}},
        // The first body line fixes the indentation; blank lines never end the block.
        {"k: |\n    a\n     b\n\n  \n    c\n   d: 1",
         "[k]identifier [:]punctuation [|]operator\n"
         "[    a]string\n"
         "[     b]string\n"
         "\n"
         "\n"
         "[    c]string\n"
         "[d]identifier [:]punctuation [1]number",
         {{true, 0, false},
          {true, 3, true},
          {true, 3, true},
          {true, 3, true},
          {true, 3, true},
          {true, 3, true},
          {}}},
        // A body no deeper than its key is no body.
        {"  - s: >-2 # folded\n  t: 2",
         "[-]punctuation [s]identifier [:]punctuation [>-2 # folded]operator\n"
         "[t]identifier [:]punctuation [2]number",
         {{true, 2, false}, {}}},
        {"a: |x\nb", "[a]identifier [:]punctuation [x]identifier\n[b]identifier", {{}, {}}},
    };
    // Every case is checked for spans and for carries, and the text is streamed into the carry
    // check so a failure names its case.
    for (const Case& c : cases) {
        ExpectSpans(Language("yaml"), {{c.text, c.want}});
        EXPECT_EQ(CarriesAfterEachLine<YamlCarry>(c.text, scanYAMLLine), c.carries) << c.text;
    }
}

TEST(Dockerfile, ColoursInstructionsAndArguments) {
    // Lowercase "from ... as" still yields keywords, the continued RUN line is checked as two
    // lines with the second read as plain arguments, and "RUNNER" shows that a longer word is not
    // taken as an instruction.
    ExpectSpans(
        Language("dockerfile"),
        {
            {"FROM image:1.22 AS build",
             "[FROM]keyword [image:1.22]identifier [AS]keyword [build]identifier"},
            {"from image:1.22 as build",
             "[from]keyword [image:1.22]identifier [as]keyword [build]identifier"},
            // A continued line's words are plain arguments.
            {"RUN apt-get install \\\n    curl git",
             "[RUN]keyword [apt-get]identifier [install]identifier [\\]operator\n"
             "[curl]identifier [git]identifier"},
            {"COPY --from=build /src/app ./app",
             "[COPY]keyword [--from]attribute [=]punctuation [build]identifier "
             "[/src/app]identifier [./app]identifier"},
            {"ENV PATH=${PATH}:/x HOME=$HOME_1 $",
             "[ENV]keyword [PATH]identifier [=]punctuation [${PATH}]builtin [:]punctuation "
             "[/x]identifier [HOME]identifier [=]punctuation [$HOME_1]builtin [$]builtin"},
            {"  # comment", "[# comment]comment"},
            {"EXPOSE 8080/tcp 1.5", "[EXPOSE]keyword [8080]number [/tcp]identifier [1.5]number"},
            {R"(CMD ["go", "run"] # x)",
             R"([CMD]keyword [[]punctuation ["go"]string [,]punctuation ["run"]string )"
             R"([]]punctuation [# x]comment)"},
            {"HEALTHCHECK NONE", "[HEALTHCHECK]keyword [NONE]keyword"},
            {"RUNNER x", "[RUNNER]identifier [x]identifier"},
            {"RUN echo \"open ${X", "[RUN]keyword [echo]identifier [\"open ${X]string"},
            {"ARG V=${V", "[ARG]keyword [V]identifier [=]punctuation [${V]builtin"},
            {"RUN a \\ b", "[RUN]keyword [a]identifier [b]identifier"},
        });
}

}  // namespace
}  // namespace tavrin::syntax
