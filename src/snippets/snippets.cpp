/*
 * Loads snippets from two TOML files, first the user's file (found through an environment variable
 * or the profile's user directory) and then the project's. Each [[snippet]] table is decoded, and
 * keys are matched by exact name first, then ignoring ASCII case. Each file must have a name and
 * body for every snippet before it is accepted. The lists are merged so that a later snippet with
 * the same group and name replaces the earlier one where it stood. Groups filters by language and
 * buckets by group name for a menu, Create writes the project file from the profile's template,
 * and IndentContinuationLines prepares a body for insertion.
 */
#include "snippets/snippets.hpp"

#include <algorithm>
#include <cstdlib>

#include <fmt/format.h>
#include "base/toml.hpp"

#include "profile/templates.hpp"

namespace tavrin::snippets {

namespace {

constexpr std::string_view fileName = "snippets.toml";
// Filled into the project template in place of the user path when there is no user directory.
constexpr std::string_view noUserDir = "(no configuration directory on this system)";

bool equalFoldASCII(std::string_view a, std::string_view b) {
    // Two-range ranges::equal also requires equal lengths. Only A–Z are folded, so bytes outside
    // ASCII must match exactly.
    return std::ranges::equal(a, b, [](char x, char y) {
        auto lower = [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        };
        return lower(x) == lower(y);
    });
}

// The value of `key` in `t`, matched without regard to case (an exact match first).
const toml::node* lookup(const toml::table& t, std::string_view key) {
    if (const toml::node* n = t.get(key)) {
        return n;
    }
    // With no exact match, the first case-insensitive match in the table's iteration order wins.
    for (const auto& [k, v] : t) {
        if (equalFoldASCII(k.str(), key)) {
            return &v;
        }
    }
    return nullptr;
}

Status getString(const toml::table& t, std::string_view key, std::string& out) {
    const toml::node* n = lookup(t, key);
    if (n == nullptr) {
        return {};
    }
    const auto* v = n->as_string();
    if (v == nullptr) {
        // The error names the key as requested, not as spelled in the file, because lookup may
        // have matched another case.
        return Fail(TomlTypeError(*n, fmt::format("snippet.{}", key), "a string"));
    }
    out = v->get();
    return {};
}

Status getStrings(const toml::table& t, std::string_view key, std::vector<std::string>& out) {
    const toml::node* n = lookup(t, key);
    if (n == nullptr) {
        return {};
    }
    // Items are appended to `out`; one non-string item fails the whole key and is reported at that
    // item's position.
    const toml::array* a = n->as_array();
    if (a == nullptr) {
        return Fail(TomlTypeError(*n, fmt::format("snippet.{}", key), "an array"));
    }
    for (const toml::node& item : *a) {
        const auto* v = item.as_string();
        if (v == nullptr) {
            return Fail(TomlTypeError(item, fmt::format("snippet.{}", key), "a string"));
        }
        out.push_back(v->get());
    }
    return {};
}

Expected<std::vector<Snippet>> decode(std::string_view data) {
    auto parsed = ParseToml(data);
    if (!parsed) {
        return Fail(parsed.error());
    }
    std::vector<Snippet> list;
    // An absent "snippet" key gives an empty list. Unknown keys in the file and in each table are
    // ignored.
    const toml::node* all = lookup(*parsed, "snippet");
    if (all == nullptr) {
        return list;
    }
    const toml::array* items = all->as_array();
    if (items == nullptr) {
        return Fail(TomlTypeError(*all, "snippet", "an array of tables"));
    }
    for (const toml::node& item : *items) {
        const toml::table* t = item.as_table();
        if (t == nullptr) {
            return Fail(TomlTypeError(item, "snippet", "a table"));
        }
        Snippet s;
        // The three optional string fields are read the same way; a field that is absent stays
        // empty, which usable() later rejects for name and body.
        for (auto [key, out] : {std::pair{"name", &s.Name}, std::pair{"body", &s.Body},
                                std::pair{"group", &s.Group}}) {
            if (auto r = getString(*t, key, *out); !r) {
                return Fail(r.error());
            }
        }
        if (auto r = getStrings(*t, "languages", s.Languages); !r) {
            return Fail(r.error());
        }
        list.push_back(std::move(s));
    }
    return list;
}

// The first snippet that cannot be offered, as an error without the file's name.
Status usable(const std::vector<Snippet>& list) {
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].Name.empty()) {
            // The position is 1-based: an unnamed third snippet gives "snippet 3 has no name". The
            // name is checked first, so a body error can quote the name.
            return Fail(MakeError(fmt::format("snippet {} has no name", i + 1)));
        }
        if (list[i].Body.empty()) {
            return Fail(MakeError(fmt::format("snippet {} has no body", Quote(list[i].Name))));
        }
    }
    return {};
}

// The snippets of one file; a missing file has none.
Expected<std::vector<Snippet>> loadFile(const std::string& path) {
    auto data = projectfile::ReadFile(path);
    if (!data) {
        // A missing file contributes no snippets rather than failing; every other read error is
        // wrapped with the path.
        if (Is(data.error(), projectfile::ErrNoFile)) {
            return std::vector<Snippet>{};
        }
        return Fail(Wrap("reading " + path, data.error()));
    }
    auto list = decode(*data);
    if (!list) {
        return Fail(Wrap("reading " + path, list.error()));
    }
    if (auto s = usable(*list); !s) {
        return Fail(Wrap("reading " + path, s.error()));
    }
    return list;
}

void merge(std::vector<Snippet>& into, std::vector<Snippet> from) {
    for (Snippet& s : from) {
        auto same = std::ranges::find_if(
            into, [&](const Snippet& t) { return t.Group == s.Group && t.Name == s.Name; });
        if (same != into.end()) {
            *same = std::move(s);
        } else {
            into.push_back(std::move(s));
        }
    }
}

}  // namespace

bool Snippet::appliesTo(std::string_view language) const {
    // The language must match a list entry exactly.
    return Languages.empty() || std::ranges::find(Languages, language) != Languages.end();
}

std::string UserDir(const profile::Profile& profile) {
    const char* dir = std::getenv(profile.SnippetDirEnvVar().c_str());
    // A variable that is set but empty counts as unset.
    if (dir != nullptr && *dir != '\0') {
        return dir;
    }
    return profile.UserDir();
}

std::string UserPath(const profile::Profile& profile) {
    std::string dir = UserDir(profile);
    return dir.empty() ? std::string() : profile::JoinPath(dir, std::string(fileName));
}

std::string ProjectPath(const std::string& projectDir, const profile::Profile& profile) {
    return profile::JoinPath(profile::JoinPath(projectDir, profile.ProjectDir()),
                             std::string(fileName));
}

Expected<std::vector<Snippet>> Load(const std::string& projectDir,
                                    const profile::Profile& profile) {
    std::vector<Snippet> list;
    // The user file comes first so that merge lets the project override it. An empty user path is
    // skipped, and any file's failure discards everything loaded so far.
    for (const std::string& path : {UserPath(profile), ProjectPath(projectDir, profile)}) {
        if (path.empty()) {
            continue;
        }
        auto file = loadFile(path);
        if (!file) {
            return Fail(file.error());
        }
        merge(list, std::move(*file));
    }
    return list;
}

std::vector<Group> Groups(const std::vector<Snippet>& list, std::string_view language) {
    std::vector<Group> groups;
    for (const Snippet& s : list) {
        if (!s.appliesTo(language)) {
            continue;
        }
        // Snippets without a group go to DefaultGroup.
        std::string_view name = s.Group.empty() ? DefaultGroup : std::string_view(s.Group);
        auto g = std::ranges::find_if(groups, [&](const Group& x) { return x.Name == name; });
        if (g == groups.end()) {
            groups.push_back(Group{std::string(name), {}});
            // The new group is the last element, so the iterator is re-aimed at it after
            // push_back.
            g = groups.end() - 1;
        }
        g->Snippets.push_back(s);
    }
    return groups;
}

bool Exists(const std::string& projectDir, const profile::Profile& profile) {
    return projectfile::IsRegularFile(ProjectPath(projectDir, profile));
}

projectfile::Created Create(const std::string& projectDir, const profile::Profile& profile) {
    projectfile::Created c{ProjectPath(projectDir, profile), {}};
    if (Exists(projectDir, profile)) {
        c.Result = Fail(MakeError(ErrExists, c.Path));
        return c;
    }
    // The path lands in a comment: quoting it keeps a name with a line break from ending the
    // comment and spilling into the file.
    const std::string user = UserPath(profile);
    const std::string where = user.empty() ? std::string(noUserDir) : Quote(user);
    c.Result = projectfile::Write(
        c.Path, profile::FillTemplate(profile.Templates.Snippets, {DefaultGroup, where}));
    return c;
}

std::string IndentContinuationLines(std::string_view body, std::string_view indent) {
    if (indent.empty()) {
        return std::string(body);
    }
    std::string out;
    out.reserve(body.size());
    bool first = true;
    while (true) {
        size_t nl = body.find('\n');
        std::string_view line = body.substr(0, nl);
        // A line that is just "\r" counts as empty, so blank CRLF lines stay unindented. Tracing
        // "a\n\nb" with indent "  " gives "a\n\n  b".
        if (!first && !line.empty() && line != "\r") {
            out += indent;
        }
        out += line;
        first = false;
        if (nl == std::string_view::npos) {
            return out;
        }
        out += '\n';
        body.remove_prefix(nl + 1);
    }
}

}  // namespace tavrin::snippets
