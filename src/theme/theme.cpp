#include "theme/theme.hpp"

namespace tavrin::theme {

Theme::Theme(std::string name, std::string description, StyleMap styles)
    : name_(std::move(name)), description_(std::move(description)), styles_(std::move(styles)) {
    if (!styles_.contains("default")) {
        styles_.emplace("default", FallbackStyle);
    }
}

platform::Style Theme::Style(std::string_view key) const {
    while (!key.empty()) {
        if (auto it = styles_.find(key); it != styles_.end()) {
            return it->second;
        }
        auto dot = key.rfind('.');
        if (dot == std::string_view::npos) {
            break;
        }
        key = key.substr(0, dot);
    }
    return styles_.find("default")->second;
}

}  // namespace tavrin::theme
