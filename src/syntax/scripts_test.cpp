/*
 * Checks the shell and JavaScript line scanners against expected spans, each written as the
 * covered text in brackets followed by its class name. Shell lines are checked one at a time, so
 * an unclosed quote or `$(` simply runs to the line's end. The last test feeds one multi-line
 * JavaScript text and also checks the carry after each line, since JavaScript can leave a block
 * comment or template literal open.
 */
#include "syntax/scripts.hpp"

#include <gtest/gtest.h>

#include "syntax/scanner_cases.hpp"
#include "syntax/test_support.hpp"

namespace tavrin::syntax {
namespace {

using testhelp::CarriesAfterEachLine;
using testhelp::ExpectSpans;

// A command's first word is a function unless it is a builtin such as `echo` or `local`, and
// digits around a redirection are numbers. `$(`, `${` and `$'...'` forms are shown nesting and
// staying unclosed.
TEST(Bash, ColoursCommandsWordsStringsAndExpansions) {
    ExpectSpans(
        Language("bash"),
        {
            {"ls -la | grep x",
             "[ls]function [-la]identifier [|]operator [grep]identifier [x]identifier"},
            {"FOO=bar cmd", "[FOO]identifier [=]operator [bar]identifier [cmd]identifier"},
            {"echo \"home: $HOME!\"", "[echo]builtin [\"home: ]string [$HOME]builtin [!\"]string"},
            {"if true; then", "[if]keyword [true]constant [;]punctuation [then]keyword"},
            {"echo 'a # $b' # c", "[echo]builtin ['a # $b']string [# c]comment"},
            {"echo a#b", "[echo]builtin [a]identifier [#b]comment"},
            {"out=$(ls $(pwd) | wc) ${a:-${b}} $? $1 $",
             "[out]identifier [=]operator [$(ls $(pwd) | wc)]builtin [${a:-${b}}]builtin "
             "[$?]builtin [$1]builtin [$]builtin"},
            {"x=$(echo ( ${y", "[x]identifier [=]operator [$(echo ( ${y]builtin"},
            {"cmd 2>&1 -- --all",
             "[cmd]function [2]number [>&]operator [1]number "
             "[--]identifier [--all]identifier"},
            {"  local -r name=\"$1\" arr=(a)",
             "[local]builtin [-r]identifier [name]identifier [=]operator [\"]string [$1]builtin "
             "[\"]string [arr]identifier [=]operator [(]punctuation [a]identifier "
             "[)]punctuation"},
            {"echo \"a\\\"b $(date \"+%F\")\"",
             "[echo]builtin [\"a\\\"b ]string [$(date \"+%F\")]builtin [\"]string"},
            {"echo \"open $x", "[echo]builtin [\"open ]string [$x]builtin"},
            {"echo 'open", "[echo]builtin ['open]string"},
            // A dollar sign before a closing quote is plain text, and $'...' is a string.
            {"echo \"cost: $\" $'a b'",
             "[echo]builtin [\"cost: $\"]string [$]builtin ['a b']string"},
        });
}

// `foo (a) / b / c` expects each slash to be an operator. `1e-3` expects `1e`, `-` and `3` as
// three spans. `$` and `_` may begin names. A quote or comment sign inside a string stays part of
// that string.
TEST(JavaScript, ColoursWordsNumbersStringsAndOperators) {
    ExpectSpans(
        Language("javascript"),
        {
            {"console.log(x);",
             "[console]builtin [.]punctuation [log]function [(]punctuation [x]identifier "
             "[)]punctuation [;]punctuation"},
            {"const f = foo (a) / b / c;",
             "[const]keyword [f]identifier [=]operator [foo]function [(]punctuation [a]identifier "
             "[)]punctuation [/]operator [b]identifier [/]operator [c]identifier "
             "[;]punctuation"},
            {"n = 0x1F + 1e-3 + 1_000n + 1.5;",
             "[n]identifier [=]operator [0x1F]number [+]operator [1e]number [-]operator [3]number "
             "[+]operator [1_000n]number [+]operator [1.5]number [;]punctuation"},
            {"$el._v = this ?? null",
             "[$el]identifier [.]punctuation [_v]identifier [=]operator "
             "[this]constant [??]operator [null]constant"},
            {R"(s = "a\"b" + 'c // d' // done)",
             R"([s]identifier [=]operator ["a\"b"]string [+]operator ['c // d']string )"
             R"([// done]comment)"},
            {"x = `t ${y}` + 'open",
             "[x]identifier [=]operator [`t ${y}`]string [+]operator ['open]string"},
            // An operator run stops where a comment begins.
            {"a=//c", "[a]identifier [=]operator [//c]comment"},
            {"a+/* c */b", "[a]identifier [+]operator [/* c */]comment [b]identifier"},
            {"if (a) { return typeof Symbol }",
             "[if]keyword [(]punctuation [a]identifier [)]punctuation [{]punctuation "
             "[return]keyword [typeof]keyword [Symbol]builtin [}]punctuation"},
        });
}

TEST(JavaScript, CommentsAndTemplatesReachLaterLines) {
    // The C++ `\\`` is a backslash and a backtick in the JavaScript, so the template stays open
    // through line two. The final backslash before the end of the text leaves a template open.
    std::string_view text =
        "const s = `one ${x}\ntwo \\` still\nend` + y; /* open\nstill\nshut */ z\n`a\\";
    ExpectSpans(Language("javascript"),
                {{text,
                  "[const]keyword [s]identifier [=]operator [`one ${x}]string\n"
                  "[two \\` still]string\n"
                  "[end`]string [+]operator [y]identifier [;]punctuation [/* open]comment\n"
                  "[still]comment\n"
                  "[shut */]comment [z]identifier\n"
                  "[`a\\]string"}});
    // There is one carry per line, six in all. Line three closes the template, then opens a
    // comment that stays open through line four. Line five shuts it, leaving ground, and line six
    // opens a new template.
    EXPECT_EQ(CarriesAfterEachLine<JavaScriptCarry>(text, scanJavaScriptLine),
              (std::vector<JavaScriptCarry>{javaScriptInTemplate, javaScriptInTemplate,
                                            javaScriptInBlockComment, javaScriptInBlockComment,
                                            javaScriptGround, javaScriptInTemplate}));
}

}  // namespace
}  // namespace tavrin::syntax
