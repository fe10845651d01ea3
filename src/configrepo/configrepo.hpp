#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "profile/profile.hpp"

// Installing a project's configuration directory from a git repository: the URL a user copies
// from a hosting site's page is turned into a clone URL, a reference and a path, just that
// revision is cloned into a temporary directory, and the configuration directory found there is
// copied into the project.
namespace tavrin::configrepo {

inline constexpr Sentinel ErrNoGit{"configrepo: git is not installed"};
inline constexpr Sentinel ErrExists{
    "configrepo: the project already has a configuration directory"};
inline constexpr Sentinel ErrNotFound{"configrepo: no configuration directory at that path"};

// A parsed repository URL.
struct Source {
    std::string Host;   // with the port, if the URL gives one
    std::string Owner;  // everything between the host and the repository, possibly "a/b"
    std::string Repo;   // without a trailing ".git"
    std::string Ref;    // a first guess at the branch, tag or commit; empty: the default branch
    std::string Path;   // directory inside the repository, elements joined by "/"; may be empty

    // The clone URLs to try, in order: https on the host, then on "git." and the host. An http
    // URL is still fetched over https.
    std::vector<std::string> CloneURLs() const;
    bool operator==(const Source&) const = default;
};

// What a successful load did.
struct Result {
    std::string Remote;              // the clone URL that answered
    std::string Ref;                 // the reference cloned; empty: the default branch
    std::string Dir;                 // the directory written
    std::vector<std::string> Files;  // the copied files relative to Dir, in copy order
    bool operator==(const Result&) const = default;
};

// Parses a repository URL of any of the forms hosting sites show: the repository's page (with or
// without ".git"), or a branch, tag or commit and a path in it ("/tree/<ref>/<path>",
// "/blob/...", "/-/tree/...", "/src/branch/...").
[[nodiscard]] Expected<Source> Parse(std::string_view rawURL);

// Copies the configuration directory found at `rawURL` into `dest` joined with the profile's
// ProjectDir(). Nothing is overwritten: a project that already has that directory is refused
// before anything else happens. On any failure nothing is left behind, neither the temporary
// clone nor a partly written configuration directory. Runs `git` from the search path without
// ever letting it ask for credentials on the terminal.
[[nodiscard]] Expected<Result> Load(std::string_view rawURL, const std::string& dest,
                                    const profile::Profile& profile);

// The report of a load, one line about the source and one line per copied file:
//     Copied .tavrin-go from https://host/owner/repo.git (main):
//       settings.toml
std::string DescribeLoad(const Result& result);

}  // namespace tavrin::configrepo
