/*
 * Tests the protocol helpers that the language client relies on. They cover column conversion
 * between runes and UTF-16 units, conversion between file URIs and paths, canonical paths, snippet
 * stripping in completions, kind names, JSON string encoding and SharedText's pieces. Most tests
 * are tables, and each case is wrapped in SCOPED_TRACE so that a failure names its input.
 */
#include "lsp/protocol.hpp"

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include "testkit/temp_dir.hpp"

namespace tavrin::lsp {
namespace {

// RuneToUTF16 counts UTF-16 units up to a rune column. In "a😀b", column 2 covers 'a' and the
// emoji, so it gives 1 + 2 = 3 units. A column past the end clamps to the line's total, here 4.
TEST(Coordinates, UTF16ColumnsCountAstralRunesTwice) {
    struct Case {
        std::string_view line;
        int column;
        int want;
    };
    const Case toUTF16[] = {
        {"a😀b", 2, 3},
        {"a😀b", 3, 4},
        {"a😀b", 9, 4},
        {"héllo", 2, 2},
        {"", 5, 0},
        {"\xff"
         "a",
         1, 1},  // an invalid byte is one rune of one unit
    };
    for (const Case& c : toUTF16) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(RuneToUTF16(c.line, c.column), c.want);
    }
    // UTF16ToRune goes the other way. Unit 2 lies between the emoji's two halves, so it rounds up
    // to rune 2, the same answer as unit 3. A unit past the end clamps to the rune count.
    const Case toRune[] = {
        {"a😀b", 2, 2},  // inside the surrogate pair: the rune after it
        {"a😀b", 3, 2}, {"a😀b", 1, 1}, {"a😀b", 4, 3}, {"ab", 9, 2}, {"ab", 0, 0},
    };
    for (const Case& c : toRune) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(UTF16ToRune(c.line, c.column), c.want);
    }
}

// PathToURI percent-encodes spaces, each byte of a non-ASCII character (ï becomes %C3%AF), and the
// characters %, # and ?. The sub-delimiters in the last check pass through unchanged, and
// URIToPath reverses the encoding exactly.
TEST(Coordinates, FileURIsEscapeWhatPathsMayHoldAndComeBack) {
    testkit::TempDir dir;
    std::string real = CanonicalPath(dir.Path());  // the temporary directory may be a link
    std::string file = dir.WriteFile("my dir/naïve %#?.go", "package x\n");
    std::string uri = PathToURI(file);
    EXPECT_EQ(uri, "file://" + real + "/my%20dir/na%C3%AFve%20%25%23%3F.go");
    EXPECT_EQ(URIToPath(uri), real + "/my dir/naïve %#?.go");
    EXPECT_EQ(PathToURI("/a-b_c.~$&+,:;=@/x"), "file:///a-b_c.~$&+,:;=@/x");

    struct Case {
        std::string_view uri, path;
    };
    // URIToPath accepts the scheme in any case, drops a host and a fragment, and removes the slash
    // before a drive letter. Input that is not a file URI, or whose escapes do not parse, comes
    // back unchanged.
    const Case cases[] = {
        {"file:///home/u/p/main.go", "/home/u/p/main.go"},
        {"FILE:///x%20y", "/x y"},
        {"file://host/srv/x.go", "/srv/x.go"},
        {"file:///C:/x/y.go", "C:/x/y.go"},
        {"file:///a/b.go#frag", "/a/b.go"},
        {"https://example.com/x", "https://example.com/x"},  // not a file: unchanged
        {"file:///bad%zzescape", "file:///bad%zzescape"},    // does not parse: unchanged
        {"file:///bad%2", "file:///bad%2"},
        {"main.go", "main.go"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uri);
        EXPECT_EQ(URIToPath(c.uri), c.path);
    }
}

TEST(Coordinates, CanonicalPathsMeetThroughLinksRelativeNamesAndMissingFiles) {
    testkit::TempDir dir;
    std::string real = CanonicalPath(dir.Path());
    dir.WriteFile("proj/main.go", "package main\n");
    std::filesystem::create_directory_symlink(dir.Join("proj"), dir.Join("link"));
    EXPECT_EQ(CanonicalPath(dir.Join("link/main.go")), real + "/proj/main.go");
    EXPECT_EQ(CanonicalPath(dir.Join("link/../proj/./main.go")), real + "/proj/main.go");
    // Not written yet: the existing ancestor resolves, the rest is joined back on.
    EXPECT_EQ(CanonicalPath(dir.Join("link/new/deeper.go")), real + "/proj/new/deeper.go");
    // A path under a top directory that does not exist comes back as given.
    EXPECT_EQ(CanonicalPath("/nonexistent-root-dir/x.go"), "/nonexistent-root-dir/x.go");

    // getcwd with a null buffer allocates the name, which is why it is freed here. The old
    // directory is restored so that later tests in the process do not run inside the temporary
    // one.
    char* old = ::getcwd(nullptr, 0);
    ASSERT_EQ(::chdir(dir.Join("link").c_str()), 0);
    // A relative name resolves against the working directory, which is reached through the link,
    // and still ends at the real path.
    EXPECT_EQ(CanonicalPath("./main.go"), real + "/proj/main.go");
    EXPECT_EQ(CanonicalPath("main.go"), real + "/proj/main.go");
    ASSERT_EQ(::chdir(old), 0);
    ::free(old);
}

// Insertion keeps the text of ${n:text} and drops ${n}, $n with all its digits, and a trailing
// lone $. An empty InsertText falls back to Label.
TEST(Completion, InsertionDropsSnippetPlaceholders) {
    struct Case {
        std::string_view insert, label, want;
    };
    const Case cases[] = {
        {"Println(${1:a}, $0)", "Println", "Println(a, )"},
        {"", "Label", "Label"},
        {"f(${1})$", "", "f()"},
        {"x${1:a:b}y", "", "xa:by"},  // the first colon starts the text
        {"g(${1:a", "", "g("},        // an unclosed placeholder drops the rest
        {"$12z", "", "z"},
        {"${1:{x}", "", "{x"},  // no nesting: the first } ends it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.insert);
        CompletionItem item;
        item.InsertText = std::string(c.insert);
        item.Label = std::string(c.label);
        EXPECT_EQ(item.Insertion(), c.want);
    }
}

// An unnamed CompletionItemKind falls back to "?". An unnamed SymbolKind falls back to the empty
// string, as SymbolFile does.
TEST(Kinds, NamesAndFallbacks) {
    EXPECT_EQ(String(KindFunction), "func");
    EXPECT_EQ(String(KindTypeParameter), "typar");
    EXPECT_EQ(String(static_cast<CompletionItemKind>(11)), "?");
    EXPECT_EQ(String(SymbolTypeParameter), "type param");
    EXPECT_EQ(String(SymbolFile), "");
    EXPECT_EQ(String(static_cast<SymbolKind>(99)), "");
}

// For valid UTF-8, AppendJSONString must match json::EncodeString byte for byte. For invalid
// UTF-8, each byte that cannot start or continue a character becomes its own U+FFFD. The
// three-byte encoded surrogate therefore decodes to three replacements.
TEST(JSONString, EscapesLikeTheEncoderAndMarksEveryInvalidByte) {
    struct Case {
        std::string_view name;
        std::string text;
        std::string want;  // the decoded string; empty: the text itself
    };
    const Case cases[] = {
        {"plain", "package main\n\nfunc main() {}\n", ""},
        {"escapes", "q\"b\\/\b\f\n\r\t\x01\x1f\x7f", ""},
        {"characters", "é中😀 and a combining e\xcc\x81", ""},
        {"a stray byte",
         "a\xff"
         "b",
         "a\xef\xbf\xbd"
         "b"},
        {"a cut character", "\xe2\x82x", "\xef\xbf\xbd\xef\xbf\xbdx"},
        {"an encoded surrogate", "\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
        {"an overlong slash", "\xc0\xaf", "\xef\xbf\xbd\xef\xbf\xbd"},
        {"a cut character at the end", "abcdefgh\xf0\x9f\x98",
         "abcdefgh\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out;
        AppendJSONString(out, c.text);
        auto decoded = json::Parse(out);
        ASSERT_TRUE(decoded.has_value()) << out;
        EXPECT_EQ(decoded->get<std::string>(), c.want.empty() ? c.text : c.want);
        if (c.want.empty()) {
            EXPECT_EQ(out, json::EncodeString(c.text));
        }
    }
    // Eight bytes are looked at together: whatever needs care is found at every place of them.
    for (char special : {'"', '\\', '\n', '\x01', '\xc3'}) {
        for (size_t at = 0; at < 20; ++at) {
            std::string text(20, 'a');
            text[at] = special;
            std::string out;
            AppendJSONString(out, text);
            std::string want = special == '\xc3' ? text.replace(at, 1, "\xef\xbf\xbd") : text;
            EXPECT_EQ(json::Parse(out).value_or(nullptr), want) << "at " << at;
        }
    }
}

TEST(SharedText, KeepsWhatLiesInItsBlockByReferenceAndCopiesTheRest) {
    std::string file = "line one\nline two\nline three\n";
    std::shared_ptr<const char[]> block(new char[file.size()]);
    std::memcpy(const_cast<char*>(block.get()), file.data(), file.size());
    std::string_view bytes(block.get(), file.size());

    // The block's offsets are: "line one" at 0–8 with its break at 8, "line two" at 9–17, and
    // "line three" at 18–28. Each bare "\n" equals the next block byte, so it extends the shared
    // piece. The result is three pieces: shared [0,18), the copy "edited\nand more\n", and shared
    // [18,29).
    SharedText text(block, file.size());
    text.Append(bytes.substr(0, 8));  // "line one"
    text.Append("\n");                // the break that follows it in the block
    text.Append(bytes.substr(9, 8));  // "line two", joined on
    text.Append("\n");
    text.Append("edited\n");            // a copy
    text.Append("and more\n");          // joined to the copy before it
    text.Append(bytes.substr(18, 10));  // "line three"
    text.Append("\n");
    EXPECT_EQ(text.String(), "line one\nline two\nedited\nand more\nline three\n");
    EXPECT_EQ(text.Size(), text.String().size());
    EXPECT_EQ(text.Pieces(), 3u);

    std::string joined, pieces;
    AppendJSONString(joined, text.String());
    // Encoding a SharedText piece by piece must give the same bytes as encoding the joined string,
    // even across piece boundaries.
    AppendJSONString(pieces, text);
    EXPECT_EQ(pieces, joined);

    // This relies on the implicit conversion from std::string, which makes one copied piece.
    SharedText plain = std::string("x\"y");
    std::string out;
    AppendJSONString(out, plain);
    EXPECT_EQ(out, R"("x\"y")");
}

}  // namespace
}  // namespace tavrin::lsp
