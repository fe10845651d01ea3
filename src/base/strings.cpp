#include "base/strings.hpp"

#include "base/utf8.hpp"

namespace tavrin {

namespace {

constexpr std::string_view asciiSpace = " \t\r\n\v\f";

}  // namespace

std::string_view Trim(std::string_view s) {
    size_t b = s.find_first_not_of(asciiSpace);
    if (b == std::string_view::npos) {
        return {};
    }
    return s.substr(b, s.find_last_not_of(asciiSpace) - b + 1);
}

std::string_view TrimSpace(std::string_view s) {
    while (!s.empty()) {
        utf8::Decoded d = utf8::DecodeRune(s);
        if (!utf8::IsSpace(d.rune)) {
            break;
        }
        s.remove_prefix(d.size);
    }
    while (!s.empty()) {
        utf8::Decoded d = utf8::DecodeLastRune(s);
        if (!utf8::IsSpace(d.rune)) {
            break;
        }
        s.remove_suffix(d.size);
    }
    return s;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

}  // namespace tavrin
