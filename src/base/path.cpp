/*
 * Lexical and filesystem path helpers. BaseName and CleanPath work on the string alone.
 * CanonicalKey, SamePath and ShortPath ask std::filesystem about the working directory and
 * symbolic links. Every filesystem call uses the error_code overloads, so a failure falls back to
 * a weaker answer or to the given path instead of throwing.
 */
#include "base/path.hpp"

#include <filesystem>
#include <system_error>
#include <vector>

namespace tavrin {

namespace fs = std::filesystem;

std::string BaseName(std::string_view path) {
    if (path.empty()) {
        return ".";
    }
    // Trailing slashes are stripped, keeping at least one character, so "///" becomes "/" and
    // "d//" becomes "d" before the last slash is searched for.
    while (path.size() > 1 && path.back() == '/') {
        path.remove_suffix(1);
    }
    if (path == "/") {
        return "/";
    }
    size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string CleanPath(std::string_view path) {
    bool rooted = !path.empty() && path.front() == '/';
    std::vector<std::string_view> parts;
    size_t i = 0;
    while (i < path.size()) {
        size_t end = path.find('/', i);
        if (end == std::string_view::npos) {
            end = path.size();
        }
        std::string_view part = path.substr(i, end - i);
        i = end + 1;
        if (part.empty() || part == ".") {
            continue;
        }
        if (part == "..") {
            // A ".." cancels the name before it but never another "..": for "a/../../b", "a" is
            // popped and the second ".." is kept, giving "../b". In a rooted path a ".." at the
            // root is dropped.
            if (!parts.empty() && parts.back() != "..") {
                parts.pop_back();
            } else if (!rooted) {
                parts.push_back(part);  // a relative path may climb above its start
            }
            continue;
        }
        parts.push_back(part);
    }
    std::string out = rooted ? "/" : "";
    for (size_t k = 0; k < parts.size(); ++k) {
        if (k > 0) {
            out += '/';
        }
        out += parts[k];
    }
    return out.empty() ? "." : out;
}

std::string CanonicalKey(const std::string& path) {
    std::error_code ec;
    fs::path abs = fs::absolute(path, ec);
    if (ec) {
        return path;
    }
    // If weakly_canonical fails, the key is the absolute path cleaned lexically, without link
    // resolution.
    fs::path canon = fs::weakly_canonical(abs, ec);
    return ec ? abs.lexically_normal().string() : canon.string();
}

bool SamePath(const std::string& a, const std::string& b) {
    return CanonicalKey(a) == CanonicalKey(b);
}

Expected<std::string> WorkingDirectory() {
    std::error_code ec;
    fs::path wd = fs::current_path(ec);
    if (ec) {
        return Fail(MakeError(ec.message()));
    }
    return wd.string();
}

std::string ShortPath(const std::string& path) {
    auto wd = WorkingDirectory();
    if (!wd) {
        return path;
    }
    std::error_code ec;
    fs::path abs = fs::absolute(path, ec);
    if (ec) {
        return path;
    }
    std::string rel = abs.lexically_normal().lexically_relative(*wd).string();
    // An empty result means no relative form exists, and so does one still starting with "/";
    // either way the caller's text is kept.
    if (rel.empty() || rel.starts_with("/")) {
        return path;
    }
    return rel;
}

}  // namespace tavrin
