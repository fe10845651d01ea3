/*
 * Builds Error values: plain messages, sentinel-tagged ones, and wrapped chains that keep the
 * inner sentinel and detail, plus Go-style quoting and errno text. Wrapping only grows the text;
 * identity lives in the kind pointer, so Is keeps working at any depth.
 */
#include "base/error.hpp"

#include <cstring>

#include <fmt/format.h>

#include "base/utf8.hpp"

namespace tavrin {

Error MakeError(std::string text) { return Error{std::move(text), nullptr}; }

// The kind is the sentinel's address, so two sentinels with equal text stay distinct.
Error MakeError(const Sentinel& kind) { return Error{std::string(kind.text), &kind}; }

Error MakeError(const Sentinel& kind, std::string_view detail) {
    return Error{fmt::format("{}: {}", kind.text, detail), &kind};
}

Error Wrap(std::string_view prefix, const Error& cause) {
    return Error{fmt::format("{}: {}", prefix, cause.text), cause.kind, cause.detail};
}

std::string Quote(std::string_view s) {
    std::string out;
    out.reserve(s.size() + 2);
    out.push_back('"');
    size_t i = 0;
    while (i < s.size()) {
        auto [r, n] = utf8::DecodeRune(s.substr(i));
        // An invalid byte decodes as RuneError with length 1; a genuine U+FFFD in the text has
        // length 3 and goes on to the cases below.
        if (r == utf8::RuneError && n == 1) {
            out += fmt::format("\\x{:02x}", static_cast<unsigned char>(s[i]));
            i += 1;
            continue;
        }
        switch (r) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\a': out += "\\a"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\v': out += "\\v"; break;
            default:
                if (r < 0x20 || r == 0x7f) {
                    out += fmt::format("\\x{:02x}", static_cast<unsigned>(r));
                } else if (!utf8::IsPrint(r)) {
                    if (r < 0x10000) {
                        out += fmt::format("\\u{:04x}", static_cast<unsigned>(r));
                    } else {
                        out += fmt::format("\\U{:08x}", static_cast<unsigned>(r));
                    }
                } else {
                    // A printable rune is copied as its own n bytes, not re-encoded.
                    out.append(s.substr(i, n));
                }
        }
        i += n;
    }
    out.push_back('"');
    return out;
}

std::string ErrnoText(int errnum) {
    // Go-style messages are lower case ("no such file or directory").
    std::string t = std::strerror(errnum);
    // The first letter is lowered only when the second is not upper case too, so "No such file"
    // becomes "no such file" while a message opening with an acronym keeps its case.
    if (!t.empty() && t[0] >= 'A' && t[0] <= 'Z' && !(t.size() > 1 && t[1] >= 'A' && t[1] <= 'Z')) {
        t[0] = static_cast<char>(t[0] - 'A' + 'a');
    }
    return t;
}

Error ErrnoError(std::string_view prefix, int errnum) {
    return MakeError(fmt::format("{}: {}", prefix, ErrnoText(errnum)));
}

}  // namespace tavrin
