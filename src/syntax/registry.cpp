/*
 * Keeps one process-wide table of language definitions, keyed by name. The table is built on first
 * use from the markup, data-file and script families, and Register adds or replaces entries in it.
 * Find hands out pointers into the table. LanguageOf picks a language for a file from its
 * extension, then its file name, then a "#!" first line. Highlight runs a language's highlighter
 * and keeps the result to one entry per text line.
 */
#include "syntax/registry.hpp"

#include <algorithm>
#include <map>

#include "base/path.hpp"
#include "base/utf8.hpp"
#include "syntax/data_files.hpp"
#include "syntax/markup.hpp"
#include "syntax/scripts.hpp"

namespace tavrin::syntax {
namespace {

// The languages the framework colours itself. Each line-scanner language adds its definition
// here together with its scanner; Go is registered by the application at start-up.
std::vector<Definition> builtinDefinitions() {
    std::vector<Definition> out;
    // Families are appended in this order; when two of them define the same name, insert_or_assign
    // below keeps the later one.
    for (auto family : {markupDefinitions, dataFileDefinitions, scriptDefinitions}) {
        for (Definition& d : family()) {
            out.push_back(std::move(d));
        }
    }
    return out;
}

// Keyed by name, so iteration gives the byte order that Registered promises.
std::map<std::string, Definition>& registry() {
    // A function-local static, so it is built once, on the first call from anywhere; Register and
    // Find then work on this same map.
    static std::map<std::string, Definition> defs = [] {
        std::map<std::string, Definition> m;
        for (Definition& d : builtinDefinitions()) {
            std::string name = d.Language.Name();
            m.insert_or_assign(std::move(name), std::move(d));
        }
        return m;
    }();
    return defs;
}

// The white-space separated fields of s, as Go's strings.Fields splits them.
std::vector<std::string_view> fields(std::string_view s) {
    std::vector<std::string_view> out;
    size_t i = 0;
    size_t start = std::string_view::npos;
    while (i < s.size()) {
        auto [r, n] = utf8::DecodeRune(s.substr(i));
        // A byte that does not decode (RuneError of length one) never counts as space, so it stays
        // inside its field; i always moves on by n.
        bool space = !(r == utf8::RuneError && n == 1) && utf8::IsSpace(r);
        if (space && start != std::string_view::npos) {
            out.push_back(s.substr(start, i - start));
            start = std::string_view::npos;
        } else if (!space && start == std::string_view::npos) {
            start = i;
        }
        i += n;
    }
    if (start != std::string_view::npos) {
        out.push_back(s.substr(start));
    }
    return out;
}

}  // namespace

void Register(Definition def) {
    std::string name = def.Language.Name();
    // A new name first gets a default-constructed entry; an existing entry is overwritten with the
    // new definition.
    auto [it, inserted] = registry().try_emplace(std::move(name));
    // Assign in place so that pointers handed out by Find stay valid.
    it->second = std::move(def);
}

std::vector<Language> Registered() {
    std::vector<Language> out;
    for (const auto& [name, def] : registry()) {
        out.push_back(Language(name));
    }
    return out;
}

const Definition* Find(const Language& language) {
    auto& defs = registry();
    auto it = defs.find(language.Name());
    return it == defs.end() ? nullptr : &it->second;
}

Language LanguageOf(std::string_view path, std::string_view firstLine) {
    const auto& defs = registry();
    const std::string base = BaseName(path);

    if (size_t dot = base.rfind('.'); dot != std::string_view::npos) {
        std::string ext = utf8::Lower(base.substr(dot));
        const Definition* found = nullptr;
        // Every definition is checked, so when several list the same extension, the last one in
        // name order wins. The extension runs from the last dot and is lowercased: "Notes.MD"
        // gives ".md", "a.tar.gz" gives ".gz", and a dotfile such as ".bashrc" is all extension.
        for (const auto& [name, def] : defs) {
            if (std::find(def.Extensions.begin(), def.Extensions.end(), ext) !=
                def.Extensions.end()) {
                found = &def;
            }
        }
        if (found != nullptr) {
            return found->Language;
        }
    }

    std::string lowered = utf8::Lower(base);
    // The stem runs to the first dot, so "makefile.am" has the stem "makefile" and matches a
    // definition listing "Makefile". A leading dot makes the stem empty, and an empty stem is not
    // compared.
    std::string_view stem = std::string_view(lowered).substr(0, lowered.find('.'));
    const Definition* byName = nullptr;
    for (const auto& [name, def] : defs) {
        for (const std::string& f : def.Filenames) {
            std::string want = utf8::Lower(f);
            if (!want.empty() && (want == lowered || (!stem.empty() && want == stem))) {
                byName = &def;
            }
        }
    }
    if (byName != nullptr) {
        return byName->Language;
    }

    if (firstLine.size() >= 2 && firstLine.starts_with("#!")) {
        // Fields are tried in order, with any directory stripped, so "#!/usr/bin/env python3"
        // tries "env" and then "python3". The first field that some definition lists as a shebang
        // decides.
        for (std::string_view field : fields(firstLine)) {
            if (size_t slash = field.rfind('/'); slash != std::string_view::npos) {
                field = field.substr(slash + 1);
            }
            for (const auto& [name, def] : defs) {
                if (std::find(def.Shebangs.begin(), def.Shebangs.end(), field) !=
                    def.Shebangs.end()) {
                    return def.Language;
                }
            }
        }
    }
    return Language();
}

int CountLines(std::string_view text) {
    // One more than the number of LFs: "" counts as one line and "a\n" as two.
    return static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
}

LineSpans Highlight(const Language& language, std::string_view text) {
    const Definition* def = Find(language);
    if (def == nullptr || !def->Highlight) {
        // No definition or no highlighter: the result is sized to one entry per line, with nothing
        // coloured.
        return LineSpans(static_cast<size_t>(CountLines(text)));
    }
    // Whatever the highlighter returns is cut or padded below to exactly CountLines(text) entries.
    LineSpans out = def->Highlight(text);
    // A highlighter that miscounts lines must not make the view index past the end.
    out.resize(static_cast<size_t>(CountLines(text)));
    return out;
}

}  // namespace tavrin::syntax
