/*
 * Loads a theme by name from a user directory file or from the embedded TOML copies, resolves its
 * chain of `inherits` and its dotted keys, and hands `Load` a name, a description and a style map.
 * Control runs `Load` → `loadNamed` (check the name, prefer the user file, map a retired name,
 * else the embedded file) → `parse` → `decode`, then `inheritedStyles`, which recurses through
 * `loadNamed` with the depth raised by one, then `resolveStyles`. `lookup` serves both resolution
 * and `Theme::Style`, so a key falls back along its dots the same way in both. Nothing is cached:
 * every call reads its files again.
 */
#include "theme/theme.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <utility>

#include <fmt/format.h>
#include "base/path.hpp"
#include "base/toml.hpp"

#include "theme/color.hpp"
#include "theme/embedded.hpp"

namespace tavrin::theme {
namespace {

using platform::Style;
using StyleMap = Theme::StyleMap;

// A theme may have this many ancestors; one more means a chain too long to be meant, or a loop.
constexpr int maxInheritDepth = 16;

// Names that themes were once published under, kept so that settings naming them still work.
struct RetiredName {
    std::string_view from, to;
};
// The alias is applied only after the user directory has been searched, so a user file
// `monochrome.toml` still wins over it; the old name is not an embedded file, so `Available` does
// not list it.
constexpr RetiredName retiredNames[] = {{"monochrome", "monochrome-dark"}};

constexpr std::string_view themeSuffix = ".toml";

// One value of a theme file's `colors` table. Empty colour texts keep the parent's colour.
struct Entry {
    // Empty, or any text `KeepsParentColor` accepts; such texts keep the parent key's colour
    // instead of being parsed.
    std::string fg;
    std::string bg;
    // Only the attributes set to true are ORed in here; false adds nothing.
    uint16_t attrs = platform::AttrNone;
};

// A theme file as decoded, before inheritance and colours are resolved.
struct File {
    std::string name;
    std::string description;
    std::string inherits;
    // Kept in the table's own iteration order; `resolveStyles` sorts before applying, so this
    // order has no effect on the result.
    std::vector<std::pair<std::string, Entry>> colors;
};

// A theme as parsed, before the caller settles its name.
struct Parsed {
    std::string name;
    std::string description;
    StyleMap styles;
};

// Strips one dotted segment at a time until some key is stored: "window.frame.active" tries
// "window.frame", then "window", then falls to "default". Only whole segments are dropped, so
// "windows" never matches "window".
Style lookup(const StyleMap& styles, std::string_view key) {
    for (;;) {
        if (auto it = styles.find(key); it != styles.end()) {
            return it->second;
        }
        // A trailing dot drops to the text before it: "window." becomes "window", and "." becomes
        // "", which matches nothing and has no dot, so the loop ends.
        auto dot = key.rfind('.');
        if (dot == std::string_view::npos) {
            break;
        }
        key = key.substr(0, dot);
    }
    auto it = styles.find("default");
    // `FallbackStyle` is reached only for a map without "default"; both the `Theme` constructor
    // and `resolveStyles` add one, so their maps never get this far.
    return it != styles.end() ? it->second : FallbackStyle;
}

// ---- decoding ----

// Absent is fine (the field keeps its zero value); present with another type is an error.
Status getString(const toml::table& t, std::string_view key, std::string_view path,
                 std::string& out) {
    const toml::node* n = t.get(key);
    if (n == nullptr) {
        return {};
    }
    // A present value of another TOML type is an error rather than being ignored, unlike keys the
    // format does not know.
    const auto* v = n->as_string();
    if (v == nullptr) {
        return Fail(TomlTypeError(*n, path, "a string"));
    }
    out = v->get();
    return {};
}

struct AttrField {
    std::string_view key;
    uint16_t attr;
};
constexpr AttrField attrFields[] = {
    {"bold", platform::AttrBold},     {"underline", platform::AttrUnderline},
    {"italic", platform::AttrItalic}, {"reverse", platform::AttrReverse},
    {"dim", platform::AttrDim},       {"blink", platform::AttrBlink},
};

// `path` is the dotted location used in error texts, e.g. colors."a.b", with ".fg", ".bold" and so
// on appended for the fields.
Expected<Entry> decodeEntry(const toml::node& n, const std::string& path) {
    const auto* t = n.as_table();
    if (t == nullptr) {
        return Fail(TomlTypeError(n, path, "a table"));
    }
    Entry e;
    if (auto s = getString(*t, "fg", path + ".fg", e.fg); !s) {
        return Fail(s.error());
    }
    if (auto s = getString(*t, "bg", path + ".bg", e.bg); !s) {
        return Fail(s.error());
    }
    // Keys other than fg, bg and the six attributes are skipped without error.
    for (const AttrField& f : attrFields) {
        const toml::node* v = t->get(f.key);
        if (v == nullptr) {
            continue;
        }
        const auto* b = v->as_boolean();
        if (b == nullptr) {
            return Fail(TomlTypeError(*v, fmt::format("{}.{}", path, f.key), "a boolean"));
        }
        if (b->get()) {
            e.attrs |= f.attr;
        }
    }
    return e;
}

// Checks only the TOML types; colour texts are parsed later in `resolveStyles`, so an unknown
// colour is reported there, with its key and field.
Expected<File> decode(std::string_view data) {
    auto parsed = ParseToml(data);
    if (!parsed) {
        return Fail(parsed.error());
    }
    const toml::table& root = *parsed;
    File f;
    for (auto [key, out] : {std::pair{"name", &f.name}, std::pair{"description", &f.description},
                            std::pair{"inherits", &f.inherits}}) {
        // The key doubles as the error path, giving texts such as "name: expected a string".
        if (auto s = getString(root, key, key, *out); !s) {
            return Fail(s.error());
        }
    }
    const toml::node* colors = root.get("colors");
    // A file without a `colors` table is valid; its theme is then exactly what it inherits.
    if (colors == nullptr) {
        return f;
    }
    const auto* table = colors->as_table();
    if (table == nullptr) {
        return Fail(TomlTypeError(*colors, "colors", "a table"));
    }
    for (const auto& [key, value] : *table) {
        std::string name(key.str());
        auto e = decodeEntry(value, fmt::format("colors.{}", Quote(name)));
        if (!e) {
            return Fail(e.error());
        }
        f.colors.emplace_back(std::move(name), std::move(*e));
    }
    return f;
}

// ---- resolution ----

// Shallower keys first, so that a key's parent is settled before the key itself; ties in byte
// order, so the result never depends on the order of the file.
bool byDepth(std::string_view a, std::string_view b) {
    // Depth is the number of dots: "default" is 0, "window.frame.active" is 2.
    auto da = std::count(a.begin(), a.end(), '.');
    auto db = std::count(b.begin(), b.end(), '.');
    if (da != db) {
        return da < db;
    }
    // Equal depths fall to byte order. Example: "button" < "default" < "window", so "button"
    // resolves from the inherited default while "window" already sees this file's new default.
    return a < b;
}

std::string_view parentKey(std::string_view key) {
    auto dot = key.rfind('.');
    // A key without a dot, "default" included, has "default" as its parent, so the file's own
    // `default` entry starts from the inherited one.
    return dot == std::string_view::npos ? std::string_view("default") : key.substr(0, dot);
}

// `keep` is the parent's colour, returned unchanged when the text asks to keep it; a parse error
// is wrapped with "fg" or "bg".
Expected<platform::Color> entryColor(std::string_view text, platform::Color keep,
                                     std::string_view field) {
    if (KeepsParentColor(text)) {
        return keep;
    }
    auto c = ParseColor(text);
    if (!c) {
        return Fail(Wrap(field, c.error()));
    }
    return *c;
}

// Applies the file's entries onto the inherited map. Each entry starts from its parent key as
// resolved so far, never from the inherited value of the key itself: a child theme that sets
// `window` recolours an inherited `window.frame` only if it also sets that key.
Expected<StyleMap> resolveStyles(const std::vector<std::pair<std::string, Entry>>& entries,
                                 StyleMap base) {
    // Guarantees the parent lookup below always finds a "default", even when the base map is
    // empty.
    base.try_emplace("default", FallbackStyle);
    std::vector<const std::pair<std::string, Entry>*> order;
    order.reserve(entries.size());
    for (const auto& e : entries) {
        order.push_back(&e);
    }
    // Pointers are sorted, so the entries stay in file order while being applied shallowest first.
    std::sort(order.begin(), order.end(),
              [](const auto* a, const auto* b) { return byDepth(a->first, b->first); });
    for (const auto* item : order) {
        const auto& [key, entry] = *item;
        // Reads `base` as changed by the entries already applied, which are all shallower, so
        // "window.frame" builds on this file's "window" if it has one.
        Style s = lookup(base, parentKey(key));
        auto fg = entryColor(entry.fg, s.Fg, "fg");
        if (!fg) {
            return Fail(Wrap(fmt::format("colors.{}", Quote(key)), fg.error()));
        }
        auto bg = entryColor(entry.bg, s.Bg, "bg");
        if (!bg) {
            return Fail(Wrap(fmt::format("colors.{}", Quote(key)), bg.error()));
        }
        s.Fg = *fg;
        s.Bg = *bg;
        // ORed onto the parent's attributes: an entry can add attributes but never clear one its
        // parent key has.
        s.Attrs |= entry.attrs;
        // Replaces the key's inherited value outright; it was never used as a starting point.
        base.insert_or_assign(key, s);
    }
    return base;
}

// ---- loading ----

Expected<Parsed> loadNamed(std::string_view name, const std::string& userDir, int depth);

Expected<StyleMap> inheritedStyles(const std::string& parent, const std::string& userDir,
                                   int depth) {
    if (parent.empty()) {
        // Without a parent, the only base is the fallback default.
        return StyleMap{{"default", FallbackStyle}};
    }
    // `Load` starts at depth 0 and each inherits step adds one; a theme at depth 16 may still
    // exist but may not have a parent. Example: c0…c16 loads, since c16 at depth 16 has none; if
    // c16 inherits c17 this check fails.
    if (depth >= maxInheritDepth) {
        return Fail(MakeError(
            fmt::format("inherits: chain deeper than {}, probably a loop", maxInheritDepth)));
    }
    // Going back through `loadNamed` means a parent can itself be a user file, even under a
    // built-in child.
    auto p = loadNamed(parent, userDir, depth + 1);
    if (!p) {
        return Fail(Wrap(fmt::format("inherits {}", Quote(parent)), p.error()));
    }
    // Only the parent's styles are taken; its name and description are dropped.
    return std::move(p->styles);
}

Expected<Parsed> parse(std::string_view data, const std::string& userDir, int depth) {
    auto f = decode(data);
    if (!f) {
        // Type errors from `decode` are wrapped as "invalid TOML" too, not only syntax errors.
        return Fail(Wrap("invalid TOML", f.error()));
    }
    auto base = inheritedStyles(f->inherits, userDir, depth);
    if (!base) {
        return Fail(base.error());
    }
    auto styles = resolveStyles(f->colors, std::move(*base));
    if (!styles) {
        return Fail(styles.error());
    }
    return Parsed{std::move(f->name), std::move(f->description), std::move(*styles)};
}

// Reads the whole file in 16 KiB chunks until `read` returns 0. A directory fails at `read`, which
// gives the "is a directory" text the tests expect.
Expected<std::string> readFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return Fail(MakeError(ErrnoText(errno)));
    }
    std::string data;
    char buf[16384];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            // An interrupted read is retried rather than reported.
            if (errno == EINTR) {
                continue;
            }
            // errno is saved first because `close` may overwrite it.
            int err = errno;
            ::close(fd);
            return Fail(MakeError(ErrnoText(err)));
        }
        if (n == 0) {
            break;
        }
        data.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return data;
}

Expected<Parsed> loadFileAt(const std::string& path, const std::string& userDir, int depth) {
    auto data = readFile(path);
    if (!data) {
        return Fail(Wrap(fmt::format("theme: read {}", path), data.error()));
    }
    auto p = parse(*data, userDir, depth);
    if (!p) {
        return Fail(Wrap(fmt::format("theme: {}", path), p.error()));
    }
    // Without a `name`, the file name stands in, minus ".toml": "only-syntax.toml" becomes
    // "only-syntax".
    if (p->name.empty()) {
        std::string base = BaseName(path);
        if (base.ends_with(themeSuffix)) {
            base.resize(base.size() - themeSuffix.size());
        }
        p->name = base;
    }
    return p;
}

// Theme names become file names, so anything that could leave the theme directory is refused.
Status validateName(std::string_view name) {
    if (name.empty()) {
        return Fail(MakeError(ErrNotFound, "empty name"));
    }
    // Any "..", even inside a name such as "x..y", is refused, as are both slash kinds.
    if (name.find_first_of("/\\") != std::string_view::npos ||
        name.find("..") != std::string_view::npos) {
        return Fail(
            MakeError(ErrNotFound, fmt::format("{} is not a plain theme name", Quote(name))));
    }
    return {};
}

std::string joinPath(const std::string& dir, std::string_view file) {
    // Avoids a doubled slash when the directory is given with a trailing one.
    if (dir.ends_with('/')) {
        return fmt::format("{}{}", dir, file);
    }
    return fmt::format("{}/{}", dir, file);
}

// Any kind of entry counts, a dangling link or a directory too: the user meant to replace the
// theme, and reading it then reports what is wrong instead of silently using the built-in one.
bool entryExists(const std::string& path) {
    // `lstat` does not follow links, so a dangling link counts as present.
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

Expected<Parsed> loadNamed(std::string_view name, const std::string& userDir, int depth) {
    if (auto ok = validateName(name); !ok) {
        return Fail(ok.error());
    }
    // The user file is tried before the retired-name mapping and before the embedded themes, which
    // is what lets a user replace either.
    if (!userDir.empty()) {
        std::string path = joinPath(userDir, fmt::format("{}{}", name, themeSuffix));
        if (entryExists(path)) {
            return loadFileAt(path, userDir, depth);
        }
    }
    for (const RetiredName& r : retiredNames) {
        if (name == r.from) {
            name = r.to;
        }
    }
    // Names are compared exactly, so "Tavrin-Classic" is not found.
    const auto files = EmbeddedThemes();
    auto it = std::find_if(files.begin(), files.end(),
                           [&](const EmbeddedFile& f) { return f.Name == name; });
    if (it == files.end()) {
        return Fail(MakeError(ErrNotFound, Quote(name)));
    }
    // The user directory is passed on, so an embedded theme whose parent has a user replacement
    // inherits that replacement.
    auto p = parse(it->Data, userDir, depth);
    if (!p) {
        return Fail(Wrap(fmt::format("theme: embedded {}", name), p.error()));
    }
    // Uses the name after the alias, so "monochrome" yields "monochrome-dark" if the file sets no
    // name.
    if (p->name.empty()) {
        p->name = name;
    }
    return p;
}

}  // namespace

Theme::Theme(std::string name, std::string description, StyleMap styles)
    : name_(std::move(name)), description_(std::move(description)), styles_(std::move(styles)) {
    // `try_emplace` keeps a "default" already given and adds the fallback only when it is missing.
    styles_.try_emplace("default", FallbackStyle);
}

platform::Style Theme::Style(std::string_view key) const { return lookup(styles_, key); }

const std::vector<std::string_view>& AllKeys() {
    // Built once on first call; the tests expect 68 distinct keys.
    static const std::vector<std::string_view> keys{
        "default",
        "desktop",
        "shadow",
        "menu.bar",
        "menu.item",
        "menu.selected",
        "menu.shortcut",
        "menu.disabled",
        "window.frame.active",
        "window.frame.inactive",
        "window.title.active",
        "window.title.inactive",
        "window.body",
        "statusbar",
        "statusbar.key",
        "statusbar.hint",
        "scrollbar",
        "scrollbar.thumb",
        "dialog.frame",
        "dialog.body",
        "dialog.title",
        "dialog.label",
        "button",
        "button.focused",
        "button.shortcut",
        "input",
        "input.focused",
        "input.selection",
        "list",
        "list.selected",
        "list.unfocused",
        "checkbox",
        "checkbox.focused",
        "editor.text",
        "editor.selection",
        "editor.linenumber",
        "editor.currentline",
        "editor.cursor",
        "terminal.text",
        "terminal.cursor",
        "tree.text",
        "tree.directory",
        "tree.selected",
        "tree.unfocused",
        "syntax.identifier",
        "syntax.keyword",
        "syntax.type",
        "syntax.builtin",
        "syntax.constant",
        "syntax.function",
        "syntax.string",
        "syntax.char",
        "syntax.number",
        "syntax.comment",
        "syntax.operator",
        "syntax.punctuation",
        "syntax.heading",
        "syntax.tag",
        "syntax.attribute",
        "syntax.emphasis",
        "syntax.link",
        "completion.frame",
        "completion.item",
        "completion.selected",
        "completion.detail",
        "diagnostic.error",
        "diagnostic.warning",
        "diagnostic.info",
    };
    return keys;
}

Expected<ThemePtr> Load(std::string_view name, const std::string& userDir) {
    // Depth 0 marks the requested theme itself, with no ancestors counted yet.
    auto p = loadNamed(name, userDir, 0);
    if (!p) {
        return Fail(p.error());
    }
    return std::make_shared<const Theme>(std::move(p->name), std::move(p->description),
                                         std::move(p->styles));
}

ThemePtr Default(const std::string& userDir) {
    // On failure the error is discarded; the bare theme below has the lower-case file name, no
    // description and only "default".
    if (auto t = Load("tavrin-classic", userDir)) {
        return *t;
    }
    return std::make_shared<const Theme>("tavrin-classic", "", StyleMap{});
}

std::vector<std::string> Available(const std::string& userDir) {
    std::vector<std::string> names;
    for (const EmbeddedFile& f : EmbeddedThemes()) {
        names.emplace_back(f.Name);
    }
    if (!userDir.empty()) {
        std::error_code ec;
        // The `error_code` forms never throw: a missing or unreadable directory sets `ec` and the
        // loop does not run.
        std::filesystem::directory_iterator it(userDir, ec);
        // `increment(ec)` ends the loop on the first iteration error instead of throwing.
        for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
            std::error_code kindErr;
            // Follows links: a link to a directory is no more a theme than the directory is.
            if (it->is_directory(kindErr)) {
                // If `is_directory` fails, `kindErr` is set and the result is false, so the entry
                // is still counted.
                continue;
            }
            std::string file = it->path().filename().string();
            // Only names ending exactly in ".toml" count; "notes.txt" is skipped.
            if (file.ends_with(themeSuffix)) {
                names.push_back(file.substr(0, file.size() - themeSuffix.size()));
            }
        }
    }
    // Byte order puts capitals first ("Alpha" before "cobalt"); `unique` then drops a user file
    // that repeats a built-in name.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

}  // namespace tavrin::theme
