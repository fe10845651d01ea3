#include <optional>

#include <fmt/format.h>

#include "base/strings.hpp"
#include "configrepo/configrepo.hpp"

namespace tavrin::configrepo {

namespace {

// The parts of a URL this package reads.
struct URL {
    std::string scheme;  // lower case
    std::string host;    // with the port
    std::string path;    // unescaped
};

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Percent-decoding; a "%" not followed by two hex digits is an error.
Expected<std::string> unescape(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') {
            out.push_back(s[i]);
            continue;
        }
        if (i + 2 >= s.size() || HexValue(s[i + 1]) < 0 || HexValue(s[i + 2]) < 0) {
            std::string_view bad = s.substr(i, 3);
            return Fail(MakeError(fmt::format("invalid URL escape {}", Quote(bad))));
        }
        out.push_back(static_cast<char>(HexValue(s[i + 1]) * 16 + HexValue(s[i + 2])));
        i += 2;
    }
    return out;
}

// Bytes that may stand unescaped in a path segment of the URLs handed to git.
bool segmentSafe(char c) {
    return isAlpha(c) || isDigit(c) ||
           std::string_view("-._~!$&'()*+,;=:@").find(c) != std::string_view::npos;
}

// Bytes of a host name, IPv6 literal or port; bytes from 0x80 on belong to international names.
bool hostChar(char c) {
    return isAlpha(c) || isDigit(c) || static_cast<unsigned char>(c) >= 0x80 ||
           std::string_view("-._~:[]").find(c) != std::string_view::npos;
}

std::string escapeSegment(std::string_view s) {
    std::string out;
    for (char c : s) {
        if (segmentSafe(c)) {
            out.push_back(c);
        } else {
            out += fmt::format("%{:02X}", static_cast<unsigned char>(c));
        }
    }
    return out;
}

std::string escapePath(std::string_view path) {
    std::string out;
    while (true) {
        size_t slash = path.find('/');
        out += escapeSegment(path.substr(0, slash));
        if (slash == std::string_view::npos) {
            return out;
        }
        out.push_back('/');
        path.remove_prefix(slash + 1);
    }
}

// The scheme, host and path of `raw`, with the errors a strict URL parser gives for what is not
// a URL at all. Query and fragment are dropped; user information is not kept.
Expected<URL> parseURL(std::string_view raw) {
    for (char c : raw) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            return Fail(MakeError("net/url: invalid control character in URL"));
        }
    }
    std::string_view rest = raw.substr(0, raw.find('#'));
    URL u;
    for (size_t i = 0; i < rest.size(); ++i) {
        char c = rest[i];
        if (isAlpha(c)) {
            continue;
        }
        if (isDigit(c) || c == '+' || c == '-' || c == '.') {
            if (i == 0) {
                break;
            }
            continue;
        }
        if (c == ':') {
            if (i == 0) {
                return Fail(MakeError("missing protocol scheme"));
            }
            u.scheme = std::string(rest.substr(0, i));
            for (char& s : u.scheme) {
                if (s >= 'A' && s <= 'Z') {
                    s = static_cast<char>(s - 'A' + 'a');
                }
            }
            rest.remove_prefix(i + 1);
        }
        break;
    }
    rest = rest.substr(0, rest.find('?'));
    if (!u.scheme.empty() && rest.starts_with("//")) {
        rest.remove_prefix(2);
        size_t slash = rest.find('/');
        std::string_view authority = rest.substr(0, slash);
        rest.remove_prefix(slash == std::string_view::npos ? rest.size() : slash);
        if (size_t at = authority.rfind('@'); at != std::string_view::npos) {
            authority.remove_prefix(at + 1);
        }
        // A port, if any, follows the last ":" outside an IPv6 literal and is all digits.
        size_t colon = authority.rfind(':');
        if (colon != std::string_view::npos &&
            (authority.find(']') == std::string_view::npos || colon > authority.find(']'))) {
            std::string_view port = authority.substr(colon + 1);
            for (char c : port) {
                if (!isDigit(c)) {
                    return Fail(MakeError(
                        fmt::format("invalid port {} after host", Quote(authority.substr(colon)))));
                }
            }
        }
        auto host = unescape(authority);
        if (!host) {
            return Fail(host.error());
        }
        for (char c : *host) {
            if (!hostChar(c)) {
                return Fail(MakeError(
                    fmt::format("invalid character {} in host name", Quote(std::string(1, c)))));
            }
        }
        u.host = *host;
    }
    auto path = unescape(rest);
    if (!path) {
        return Fail(path.error());
    }
    u.path = *path;
    return u;
}

std::vector<std::string> split(std::string_view s) {
    std::vector<std::string> parts;
    while (true) {
        size_t slash = s.find('/');
        parts.emplace_back(s.substr(0, slash));
        if (slash == std::string_view::npos) {
            return parts;
        }
        s.remove_prefix(slash + 1);
    }
}

std::string join(const std::vector<std::string>& parts, size_t from, size_t to) {
    std::string out;
    for (size_t i = from; i < to; ++i) {
        if (i > from) {
            out.push_back('/');
        }
        out += parts[i];
    }
    return out;
}

// Where the repository's name sits among the path's segments, and where the reference and path
// segments begin.
struct Marker {
    size_t repo;
    size_t rest;
};

Marker treeMarker(const std::vector<std::string>& seg) {
    auto is = [&](size_t i, std::initializer_list<std::string_view> words) {
        if (i >= seg.size()) {
            return false;
        }
        for (std::string_view w : words) {
            if (seg[i] == w) {
                return true;
            }
        }
        return false;
    };
    for (size_t i = 2; i < seg.size(); ++i) {
        if (seg[i] == "-" && is(i + 1, {"tree", "blob"})) {
            return {i - 1, i + 2};
        }
        if (seg[i] == "src" && is(i + 1, {"branch", "tag", "commit"})) {
            return {i - 1, i + 2};
        }
        if (is(i, {"blob", "tree"})) {
            return {i - 1, i + 1};
        }
    }
    return {seg.size() - 1, seg.size()};
}

}  // namespace

Expected<Source> Parse(std::string_view rawURL) {
    std::string_view raw = Trim(rawURL);

    auto u = parseURL(raw);
    if (!u) {
        return Fail(MakeError(fmt::format("configrepo: {} is not a URL: parse {}: {}", Quote(raw),
                                          Quote(raw), u.error().text)));
    }
    if ((u->scheme != "https" && u->scheme != "http") || u->host.empty()) {
        return Fail(MakeError(
            fmt::format("configrepo: {} is not an https URL of a repository", Quote(raw))));
    }
    std::string_view path = u->path;
    while (path.starts_with('/')) {
        path.remove_prefix(1);
    }
    while (path.ends_with('/')) {
        path.remove_suffix(1);
    }
    std::vector<std::string> seg = split(path);
    if (seg.size() < 2 || seg[0].empty() || seg[1].empty()) {
        return Fail(MakeError(
            fmt::format("configrepo: {} names no repository (want https://host/owner/repo/\u2026)",
                        Quote(raw))));
    }
    Marker m = treeMarker(seg);
    Source s;
    s.Host = u->host;
    s.Owner = join(seg, 0, m.repo);
    s.Repo = seg[m.repo];
    if (s.Repo.ends_with(".git")) {
        s.Repo.resize(s.Repo.size() - 4);
    }
    if (m.rest < seg.size()) {
        s.Ref = seg[m.rest];
        s.Path = join(seg, m.rest + 1, seg.size());
    }
    return s;
}

std::vector<std::string> Source::CloneURLs() const {
    const std::string path = escapePath(Owner) + "/" + escapeSegment(Repo) + ".git";
    return {fmt::format("https://{}/{}", Host, path), fmt::format("https://git.{}/{}", Host, path)};
}

}  // namespace tavrin::configrepo
