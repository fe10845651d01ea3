#pragma once

#include <string>
#include <vector>

// The product profile: everything that differs between editions of the editor for different
// languages. Every name or path derived from the product comes from here, never from a literal.
namespace tavrin::profile {

// The language server an edition runs.
struct Server {
    std::string Command;  // program name, looked up on the search path and in Dirs
    std::vector<std::string> Args;
    std::string InstallHint;        // command line shown when the server cannot be found
    std::vector<std::string> Dirs;  // extra directories searched for Command
    bool operator==(const Server&) const = default;
};

// The texts of the project files the editor creates on request. Each is a template: "%s" takes
// the next value its user supplies, "%%" stands for one "%" (see FillTemplate).
struct Templates {
    std::string Settings;  // .tavrin-go/settings.toml
    std::string Snippets;  // .tavrin-go/snippets.toml
    std::string Tools;     // .tavrin-go/tools.toml
    std::string Agents;    // acp.toml
    bool operator==(const Templates&) const = default;
};

// Passed and stored by value; immutable after construction.
struct Profile {
    std::string Name;       // shown to users: "Tavrin Go"
    std::string Slug;       // lower-case identifier: "tavrin-go"
    std::string Language;   // display name of the edited language
    std::string ToolsMenu;  // label of the language tools menu, with a ~hot~ letter
    std::vector<std::string> RootMarkers;
    profile::Server Server;
    profile::Templates Templates;

    // The slug upper-cased with "-" turned into "_": TAVRIN_GO.
    std::string envPrefix() const;
    std::string DirEnvVar() const;         // TAVRIN_GO_DIR
    std::string ThemeDirEnvVar() const;    // TAVRIN_GO_THEME_DIR
    std::string SnippetDirEnvVar() const;  // TAVRIN_GO_SNIPPET_DIR
    // Name of the project configuration directory: ".tavrin-go".
    std::string ProjectDir() const;
    // The per-user directory: $TAVRIN_GO_DIR, else <user config dir>/<slug>; empty when neither
    // can be determined, meaning there is no user directory.
    std::string UserDir() const;
    // $TAVRIN_GO_THEME_DIR, else UserDir()/themes; empty when there is no user directory.
    std::string ThemeDir() const;

    bool operator==(const Profile&) const = default;
};

// The platform's user configuration directory: $XDG_CONFIG_HOME when set and absolute, else
// $HOME/.config; empty when it cannot be determined.
std::string UserConfigDir();

// Joins path elements with "/", as a path join would (no doubled separators).
std::string JoinPath(const std::string& a, const std::string& b);

}  // namespace tavrin::profile
