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

}  // namespace tavrin::theme
