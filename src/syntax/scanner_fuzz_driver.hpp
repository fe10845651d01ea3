#pragma once

// The fuzz driver the line-scanner families share. The input is a text, optionally followed by
// "\xff\xfe\xfd" and an edit script; its first byte picks one language of the family. Whatever
// the bytes: every language's spans stay inside their lines, ordered and apart, and after each
// edit the highlight cache gives what highlighting the whole text gives.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "syntax/cache.hpp"
#include "syntax/editable_lines.hpp"
#include "syntax/line_index.hpp"
#include "syntax/registry.hpp"

namespace tavrin::syntax::fuzzing {

inline void Check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

// Bytes read from the end of the input, while the text is its front.
struct Script {
    std::string_view bytes;
    size_t pos = 0;
    bool More() const { return pos < bytes.size(); }
    size_t Next() { return More() ? static_cast<unsigned char>(bytes[pos++]) : 0; }
};

inline void CheckLines(const Language& language, Cache& cache, const testhelp::EditableLines& src,
                       int from, int to) {
    std::string text = src.Text();
    LineSpans want = Highlight(language, text);
    Check(static_cast<int>(want.size()) == src.LineCount());
    LineIndex index(text);
    for (int i = 0; i < src.LineCount(); ++i) {
        int prevEnd = 0;
        for (const Span& s : want[static_cast<size_t>(i)]) {
            Check(s.Start >= prevEnd && s.Start < s.End && s.End <= index.RuneLen(i));
            prevEnd = s.End;
        }
    }
    cache.Update(src);
    for (int i = std::max(from, 0); i < std::min(to, src.LineCount()); ++i) {
        Check(cache.Line(i) == want[static_cast<size_t>(i)]);
    }
}

inline int FuzzFamily(const std::vector<Language>& family, const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const Language& language = family[data[0] % family.size()];
    std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    size_t sep = input.find("\xff\xfe\xfd");
    std::string_view text = input.substr(0, sep);
    Script script{sep == std::string_view::npos ? std::string_view() : input.substr(sep + 3)};

    testhelp::EditableLines src(text);
    Cache cache(language);
    CheckLines(language, cache, src, 0, src.LineCount());
    // The openers and closers of every multi-line construct of the families, and line ends.
    static const char* pieces[] = {
        "\n",  "\r",     " ",   "    ", "x",  "<!--", "-->", "<![CDATA[", "]]>", "```",
        "~~~", "\"\"\"", "'''", "\"",   "'",  "`",    "/*",  "*/",        "\\",  "|",
        ">-",  ": ",     "- ",  "#",    "$(", "${",   "<",   "&",
    };
    for (int edits = 0; script.More() && edits < 64; ++edits) {
        int line0 = static_cast<int>(script.Next() % static_cast<size_t>(src.LineCount()));
        size_t col0 = script.Next() % (src.Line(line0).size() + 1);
        int line1 = std::min(src.LineCount() - 1, line0 + static_cast<int>(script.Next() % 3));
        size_t col1 = line1 == line0
                          ? col0 + std::min(src.Line(line0).size() - col0, script.Next() % 4)
                          : script.Next() % (src.Line(line1).size() + 1);
        std::string insert = pieces[script.Next() % std::size(pieces)];
        src.SetReporting(script.Next() % 8 != 0);
        src.SetMinimalReports(script.Next() % 2 == 0);
        src.Replace(line0, col0, line1, col1, insert);
        int top = static_cast<int>(script.Next() % static_cast<size_t>(src.LineCount()));
        CheckLines(language, cache, src, top, top + 20);
    }
    CheckLines(language, cache, src, 0, src.LineCount());
    return 0;
}

}  // namespace tavrin::syntax::fuzzing
