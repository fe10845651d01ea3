#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "syntax/class.hpp"
#include "syntax/registry.hpp"

// Line scanners for markup: HTML, XML and Markdown. Each line is scanned on its own; only an
// open comment or CDATA section, or the fence of a Markdown code block, reaches the next line.
// Text between tags and plain prose get no span.
namespace tavrin::syntax {

// What an HTML line leaves open for the next one.
enum HtmlCarry : uint8_t {
    htmlGround = 0,
    htmlInComment = 1,
};

// What an XML line leaves open for the next one.
enum XmlCarry : uint8_t {
    xmlGround = 0,
    xmlInComment = 1,
    xmlInCDATA = 2,
};

// The text that ends the block `c` leaves open: "]]>" for CDATA, "-->" otherwise.
std::string_view closer(XmlCarry c);

// One line of HTML, beginning in `carry`: its spans and the carry for the next line.
std::pair<std::vector<Span>, HtmlCarry> scanHTMLLine(std::u32string_view line,
                                                     const HtmlCarry& carry);

// One line of XML, beginning in `carry`.
std::pair<std::vector<Span>, XmlCarry> scanXMLLine(std::u32string_view line, const XmlCarry& carry);

// One line of Markdown. `fence` is empty outside a fenced code block, and inside one the single
// character ("`" or "~") that opened it; the result carries the same for the next line.
std::pair<std::vector<Span>, std::string> scanMarkdownLine(std::u32string_view line,
                                                           const std::string& fence);

// The definitions of "html", "xml" and "markdown" for the registry.
std::vector<Definition> markupDefinitions();

}  // namespace tavrin::syntax
