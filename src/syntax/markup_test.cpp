/*
 * Checks the HTML, XML and Markdown line scanners against expected spans, written as "[text]class"
 * for each line, and checks the carry each scanner hands from one line to the next. Single-line
 * cases are looked up by language name. In multi-line texts, input lines and expected lines are
 * both separated by LF, and an empty expected line means that line gets no span. The entity cases
 * probe the 32-rune window both entity scanners share.
 */
#include "syntax/markup.hpp"

#include <gtest/gtest.h>

#include <string>

#include "syntax/scanner_cases.hpp"
#include "syntax/test_support.hpp"

namespace tavrin::syntax {
namespace {

using testhelp::CarriesAfterEachLine;
using testhelp::ExpectSpans;

TEST(HTML, ColoursTagsAttributesDeclarationsAndEntities) {
    std::string entity31 = "&" + std::string(31, 'a') + ";";  // ";" 32 after "&": the limit
    // With ";" 33 runes after "&", the scan passes the limit and steps over "&" alone, so the run
    // of letters gets no span and the expectation is empty.
    std::string entity32 = "&" + std::string(32, 'a') + ";";
    std::string want31 = "[" + entity31 + "]constant";
    ExpectSpans(
        Language("html"),
        {
            {"<!DOCTYPE html>", "[<!DOCTYPE html>]keyword"},
            {R"(<a href="x" class='y' data-id=3 @click.prevent=go>link</a>)",
             R"([<a]tag [href]attribute [=]operator ["x"]string [class]attribute [=]operator )"
             R"(['y']string [data-id]attribute [=]operator [3]attribute )"
             R"([@click.prevent]attribute [=]operator [go]attribute [>]tag [</a]tag [>]tag)"},
            {"<br/> <x:y-z />", "[<br]tag [/>]tag [<x:y-z]tag [/>]tag"},
            {"<p title=\"unclosed", "[<p]tag [title]attribute [=]operator [\"unclosed]string"},
            {"a &amp; b & c &#x41;&nbsp", "[&amp;]constant [&#x41;]constant"},
            {entity31, want31},
            {entity32, ""},
            {"<!-- a --> <b>x</b>", "[<!-- a -->]comment [<b]tag [>]tag [</b]tag [>]tag"},
            {"<!-->still open", "[<!-->still open]comment"},  // "-->" may not overlap "<!--"
            {"<!DOCTYPE open", "[<!DOCTYPE open]keyword"},
        });
}

TEST(HTML, OnlyCommentsReachTheNextLine) {
    // The tag opened on line four ends with that line, so line five ("  class=\"a\">text") starts
    // outside any tag and gets no span; only the comment reaches across lines, from one to three.
    std::string_view text = "x <!-- one\ntwo\nthree --> <p>\n<div\n  class=\"a\">text";
    ExpectSpans(Language("html"), {{text,
                                    "[<!-- one]comment\n"
                                    "[two]comment\n"
                                    "[three -->]comment [<p]tag [>]tag\n"
                                    "[<div]tag\n"
                                    ""}});
    // One carry per line: the comment is still open after lines one and two, and the "-->" on line
    // three returns to ground for the rest.
    EXPECT_EQ(
        CarriesAfterEachLine<HtmlCarry>(text, scanHTMLLine),
        (std::vector<HtmlCarry>{htmlInComment, htmlInComment, htmlGround, htmlGround, htmlGround}));
}

TEST(XML, ColoursDeclarationsTagsAttributesAndEntities) {
    std::string entity = "&" + std::string(31, 'a') + ";";
    std::string tooLong = "&" + std::string(32, 'a') + ";";
    // In "<?pi a=1 >" the ">" is not "?>", so attribute scanning stops before it and it gets no
    // span, while "1" is taken as an attribute name. In the entity row, "& " and "&a b;" stop at a
    // blank, "&a&b;" stops at the second "&", which then forms "&b;", and "&a<b>" stops at "<",
    // leaving the tag to be coloured.
    ExpectSpans(
        Language("xml"),
        {
            {R"(<?xml version="1.0" encoding='UTF-8'?>)",
             R"([<?xml]keyword [version]attribute [=]operator ["1.0"]string )"
             R"([encoding]attribute [=]operator ['UTF-8']string [?>]keyword)"},
            {"<?pi a=1 >", "[<?pi]keyword [a]attribute [=]operator [1]attribute"},
            {R"(<ns:item a.b="1"/></ns:item>)",
             R"([<ns:item]tag [a.b]attribute [=]operator ["1"]string [/>]tag [</ns:item]tag [>]tag)"},
            {R"(<!DOCTYPE note SYSTEM "n.dtd"> <x>)",
             R"([<!DOCTYPE note SYSTEM "n.dtd">]keyword [<x]tag [>]tag)"},
            {"<![CDATA[ a < b ]]>&gt;", "[<![CDATA[ a < b ]]>]string [&gt;]constant"},
            {"&lt; & &a b; &a&b; &a<b>", "[&lt;]constant [&b;]constant [<b]tag [>]tag"},
            {entity, "[" + entity + "]constant"},
            {tooLong, ""},
        });
}

TEST(XML, CommentsAndCDATAReachTheNextLine) {
    // The CDATA section opened on line one keeps "<two>" as string on line two. Line three closes
    // it with "]]>" and then opens a comment, which "-->" closes on line four before the entity.
    std::string_view text = "<a><![CDATA[one\n<two>\n]]> <b/> <!-- c\n-- d -->&amp;";
    ExpectSpans(Language("xml"), {{text,
                                   "[<a]tag [>]tag [<![CDATA[one]string\n"
                                   "[<two>]string\n"
                                   "[]]>]string [<b]tag [/>]tag [<!-- c]comment\n"
                                   "[-- d -->]comment [&amp;]constant"}});
    EXPECT_EQ(CarriesAfterEachLine<XmlCarry>(text, scanXMLLine),
              (std::vector<XmlCarry>{xmlInCDATA, xmlInCDATA, xmlInComment, xmlGround}));
    EXPECT_EQ(closer(xmlInCDATA), "]]>");
    EXPECT_EQ(closer(xmlInComment), "-->");
}

// Emphasis pairs a run with the next run of the same character and length. In "*a **b" the single
// "*" has no partner, and in "__x__ _y" the lone "_" has none. A link needs "]" directly followed
// by "(" and then a later ")", and none of the tries in "[text] (x) [a]b(c) [open](" has all
// three. An unclosed backtick is skipped alone, so the "*x*" after it is still emphasis.
TEST(Markdown, ColoursBlocksAndInlineText) {
    // Headings and rules take the rest of the line, so the "*x*" in a heading is not emphasis.
    // "--" is too short for a rule and lacks the blank a list marker needs. "4.x" has no blank
    // after ".", so it is no list number.
    ExpectSpans(Language("markdown"), {
                                          {"# Title *x*", "[# Title *x*]heading"},
                                          {"  ##word", "[##word]heading"},
                                          {"- - -", "[- - -]punctuation"},
                                          {"  ***", "[***]punctuation"},
                                          {"--", ""},
                                          {"> quote `code`", "[>]punctuation [`code`]string"},
                                          {"- item *em*", "[-]punctuation [*em*]emphasis"},
                                          {"+ a", "[+]punctuation"},
                                          {"12. step", "[12.]punctuation"},
                                          {"3) step", "[3)]punctuation"},
                                          {"4.x -y", ""},
                                          // A run of another length does not close emphasis.
                                          {"**bold *and* more**", "[**bold *and* more**]emphasis"},
                                          {"*a **b", ""},
                                          {"__x__ _y", "[__x__]emphasis"},
                                          {"see [docs](http://x) and ![img](a.png)",
                                           "[[docs](http://x)]link [![img](a.png)]link"},
                                          {"[text] (x) [a]b(c) [open](", ""},
                                          {"`unclosed and *x*", "[*x*]emphasis"},
                                          {"`a` `b`", "[`a`]string [`b`]string"},
                                      });
}

TEST(Markdown, FencesCloseOnlyWithTheirOwnCharacter) {
    // Inside the backtick block, "~~~" is plain content, and "  ```` " closes the block because
    // four backticks with only blanks around them count. Likewise "```" is content inside the
    // "~~~~" block, which the final "~~~" closes.
    std::string_view text = "```go\nx *y*\n~~~\n  ```` \nafter *z*\n~~~~\n```\n~~~";
    ExpectSpans(Language("markdown"), {{text,
                                        "[```go]string\n"
                                        "[x *y*]string\n"
                                        "[~~~]string\n"
                                        "[  ```` ]string\n"
                                        "[*z*]emphasis\n"
                                        "[~~~~]string\n"
                                        "[```]string\n"
                                        "[~~~]string"}});
    // Each carry is the fence character while a block is open, and empty before one opens or once
    // it has closed.
    EXPECT_EQ(CarriesAfterEachLine<std::string>(text, scanMarkdownLine),
              (std::vector<std::string>{"`", "`", "`", "", "", "~", "~", ""}));
    // "``" is too short to open a block; "```x```" opens one all the same.
    EXPECT_EQ(CarriesAfterEachLine<std::string>("``\n```x```\n```\n", scanMarkdownLine),
              (std::vector<std::string>{"", "`", "", ""}));
}

}  // namespace
}  // namespace tavrin::syntax
