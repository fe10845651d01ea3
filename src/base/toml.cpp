/*
 * Turns toml++ parse failures and mistyped nodes into Error values whose texts carry the source
 * line, formatted with fmt. TomlTypeError builds on TomlTypeName.
 */
#include "base/toml.hpp"

#include <fmt/format.h>

namespace tavrin {

Expected<toml::table> ParseToml(std::string_view text) {
    // With exceptions off, toml::parse returns a parse_result to test rather than throwing.
    toml::parse_result parsed = toml::parse(text);
    if (!parsed) {
        const toml::parse_error& err = parsed.error();
        return Fail(MakeError(fmt::format("line {}, column {}: {}", err.source().begin.line,
                                          err.source().begin.column, err.description())));
    }
    return std::move(parsed).table();
}

std::string_view TomlTypeName(toml::node_type t) {
    switch (t) {
        case toml::node_type::table: return "a table";
        case toml::node_type::array: return "an array";
        case toml::node_type::string: return "a string";
        case toml::node_type::integer: return "an integer";
        case toml::node_type::floating_point: return "a float";
        case toml::node_type::boolean: return "a boolean";
        case toml::node_type::date: return "a date";
        case toml::node_type::time: return "a time";
        case toml::node_type::date_time: return "a date-time";
        // none, and any value not listed, falls through to "nothing".
        case toml::node_type::none: break;
    }
    return "nothing";
}

Error TomlTypeError(const toml::node& n, std::string_view key, std::string_view want) {
    // Only the node's line is given, not its column.
    return MakeError(fmt::format("line {}: {}: expected {}, found {}", n.source().begin.line, key,
                                 want, TomlTypeName(n.type())));
}

}  // namespace tavrin
