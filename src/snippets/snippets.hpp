#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "profile/profile.hpp"
#include "projectfile/projectfile.hpp"

// Snippets: named pieces of text from the user's snippets file and the project's, merged,
// grouped for a menu, and indented for insertion.
namespace tavrin::snippets {

// The group of snippets that name none.
inline constexpr std::string_view DefaultGroup = "General";

inline constexpr Sentinel ErrExists{"snippets: project snippets already exist"};

struct Snippet {
    std::string Name;   // menu label; required
    std::string Body;   // the text inserted; required
    std::string Group;  // submenu; empty means DefaultGroup
    // Language names the snippet is offered for; empty: every file.
    std::vector<std::string> Languages;

    // Whether the snippet is offered in a file of `language` ("" when none is known). A snippet
    // with a language list is never offered without a language.
    bool appliesTo(std::string_view language) const;
    bool operator==(const Snippet&) const = default;
};

struct Group {
    std::string Name;
    std::vector<Snippet> Snippets;
    bool operator==(const Group&) const = default;
};

// The directory of the user's snippets file: $TAVRIN_GO_SNIPPET_DIR when set and not empty,
// else the profile's user directory; empty when there is none.
std::string UserDir(const profile::Profile& profile);

// UserDir()/snippets.toml, or empty when there is no user directory.
std::string UserPath(const profile::Profile& profile);

// projectDir/.tavrin-go/snippets.toml.
std::string ProjectPath(const std::string& projectDir, const profile::Profile& profile);

// The user's snippets merged with the project's: a snippet with the group and name of an
// earlier one (compared as written) replaces it in its place, so the project overrides the user
// and a later duplicate overrides an earlier one. Missing files contribute nothing; any other
// problem with either file fails the whole load.
[[nodiscard]] Expected<std::vector<Snippet>> Load(const std::string& projectDir,
                                                  const profile::Profile& profile);

// The snippets offered for `language`, in groups ordered by first appearance, each keeping the
// list's order.
std::vector<Group> Groups(const std::vector<Snippet>& list, std::string_view language);

// Whether the project's snippets file exists as a regular file.
bool Exists(const std::string& projectDir, const profile::Profile& profile);

// Writes the project's snippets file from the profile's template. An existing file is left
// alone and reported as ErrExists, with its path.
[[nodiscard]] projectfile::Created Create(const std::string& projectDir,
                                          const profile::Profile& profile);

// The text to insert for a snippet `body` on a line indented by `indent`: every line after the
// first gets the indentation in front, except empty lines, which stay empty.
std::string IndentContinuationLines(std::string_view body, std::string_view indent);

}  // namespace tavrin::snippets
