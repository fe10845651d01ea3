#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "syntax/class.hpp"
#include "syntax/registry.hpp"

// Line scanners for the configuration files a Go project holds: TOML, YAML and Dockerfiles.
// TOML carries an open multi-line string to the next line, YAML an open block scalar;
// Dockerfile lines stand alone (a continued instruction's next line reads as arguments).
namespace tavrin::syntax {

// The multi-line TOML string a line leaves open.
enum Multiline : uint8_t {
    noMultiline = 0,
    basicMultiline = 1,    // closed by three double quotes
    literalMultiline = 2,  // closed by three single quotes
};

// The text that closes `m`; empty for noMultiline.
std::string_view delimiter(Multiline m);

// The YAML block scalar ("|" or ">") a line leaves open.
struct YamlCarry {
    bool inBlock = false;
    // Lines indented by no more than this end the block: the indentation of the key that opened
    // it until the first body line is seen, then one less than that line's indentation.
    int keyIndent = 0;
    bool seenBody = false;

    bool operator==(const YamlCarry&) const = default;
};

// One line of TOML, beginning in `carry`: its spans and the carry for the next line.
std::pair<std::vector<Span>, Multiline> scanTOMLLine(std::u32string_view line,
                                                     const Multiline& carry);

// One line of YAML, beginning in `carry`.
std::pair<std::vector<Span>, YamlCarry> scanYAMLLine(std::u32string_view line,
                                                     const YamlCarry& carry);

// One line of a Dockerfile.
std::vector<Span> scanDockerfileLine(std::u32string_view line);

// The definitions of "toml", "yaml" and "dockerfile" for the registry.
std::vector<Definition> dataFileDefinitions();

}  // namespace tavrin::syntax

template <>
struct std::hash<tavrin::syntax::YamlCarry> {
    size_t operator()(const tavrin::syntax::YamlCarry& c) const noexcept {
        return std::hash<int>{}(c.keyIndent) * 4 + (c.inBlock ? 2 : 0) + (c.seenBody ? 1 : 0);
    }
};
