#pragma once

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "syntax/class.hpp"
#include "syntax/registry.hpp"

// Line scanners for shell scripts and JavaScript. Shell lines stand alone; JavaScript carries an
// open block comment or template literal to the next line.
namespace tavrin::syntax {

// What a JavaScript line leaves open for the next one.
enum JavaScriptCarry : uint8_t {
    javaScriptGround = 0,
    javaScriptInBlockComment = 1,
    javaScriptInTemplate = 2,
};

// One line of a shell script.
std::vector<Span> scanBashLine(std::u32string_view line);

// One line of JavaScript, beginning in `carry`: its spans and the carry for the next line.
std::pair<std::vector<Span>, JavaScriptCarry> scanJavaScriptLine(std::u32string_view line,
                                                                 const JavaScriptCarry& carry);

// The definitions of "bash" and "javascript" for the registry.
std::vector<Definition> scriptDefinitions();

}  // namespace tavrin::syntax
