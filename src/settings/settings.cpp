#include "settings/settings.hpp"

#include <optional>
#include <vector>

#include <fmt/format.h>
#include "base/toml.hpp"

#include "base/duration.hpp"
#include "base/strings.hpp"
#include "profile/templates.hpp"

namespace tavrin::settings {

namespace {

constexpr std::string_view fileName = "settings.toml";
constexpr std::string_view editorTable = "editor";

// ---- decoding ----

// Reads the value of `key` into `out` when present; absent keys keep the default.
template <class T>
Status get(const toml::table& t, std::string_view key, std::string_view want, T& out) {
    const toml::node* n = t.get(key);
    if (n == nullptr) {
        return {};
    }
    const auto* v = n->as<T>();
    if (v == nullptr) {
        return Fail(TomlTypeError(*n, fmt::format("{}.{}", editorTable, key), want));
    }
    out = v->get();
    return {};
}

// The settings of a parsed file, or the reason (without the file's name) they are unusable.
Expected<Settings> decode(std::string_view data) {
    auto parsed = ParseToml(data);
    if (!parsed) {
        return Fail(parsed.error());
    }
    Settings s;
    const toml::node* editor = parsed->get(editorTable);
    if (editor == nullptr) {
        return s;
    }
    const toml::table* t = editor->as_table();
    if (t == nullptr) {
        return Fail(TomlTypeError(*editor, editorTable, "a table"));
    }
    std::string delay;
    if (auto r = get(*t, "theme", "a string", s.Theme); !r) {
        return Fail(r.error());
    }
    if (auto r = get(*t, "autosave", "a boolean", s.Autosave); !r) {
        return Fail(r.error());
    }
    if (auto r = get(*t, "autosave_delay", "a string", delay); !r) {
        return Fail(r.error());
    }
    if (t->contains("autosave_delay")) {
        auto d = ParseDuration(delay);
        if (!d) {
            return Fail(MakeError(
                fmt::format("autosave_delay {} is not a duration such as \"2s\"", Quote(delay))));
        }
        if (d->count() <= 0) {
            return Fail(
                MakeError(fmt::format("autosave_delay must be positive, not {}", Quote(delay))));
        }
        s.AutosaveDelay = *d;
    }
    return s;
}

// ---- the line-preserving rewrite ----

std::string_view trimChars(std::string_view s, std::string_view chars) {
    size_t b = s.find_first_not_of(chars);
    if (b == std::string_view::npos) {
        return {};
    }
    size_t e = s.find_last_not_of(chars);
    return s.substr(b, e - b + 1);
}

// Where a comment starts in `s`: the first "#" outside a single- or double-quoted string (a
// quote is closed by the same character; escapes are not considered).
size_t commentStart(std::string_view s) {
    char open = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (open != 0) {
            if (c == open) {
                open = 0;
            }
        } else if (c == '"' || c == '\'') {
            open = c;
        } else if (c == '#') {
            return i;
        }
    }
    return std::string_view::npos;
}

// The table a header line names ("[editor]", "[ \"editor\" ]" and "[[editor]]" all name editor),
// or nothing for a line that is not a header. A comment after the header is allowed, as TOML
// allows it: missing such a header would append a second [editor] table and break the file.
std::optional<std::string_view> tableHeader(std::string_view line) {
    std::string_view t = line;
    if (size_t c = commentStart(t); c != std::string_view::npos) {
        t = t.substr(0, c);
    }
    t = Trim(t);
    if (!t.starts_with('[') || !t.ends_with(']')) {
        return std::nullopt;
    }
    std::string_view name = trimChars(t, "[]");
    name = Trim(name);
    name = trimChars(name, "\"'");
    return Trim(name);
}

// Whether `line` assigns `key`, written bare or quoted.
bool setsKey(std::string_view line, std::string_view key) {
    std::string_view t = Trim(line);
    for (const std::string& form :
         {std::string(key), fmt::format("\"{}\"", key), fmt::format("'{}'", key)}) {
        if (t.starts_with(form) && Trim(t.substr(form.size())).starts_with('=')) {
            return true;
        }
    }
    return false;
}

// `line` with the value after its first "=" replaced by `quoted`, keeping what comes before the
// "=", a trailing comment and a carriage return at the end.
std::string rewriteLine(std::string_view line, std::string_view quoted) {
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
        return std::string(line);
    }
    const bool cr = line.ends_with('\r');
    std::string_view rest = line.substr(eq + 1);
    std::string out(line.substr(0, eq + 1));
    out += ' ';
    out += quoted;
    if (size_t c = commentStart(rest); c != std::string_view::npos) {
        out += ' ';
        out += Trim(rest.substr(c));
    }
    if (cr) {
        out += '\r';
    }
    return out;
}

std::vector<std::string_view> splitLines(std::string_view data) {
    std::vector<std::string_view> lines;
    while (true) {
        size_t nl = data.find('\n');
        lines.push_back(data.substr(0, nl));
        if (nl == std::string_view::npos) {
            return lines;
        }
        data.remove_prefix(nl + 1);
    }
}

}  // namespace

std::string Path(const std::string& projectDir, const profile::Profile& profile) {
    return profile::JoinPath(profile::JoinPath(projectDir, profile.ProjectDir()),
                             std::string(fileName));
}

bool Exists(const std::string& projectDir, const profile::Profile& profile) {
    return projectfile::IsRegularFile(Path(projectDir, profile));
}

Expected<Settings> Load(const std::string& projectDir, const profile::Profile& profile) {
    const std::string path = Path(projectDir, profile);
    auto data = projectfile::ReadFile(path);
    if (!data) {
        if (Is(data.error(), projectfile::ErrNoFile)) {
            return Fail(MakeError(ErrNotFound, path));
        }
        return Fail(Wrap("reading " + path, data.error()));
    }
    auto s = decode(*data);
    if (!s) {
        return Fail(Wrap("reading " + path, s.error()));
    }
    return s;
}

projectfile::Created Create(const std::string& projectDir, const std::string& themeName,
                            const profile::Profile& profile) {
    projectfile::Created c{Path(projectDir, profile), {}};
    if (Exists(projectDir, profile)) {
        c.Result = Fail(MakeError(ErrExists, c.Path));
        return c;
    }
    const std::string data =
        profile::FillTemplate(profile.Templates.Settings,
                              {quote(themeName), quote(FormatDuration(DefaultAutosaveDelay))});
    c.Result = projectfile::Write(c.Path, data);
    return c;
}

Status SetTheme(const std::string& path, const std::string& themeName) {
    auto data = projectfile::ReadFile(path);
    if (!data) {
        return Fail(Wrap("reading " + path, data.error()));
    }
    return projectfile::Write(path, replaceKey(*data, editorTable, "theme", themeName));
}

std::string quote(std::string_view value) {
    std::string out = "\"";
    for (char c : value) {
        switch (c) {
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            default:
                // Other control characters are not allowed raw in a TOML string.
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
                    out += fmt::format("\\u{:04X}", static_cast<unsigned>(c));
                } else {
                    out += c;
                }
        }
    }
    out += '"';
    return out;
}

std::string replaceKey(std::string_view data, std::string_view table, std::string_view key,
                       std::string_view value) {
    const std::string quoted = quote(value);
    std::vector<std::string_view> lines = splitLines(data);

    std::optional<size_t> header;  // the first header of `table`
    std::optional<size_t> setter;
    bool inTable = false;
    for (size_t i = 0; i < lines.size() && !setter; ++i) {
        if (auto name = tableHeader(lines[i])) {
            inTable = *name == table;
            if (inTable && !header) {
                header = i;
            }
        } else if (inTable && setsKey(lines[i], key)) {
            setter = i;
        }
    }

    std::vector<std::string> out(lines.begin(), lines.end());
    if (setter) {
        out[*setter] = rewriteLine(lines[*setter], quoted);
    } else if (header) {
        std::string line = fmt::format("{} = {}", key, quoted);
        if (lines[*header].ends_with('\r')) {
            line += '\r';
        }
        out.insert(out.begin() + static_cast<ptrdiff_t>(*header) + 1, std::move(line));
    } else {
        // The whole table is new: follow the file's line ends.
        const std::string_view eol = data.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
        std::string text(data);
        if (!text.empty() && !text.ends_with('\n')) {
            text += eol;
        }
        if (!Trim(text).empty()) {
            text += eol;
        }
        text += fmt::format("[{}]{}{} = {}{}", table, eol, key, quoted, eol);
        return text;
    }

    std::string text;
    for (size_t i = 0; i < out.size(); ++i) {
        if (i > 0) {
            text += '\n';
        }
        text += out[i];
    }
    return text;
}

}  // namespace tavrin::settings
