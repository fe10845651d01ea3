// Fuzzes Go colouring and the highlight cache: the input is a text followed by an edit script.
// After each edit, what the cache gives for the lines it is asked about must equal highlighting
// the whole text, and the whole-text spans must stay inside their lines.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "golang/highlight.hpp"
#include "syntax/cache.hpp"
#include "syntax/editable_lines.hpp"
#include "syntax/line_index.hpp"

namespace {

using namespace tavrin;

void check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

// The edit script: bytes read from the end of the input, while the text is its front.
struct Script {
    std::string_view bytes;
    size_t pos = 0;
    bool more() const { return pos < bytes.size(); }
    size_t next() { return more() ? static_cast<unsigned char>(bytes[pos++]) : 0; }
};

void compare(syntax::Cache& cache, const syntax::testhelp::EditableLines& src, int from, int to) {
    std::string text = src.Text();
    syntax::LineSpans want = golang::highlight(text);
    check(static_cast<int>(want.size()) == src.LineCount());
    syntax::LineIndex index(text);
    for (int i = 0; i < src.LineCount(); ++i) {
        int prevEnd = 0;
        for (const syntax::Span& s : want[static_cast<size_t>(i)]) {
            check(s.Start >= prevEnd && s.Start < s.End && s.End <= index.RuneLen(i));
            prevEnd = s.End;
        }
    }
    cache.Update(src);
    for (int i = std::max(from, 0); i < std::min(to, src.LineCount()); ++i) {
        check(cache.Line(i) == want[static_cast<size_t>(i)]);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool registered = (golang::Register(), true);
    (void)registered;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    // "\xff\xfe\xfd" separates the text from the edit script, when present.
    size_t sep = input.find("\xff\xfe\xfd");
    std::string_view text = input.substr(0, sep);
    Script script{sep == std::string_view::npos ? std::string_view() : input.substr(sep + 3)};

    syntax::testhelp::EditableLines src(text);
    syntax::Cache cache(syntax::Language("go"));
    compare(cache, src, 0, src.LineCount());
    static const char* pieces[] = {"\n", "`", "/*", "*/", "//", "\"", "'", "(", "x", "func", "\r"};
    for (int edits = 0; script.more() && edits < 64; ++edits) {
        int line0 = static_cast<int>(script.next() % static_cast<size_t>(src.LineCount()));
        size_t col0 = script.next() % (src.Line(line0).size() + 1);
        int line1 = std::min(src.LineCount() - 1, line0 + static_cast<int>(script.next() % 3));
        size_t col1 = line1 == line0
                          ? col0 + std::min(src.Line(line0).size() - col0, script.next() % 4)
                          : script.next() % (src.Line(line1).size() + 1);
        std::string insert = pieces[script.next() % std::size(pieces)];
        src.SetMinimalReports(script.next() % 2 == 0);
        src.Replace(line0, col0, line1, col1, insert);
        int top = static_cast<int>(script.next() % static_cast<size_t>(src.LineCount()));
        compare(cache, src, top, top + 20);
    }
    compare(cache, src, 0, src.LineCount());
    return 0;
}
