/*
 * String trimming, indentation, hex-digit and line-splitting helpers. Trim strips a fixed ASCII
 * set. TrimSpace decodes runes from each end with utf8 and stops at the first non-space; invalid
 * bytes decode as RuneError, which is not a space, so they stop it.
 */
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
    // find_last_not_of cannot give npos here, since a non-space byte was already found at `b`.
    return s.substr(b, s.find_last_not_of(asciiSpace) - b + 1);
}

std::string_view LeadingWhitespace(std::string_view line) {
    size_t n = line.find_first_not_of(" \t");
    return line.substr(0, n == std::string_view::npos ? line.size() : n);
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

std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (;;) {
        size_t nl = text.find('\n', start);
        if (nl == std::string_view::npos) {
            // The text after the last line feed is always pushed, even when empty: "" gives one
            // empty line, and "a\n" gives "a" and "".
            lines.emplace_back(text.substr(start));
            return lines;
        }
        lines.emplace_back(text.substr(start, nl - start));
        start = nl + 1;
    }
}

}  // namespace tavrin
