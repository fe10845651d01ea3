#pragma once

#include <memory>
#include <string_view>

#include "golang/scanner.hpp"
#include "syntax/class.hpp"
#include "syntax/registry.hpp"

// Go colouring: every token the Go tokenizer returns becomes a span, classed by its kind, its
// text and its two neighbours.
namespace tavrin::golang {

// The class of one token of kind `kind` spelled `text`, between tokens of kinds `prev` and
// `next` (Tok::Illegal where there is none). Comments are neighbours; inserted semicolons are not.
syntax::Class classOf(Tok kind, std::string_view text, Tok prev, Tok next);

// Colours a whole Go text: one span list per line.
syntax::LineSpans highlight(std::string_view text);

// The incremental form of `highlight`, for a highlight cache: it scans one line at a time,
// carrying from line to line whether a raw string or block comment is open and what the last
// token said about the next name (a type or a function follows).
std::unique_ptr<syntax::LineMachine> NewLineMachine();

// Registers Go with the syntax registry: language "go", extension ".go".
void Register();

}  // namespace tavrin::golang
