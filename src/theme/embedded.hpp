#pragma once

#include <span>
#include <string_view>

// The built-in theme files, compiled in from themes/*.toml by the build (embed_themes.cmake).
namespace tavrin::theme {

struct EmbeddedFile {
    std::string_view Name;  // the file name without ".toml"
    std::string_view Data;  // the file's bytes, as written
};

// Every built-in theme file, in ascending byte order of Name.
std::span<const EmbeddedFile> EmbeddedThemes();

}  // namespace tavrin::theme
