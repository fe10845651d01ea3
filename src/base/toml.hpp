#pragma once

#include <string_view>

#include <toml++/toml.h>

#include "base/error.hpp"

// A thin adapter over toml++ for the configuration files: parse failures and type mismatches as
// error values whose texts name the line, so a user can find the mistake in the file.
//
// toml++ is used header-only: the packaged shared library is built with exceptions, which this
// project compiles without (TOML_EXCEPTIONS=0).
namespace tavrin {

// Parses a whole TOML document. A syntax error reads "line N, column M: <description>".
[[nodiscard]] Expected<toml::table> ParseToml(std::string_view text);

// "a string", "an integer", ... for messages about values of the wrong type.
std::string_view TomlTypeName(toml::node_type t);

// "line N: <key>: expected <want>, found <what the node holds>".
Error TomlTypeError(const toml::node& n, std::string_view key, std::string_view want);

}  // namespace tavrin
