#pragma once

#include <any>
#include <string>
#include <string_view>
#include <vector>

#include "lsp/protocol.hpp"

// Readers of the raw results of the client's requests. Each first strips white space; an empty
// result or `null` gives an empty list and no error.
namespace tavrin::lsp {

// A list of items, or a completion list object whose items are taken.
[[nodiscard]] Expected<std::vector<CompletionItem>> decodeCompletion(std::string_view raw);
// As decodeCompletion, for the value at `at` of `text`, as the connection checks the reply that
// holds it (a jsonrpc::ResultReader): the items go into `out`. npos, where decodeCompletion
// would give an error or has to take the general way.
size_t readCompletion(std::string_view text, size_t at, std::any& out);
// A list of locations, or one location.
[[nodiscard]] Expected<std::vector<Location>> decodeLocations(std::string_view raw);
// Nested document symbols, flattened, or flat symbol information; `uri` is the document's.
[[nodiscard]] Expected<std::vector<Symbol>> decodeDocumentSymbols(std::string_view raw,
                                                                  const std::string& uri);
[[nodiscard]] Expected<std::vector<Symbol>> decodeWorkspaceSymbols(std::string_view raw);
// The value of a hover's contents; empty for no hover.
[[nodiscard]] Expected<std::string> decodeHover(std::string_view raw);

}  // namespace tavrin::lsp
