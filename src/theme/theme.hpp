#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "platform/style.hpp"

namespace tavrin::theme {

// A loaded, fully resolved theme: dotted style keys mapped to cell styles. Immutable once
// loaded and shared by pointer; switching themes replaces the pointer.
class Theme {
public:
    using StyleMap = std::map<std::string, platform::Style, std::less<>>;

    Theme(std::string name, std::string description, StyleMap styles);

    const std::string& Name() const { return name_; }
    const std::string& Description() const { return description_; }

    // The style of `key`, falling back along the dots to shorter keys and finally to `default`:
    // window.frame.active, window.frame, window, default.
    platform::Style Style(std::string_view key) const;

    const StyleMap& Styles() const { return styles_; }

private:
    std::string name_;
    std::string description_;
    StyleMap styles_;  // always holds "default"
};

using ThemePtr = std::shared_ptr<const Theme>;

// White (palette 15) on black (palette 0), no attributes: the style of `default` when nothing
// defines it.
inline constexpr platform::Style FallbackStyle{platform::Color::Palette(15),
                                               platform::Color::Palette(0), platform::AttrNone};

// A theme name that names no theme, or is not a plain name ("", "../x", "a/b").
inline constexpr Sentinel ErrNotFound{"theme: not found"};

// Every style key the editor's widgets ask for, in a fixed order; each built-in theme sets all
// of them.
const std::vector<std::string_view>& AllKeys();

// Loads the theme `name` with everything it inherits. A file `<userDir>/<name>.toml` wins over
// the built-in theme of that name, also where another theme inherits it; an empty `userDir`
// means there is no user theme directory. Files are read on every call; nothing is cached.
[[nodiscard]] Expected<ThemePtr> Load(std::string_view name, const std::string& userDir);

// The tavrin-classic theme, or, when even that cannot be loaded, a theme of the fallback style
// alone. Never fails, so the editor can always draw.
ThemePtr Default(const std::string& userDir);

// The names of all built-in and user themes, each once, in ascending byte order. An unreadable
// user directory adds nothing.
std::vector<std::string> Available(const std::string& userDir);

}  // namespace tavrin::theme
