/*
 * Derives environment-variable names and directories from the profile's Slug. A non-empty
 * profile-specific variable always wins; otherwise the path is built on the user configuration
 * directory with JoinPath. An empty string at any step means there is no directory.
 */
#include "profile/profile.hpp"

#include <cstdlib>

namespace tavrin::profile {

namespace {

// An unset variable and one set to the empty string both give "", so every caller treats them
// alike.
std::string env(const std::string& name) {
    const char* v = std::getenv(name.c_str());
    return v ? std::string(v) : std::string();
}

}  // namespace

std::string JoinPath(const std::string& a, const std::string& b) {
    if (a.empty()) {
        return b;
    }
    if (b.empty()) {
        return a;
    }
    // One separator at the join whatever the sides hold: JoinPath("/home/u/", "/.config") and
    // JoinPath("/home/u", ".config") both give "/home/u/.config".
    if (a.back() == '/') {
        return a + (b.front() == '/' ? b.substr(1) : b);
    }
    return a + (b.front() == '/' ? b : "/" + b);
}

std::string UserConfigDir() {
    std::string xdg = env("XDG_CONFIG_HOME");
    if (!xdg.empty()) {
        // A relative XDG_CONFIG_HOME is invalid; treat the directory as undeterminable rather
        // than writing configuration relative to wherever the editor was started.
        return xdg.front() == '/' ? xdg : std::string();
    }
    std::string home = env("HOME");
    if (home.empty()) {
        return {};
    }
    return JoinPath(home, ".config");
}

std::string Profile::envPrefix() const {
    std::string p;
    p.reserve(Slug.size());
    // Only ASCII lower-case letters are upper-cased; digits and other characters pass unchanged,
    // so "tavrin-go2" gives "TAVRIN_GO2".
    for (char c : Slug) {
        if (c == '-') {
            p.push_back('_');
        } else if (c >= 'a' && c <= 'z') {
            p.push_back(static_cast<char>(c - 'a' + 'A'));
        } else {
            p.push_back(c);
        }
    }
    return p;
}

std::string Profile::DirEnvVar() const { return envPrefix() + "_DIR"; }
std::string Profile::ThemeDirEnvVar() const { return envPrefix() + "_THEME_DIR"; }
std::string Profile::SnippetDirEnvVar() const { return envPrefix() + "_SNIPPET_DIR"; }
std::string Profile::ProjectDir() const { return "." + Slug; }

std::string Profile::UserDir() const {
    if (std::string d = env(DirEnvVar()); !d.empty()) {
        return d;
    }
    std::string config = UserConfigDir();
    if (config.empty()) {
        return {};
    }
    return JoinPath(config, Slug);
}

std::string Profile::ThemeDir() const {
    if (std::string d = env(ThemeDirEnvVar()); !d.empty()) {
        return d;
    }
    std::string user = UserDir();
    if (user.empty()) {
        return {};
    }
    return JoinPath(user, "themes");
}

}  // namespace tavrin::profile
