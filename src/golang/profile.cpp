/*
 * Builds the Go edition's product profile, whose language server is gopls, and works out from
 * GOBIN, GOPATH and HOME the directory where Go installs programs.
 */
#include "golang/profile.hpp"

#include <cstdlib>

#include "profile/templates.hpp"

namespace tavrin::golang {

namespace {

// Unset and empty variables both come back empty, so BinDir treats them alike and falls through to
// the next source.
std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

}  // namespace

std::string BinDir() {
    if (std::string gobin = env("GOBIN"); !gobin.empty()) {
        return gobin;
    }
    if (std::string gopath = env("GOPATH"); !gopath.empty()) {
        return profile::JoinPath(gopath, "bin");
    }
    if (std::string home = env("HOME"); !home.empty()) {
        return profile::JoinPath(profile::JoinPath(home, "go"), "bin");
    }
    return {};
}

profile::Profile Profile() {
    profile::Profile p;
    p.Name = "Tavrin Go";
    p.Slug = "tavrin-go";
    p.Language = "Go";
    p.ToolsMenu = "~G~o";
    p.RootMarkers = {"go.mod"};
    p.Server.Command = "gopls";
    p.Server.Args = {"serve"};
    p.Server.InstallHint = "go install golang.org/x/tools/gopls@latest";
    // BinDir is read again on each call; when it is empty, Dirs still holds one entry, an empty
    // string.
    p.Server.Dirs = {BinDir()};
    p.Templates.Settings = std::string(profile::GoSettingsTemplate);
    p.Templates.Snippets = std::string(profile::GoSnippetsTemplate);
    return p;
}

}  // namespace tavrin::golang
