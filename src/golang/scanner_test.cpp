/*
 * Checks the Scanner in five tests: table sources rendered as one-line token dumps, error messages
 * with their offsets, line-at-a-time resumption, and two tests that need a Go installation. The
 * table helpers visible, dump and errorsOf turn a scan into comparable strings. goRoot, goFiles
 * and readFile locate and load Go sources. For the oracle test, goLiteral, hex and ours write each
 * token as "T offset KIND hexliteral" and each error as "E offset hexmessage", the line format
 * parsed from the program built from testdata/gotokens.go, so two listings compare as plain
 * strings.
 */
#include "golang/scanner.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "base/utf8.hpp"
#include "testkit/temp_dir.hpp"

namespace tavrin::golang {
namespace {

namespace fs = std::filesystem;
using namespace std::string_view_literals;

// A token's text with line ends and control bytes made visible.
std::string visible(std::string_view s) {
    std::string out;
    // Bytes are taken as unsigned char so that a byte such as 0xff compares as 255 and prints as
    // \xff; as a signed char it would be negative and pass the < 0x20 test.
    for (unsigned char c : s) {
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c < 0x20 || c >= 0x80) {
            out += fmt::format("\\x{:02x}", c);
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

// The token stream of `src` in one line: keywords and operators as themselves, everything else
// as KIND(text), inserted semicolons as NL.
std::string dump(std::string_view src, Scanner::Start start = Scanner::Start::File) {
    // Eof is never printed, and tokens are joined with single spaces, so an empty source dumps as
    // "".
    Scanner s(src, start);
    std::string out;
    for (Token t = s.Scan(); t.Kind != Tok::Eof; t = s.Scan()) {
        if (!out.empty()) {
            out += ' ';
        }
        // An inserted semicolon covers no bytes (End == Offset), so its text is empty. It must be
        // tested before the operator branch: its kind is Semicolon, which lies in the operator
        // range and would print as ";", the form kept for explicit semicolons.
        std::string_view text = src.substr(t.Offset, t.End - t.Offset);
        if (t.Inserted) {
            out += "NL";
        } else if (IsKeyword(t.Kind) || IsOperator(t.Kind)) {
            out += TokString(t.Kind);
        } else {
            out += fmt::format("{}({})", TokString(t.Kind), visible(text));
        }
    }
    return out;
}

// Every report is kept in order and duplicates are not merged. For example, "a\x00" yields two
// errors at offset 1. The scanner is drained to Eof so errors after the last token are also
// collected.
std::vector<std::string> errorsOf(std::string_view src) {
    std::vector<std::string> out;
    Scanner s(src, Scanner::Start::File, [&](size_t off, std::string_view msg) {
        out.push_back(fmt::format("{}: {}", off, msg));
    });
    while (s.Scan().Kind != Tok::Eof) {
    }
    return out;
}

// name only labels a failing case; want is the expected dump() output.
struct Case {
    std::string_view name;
    std::string_view src;
    std::string_view want;
};

// Sources that exercise every literal form, the semicolon rule and malformed input; the oracle
// test below also runs them through go/scanner.
const std::vector<Case>& cases() {
    // Built once and shared by the dump test and the oracle test. Sources with an embedded NUL
    // carry the sv suffix because a plain literal converted to string_view would stop at the first
    // NUL.
    static const std::vector<Case> all = {
        {"integers", "x := 1_000 + 0b1010 + 0O17 + 017 + 0x_FF\n",
         "IDENT(x) := INT(1_000) + INT(0b1010) + INT(0O17) + INT(017) + INT(0x_FF) NL"},
        {"floats and imaginaries",
         "f(1e10, 1.5E-3, .5, 1., 0x1p-2, 0X1.8P1, 1i, 0x1p4i, 1_0i, 089i)",
         "IDENT(f) ( FLOAT(1e10) , FLOAT(1.5E-3) , FLOAT(.5) , FLOAT(1.) , FLOAT(0x1p-2) , "
         "FLOAT(0X1.8P1) , IMAG(1i) , IMAG(0x1p4i) , IMAG(1_0i) , IMAG(089i) ) NL"},
        {"malformed numbers", "0x 1__0 0b12 09 09.5 0x1.0 1e+ 0o8 0b.1 1_ 0_x",
         "INT(0x) INT(1__0) INT(0b12) INT(09) FLOAT(09.5) FLOAT(0x1.0) FLOAT(1e+) INT(0o8) "
         "FLOAT(0b.1) INT(1_) INT(0_) IDENT(x) NL"},
        {"strings", "\"a\\\"b\" \"\\u00e9\\U0001F600\\x41\\101\" \"\\q\\uD800\" \"abc\nx",
         "STRING(\"a\\\"b\") STRING(\"\\u00e9\\U0001F600\\x41\\101\") STRING(\"\\q\\uD800\") "
         "STRING(\"abc) NL IDENT(x) NL"},
        {"string escape at the line end", "\"ab\\\n\"\\x4\"",
         "STRING(\"ab\\) NL STRING(\"\\x4\") NL"},
        {"runes", "'a' '\\'' '\\n' 'ab' '' '\\400' '\\x' 'a",
         "CHAR('a') CHAR('\\'') CHAR('\\n') CHAR('ab') CHAR('') CHAR('\\400') CHAR('\\x') CHAR('a) "
         "NL"},
        {"raw strings", "s := `a\r\nb`\nt := `open\n\nstill",
         "IDENT(s) := STRING(`a\\r\\nb`) NL IDENT(t) := STRING(`open\\n\\nstill) NL"},
        {"comments", "a /* x\n */ b // end\r\nc /* one */ d\n/* open",
         "IDENT(a) NL COMMENT(/* x\\n */) IDENT(b) NL COMMENT(// end) IDENT(c) COMMENT(/* one */) "
         "IDENT(d) NL COMMENT(/* open)"},
        {"comment after a name at the end", "x /* a */ /* b */",
         "IDENT(x) NL COMMENT(/* a */) COMMENT(/* b */)"},
        {"semicolon rule",
         "return\nbreak\ncontinue\nfallthrough\nx++\ny--\n)\n]\n}\n'c'\nfunc\n+\n{\n,\n",
         "return NL break NL continue NL fallthrough NL IDENT(x) ++ NL IDENT(y) -- NL ) NL ] NL "
         "} NL CHAR('c') NL func + { ,"},
        {"operators", "a &^= b ... c .. d <- e ~f &^ g >>= h <<= i != j x.5 :=",
         "IDENT(a) &^= IDENT(b) ... IDENT(c) . . IDENT(d) <- IDENT(e) ~ IDENT(f) &^ IDENT(g) >>= "
         "IDENT(h) <<= IDENT(i) != IDENT(j) IDENT(x) FLOAT(.5) :="},
        {"illegal characters",
         "\xef\xbb\xbf"
         "a @ # $ ? \\ x"
         "\x00"
         "y \xff\xfe z \xef\xbb\xbf\n"sv,
         "IDENT(a) ILLEGAL(@) ILLEGAL(#) ILLEGAL($) ILLEGAL(?) ILLEGAL(\\) IDENT(x) ILLEGAL(\\x00) "
         "IDENT(y) ILLEGAL(\\xff) ILLEGAL(\\xfe) IDENT(z) ILLEGAL(\\xef\\xbb\\xbf) NL"},
        {"unicode names", "\xce\xb1\xce\xb2 x\xd9\xa3 \xc7\x85 _ \xd9\xa3",
         "IDENT(\\xce\\xb1\\xce\\xb2) IDENT(x\\xd9\\xa3) IDENT(\\xc7\\x85) IDENT(_) "
         "ILLEGAL(\\xd9\\xa3) NL"},
        {"empty", "", ""},
    };
    return all;
}

// Each case is compared on its own, so one failure does not hide the rest, and its name is printed
// with the failure.
TEST(Scanner, TokenizesEveryLiteralFormAndInsertsSemicolons) {
    for (const Case& c : cases()) {
        EXPECT_EQ(dump(c.src), c.want) << c.name;
    }
}

TEST(Scanner, ReportsMalformedLiteralsWithGoScannerMessages) {
    struct ErrCase {
        std::string_view src;
        std::vector<std::string> want;
    };
    // Offsets point at the byte the complaint is about: "0x" at 2, just past the prefix, and
    // "0b12" at 3, the digit '2'. "0x1e3p1" expects nothing because e is a hex digit. The "a\x00"
    // entry needs sv for the same NUL reason as the table above.
    const ErrCase errs[] = {
        {"0x", {"2: hexadecimal literal has no digits"}},
        {"1__0", {"2: '_' must separate successive digits"}},
        {"0b12", {"3: invalid digit '2' in binary literal"}},
        {"0x1.0", {"5: hexadecimal mantissa requires a 'p' exponent"}},
        {"1e+", {"3: exponent has no digits"}},
        {"0b.1", {"2: invalid radix point in binary literal"}},
        {"0x1e3p1", {}},
        {"1p2", {"1: 'p' exponent requires hexadecimal mantissa"}},
        {"0b1E2", {"3: 'E' exponent requires decimal mantissa"}},
        {"\"\\q\"", {"2: unknown escape sequence"}},
        {"'\\400'", {"2: escape sequence is invalid Unicode code point"}},
        {"\"\\xg\"", {"3: illegal character U+0067 'g' in escape sequence"}},
        {"'ab'", {"0: illegal rune literal"}},
        {"'a", {"0: rune literal not terminated"}},
        {"\"a", {"0: string literal not terminated"}},
        {"`a", {"0: raw string literal not terminated"}},
        {"/* a", {"0: comment not terminated"}},
        {"a\x00"sv, {"1: illegal character NUL", "1: illegal character U+0000"}},
        {"\xff", {"0: illegal UTF-8 encoding", "0: illegal character U+FFFD '\xef\xbf\xbd'"}},
        {"a\xef\xbb\xbf", {"1: illegal byte order mark"}},
        {"@", {"0: illegal character U+0040 '@'"}},
    };
    // The whole vector is compared, so both the count and the order of the errors must match.
    for (const ErrCase& c : errs) {
        EXPECT_EQ(errorsOf(c.src), c.want) << visible(c.src);
    }
}

TEST(Scanner, ResumesInsideRawStringsAndBlockCommentsOneLineAtATime) {
    struct LineCase {
        std::string_view line;
        Scanner::Start start;
        std::string_view want;
        Scanner::Open open;
    };
    using S = Scanner::Start;
    using O = Scanner::Open;
    const LineCase lines[] = {
        {"middle of raw", S::InRawString, "STRING(middle of raw) NL", O::RawString},
        {"end` + x", S::InRawString, "STRING(end`) + IDENT(x) NL", O::None},
        {"`", S::InRawString, "STRING(`) NL", O::None},
        {"*/ y /* z", S::InBlockComment, "COMMENT(*/) IDENT(y) NL COMMENT(/* z)", O::BlockComment},
        {"/", S::InBlockComment, "COMMENT(/)", O::BlockComment},
        {"x := `a", S::Line, "IDENT(x) := STRING(`a) NL", O::RawString},
        {"\xef\xbb\xbfx", S::Line, "ILLEGAL(\\xef\\xbb\\xbf) IDENT(x) NL", O::None},
    };
    for (const LineCase& c : lines) {
        EXPECT_EQ(dump(c.line, c.start), c.want) << c.line;
        // The line is scanned a second time because OpenAtEnd is set only once Scan has reached
        // the end, and dump keeps its scanner to itself.
        Scanner s(c.line, c.start);
        while (s.Scan().Kind != Tok::Eof) {
        }
        EXPECT_EQ(s.OpenAtEnd(), c.open) << c.line;
    }
}

// Where Go's sources are: GOROOT as `go env` reports it, else the Debian location.
fs::path goRoot() {
    // Standard error is discarded and all output is read in chunks before pclose. The trailing
    // line end is then trimmed so the text can be used as a path.
    if (FILE* p = popen("go env GOROOT 2>/dev/null", "r")) {
        char buf[4096];
        std::string out;
        while (size_t n = fread(buf, 1, sizeof buf, p)) {
            out.append(buf, n);
        }
        pclose(p);
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) {
            out.pop_back();
        }
        // A reported root is used only if it has a src directory; otherwise the fixed locations
        // are tried. An empty result makes the callers skip.
        if (!out.empty() && fs::is_directory(fs::path(out) / "src")) {
            return fs::canonical(out);
        }
    }
    for (const char* dir : {"/usr/lib/go", "/usr/lib/go-1.19", "/usr/local/go"}) {
        std::error_code ec;
        if (fs::is_directory(fs::path(dir) / "src", ec)) {
            return fs::canonical(dir);
        }
    }
    return {};
}

// Errors are reported through error_codes rather than exceptions. A missing directory gives an
// empty list, and a walk error ends the walk with what was found so far. Sorting makes the order
// of files, and of failures, repeatable.
std::vector<fs::path> goFiles(const fs::path& dir) {
    std::vector<fs::path> out;
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) {
        return out;
    }
    for (auto it = fs::recursive_directory_iterator(fs::canonical(dir), ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_regular_file(ec) && it->path().extension() == ".go") {
            out.push_back(it->path());
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Read in binary mode so carriage returns are kept and token offsets match the bytes on disk.
std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The four white-space characters of Go; anything else between tokens would be an uncovered byte.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Whether the Go specification's rule asks for a semicolon after a line's final token of kind t.
bool endsStatement(Tok t) {
    // IsLiteral includes Ident, since Ident opens the literal range, so a name at a line end also
    // asks for a semicolon.
    return IsLiteral(t) || t == Tok::Break || t == Tok::Continue || t == Tok::Fallthrough ||
           t == Tok::Return || t == Tok::Inc || t == Tok::Dec || t == Tok::Rparen ||
           t == Tok::Rbrack || t == Tok::Rbrace;
}

// For every .go file under GOROOT/src, checks that the bytes between tokens are only white space
// and that gaps plus token texts rebuild the file. It also derives the expected semicolon offsets
// from the tokens alone and compares them with the offsets of the Inserted tokens.
TEST(Scanner, CoversEveryByteOfTheStandardLibraryAndPlacesSemicolonsByTheRule) {
    fs::path root = goRoot();
    if (root.empty()) {
        GTEST_SKIP() << "no Go installation";
    }
    auto files = goFiles(root / "src");
    // More than 1000 files is required, so a stray directory that merely has a src folder cannot
    // pass almost unchecked.
    ASSERT_GT(files.size(), 1000u);
    size_t bytes = 0;
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.string());
        std::string src = readFile(file);
        bytes += src.size();
        Scanner s(src);
        std::string rejoined;
        // The scanner skips a leading byte order mark, so its 3 bytes count as covered before the
        // first gap check.
        size_t covered = src.starts_with("\xef\xbb\xbf") ? 3 : 0;
        rejoined.append(src.substr(0, covered));
        // The Go specification's rule, applied to the tokens: after a statement-ending token, the
        // first line end (in white space, or in a comment that holds or ends at one) or the end of
        // the file gets a semicolon. Comments without a line end act like spaces; go/scanner places
        // the semicolon at the first of them, if any, else at the line end.
        std::set<size_t> want;
        std::set<size_t> got;
        // True while the last non-comment token ends a statement and no semicolon has been placed
        // for it yet.
        bool pending = false;
        size_t at = std::string::npos;  // the first comment behind a pending token
        auto place = [&](size_t pos) {
            want.insert(at != std::string::npos ? at : pos);
            pending = false;
            at = std::string::npos;
        };
        for (Token t = s.Scan();; t = s.Scan()) {
            // The gap before the token is white space only.
            for (size_t i = covered; i < t.Offset; ++i) {
                ASSERT_TRUE(isSpace(src[i])) << "byte " << i << " not covered";
                if (src[i] == '\n' && pending) {
                    place(i);
                }
            }
            if (t.Kind == Tok::Eof) {
                // Eof must sit exactly at the file's length. The tail after the last token is
                // appended so trailing white space takes part in the rebuild.
                ASSERT_EQ(t.Offset, src.size());
                if (pending) {
                    place(t.Offset);
                }
                rejoined.append(src.substr(covered));
                break;
            }
            // Inserted semicolons are recorded only by offset and do not move covered, since they
            // span no bytes.
            if (t.Inserted) {
                got.insert(t.Offset);
                continue;
            }
            ASSERT_GE(t.Offset, covered);
            // A real token that covered nothing would let this loop accept a gap without
            // advancing.
            ASSERT_GT(t.End, t.Offset);
            rejoined.append(src.substr(covered, t.Offset - covered));
            rejoined.append(src.substr(t.Offset, t.End - t.Offset));
            covered = t.End;
            if (t.Kind == Tok::Comment) {
                std::string_view text(src.data() + t.Offset, t.End - t.Offset);
                // A line comment always counts as holding a line end, because it runs to one or to
                // the end of the file.
                bool lineEnd = text.starts_with("//") || text.find('\n') != std::string_view::npos;
                if (pending && lineEnd) {
                    place(t.Offset);
                } else if (pending && at == std::string::npos) {
                    at = t.Offset;
                }
            } else {
                // Any other token restarts the rule from its own kind and forgets a comment seen
                // behind the previous token.
                pending = endsStatement(t.Kind);
                at = std::string::npos;
            }
        }
        // A byte-for-byte rebuild shows that the tokens neither overlap nor skip bytes.
        ASSERT_EQ(rejoined, src);
        std::vector<size_t> extra, missing;
        // Both differences are computed so the failure can name the first unexpected and the first
        // missing semicolon offset.
        std::set_difference(got.begin(), got.end(), want.begin(), want.end(),
                            std::back_inserter(extra));
        std::set_difference(want.begin(), want.end(), got.begin(), got.end(),
                            std::back_inserter(missing));
        ASSERT_TRUE(extra.empty() && missing.empty())
            << "unexpected semicolon at " << (extra.empty() ? 0 : extra[0]) << ", missing at "
            << (missing.empty() ? 0 : missing[0]);
    }
    // The total size scanned is recorded as a test property.
    RecordProperty("bytes", static_cast<int>(bytes));
}

// The literal text go/scanner reports for a token.
std::string goLiteral(std::string_view src, const Token& t) {
    // Rewrites our token into the literal go/scanner prints, so that token lines can match the
    // oracle's byte for byte.
    std::string_view text = src.substr(t.Offset, t.End - t.Offset);
    if (t.Inserted) {
        return "\n";
    }
    auto stripCR = [](std::string_view b, bool comment) {
        // Go keeps a carriage return between "*" and "/" of a block comment, so that dropping it
        // cannot close the comment early.
        std::string c;
        for (size_t j = 0; j < b.size(); ++j) {
            if (b[j] != '\r' || (comment && c.size() > 2 && c.back() == '*' && j + 1 < b.size() &&
                                 b[j + 1] == '/')) {
                c.push_back(b[j]);
            }
        }
        return c;
    };
    switch (t.Kind) {
        case Tok::Semicolon: return ";";
        case Tok::Eof: return "";
        case Tok::Comment: return stripCR(text, text.starts_with("/*"));
        case Tok::String: return text.starts_with("`") ? stripCR(text, false) : std::string(text);
        case Tok::Illegal: {
            // The text is decoded and re-encoded as one rune, which is how go/scanner spells an
            // illegal character, including a multi-byte byte order mark.
            auto [r, n] = utf8::DecodeRune(text);
            return utf8::EncodeRune(r);
        }
        // Operators report an empty literal, so only their kind names appear in the token line.
        default: return IsLiteral(t.Kind) || IsKeyword(t.Kind) ? std::string(text) : std::string();
    }
}

// Literals and messages are hex-encoded so spaces, line ends and arbitrary bytes fit in one
// space-separated line.
std::string hex(std::string_view s) {
    std::string out;
    for (unsigned char c : s) {
        out += fmt::format("{:02x}", c);
    }
    return out;
}

// What one file gives: its token lines in order, and its distinct error lines sorted.
struct Listing {
    // A set ignores the order and repeats of errors, which is how the oracle listing is compared.
    std::vector<std::string> tokens;
    std::set<std::string> errors;
};

Listing ours(std::string_view src) {
    Listing l;
    Scanner s(src, Scanner::Start::File, [&](size_t off, std::string_view msg) {
        l.errors.insert(fmt::format("E {} {}", off, hex(msg)));
    });
    // The Eof token is written too, so the offset where each scan ends is compared as well.
    for (Token t = s.Scan();; t = s.Scan()) {
        l.tokens.push_back(
            fmt::format("T {} {} {}", t.Offset, TokString(t.Kind), hex(goLiteral(src, t))));
        if (t.Kind == Tok::Eof) {
            break;
        }
    }
    return l;
}

TEST(Scanner, AgreesWithGoScannerOnTrickyInputAndGoTestSources) {
    fs::path root = goRoot();
    const char* sourceDir = std::getenv("TAVRIN_SOURCE_DIR");
    // Needs a Go root, TAVRIN_SOURCE_DIR pointing at this repository, and a go command that runs.
    if (root.empty() || sourceDir == nullptr || std::system("go version >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "no Go toolchain";
    }
    testkit::TempDir tmp;
    // If GOCACHE or HOME is unset, go build is given a cache and GOPATH in the temporary directory
    // so it can run.
    std::string env =
        std::getenv("GOCACHE") == nullptr || std::getenv("HOME") == nullptr
            ? fmt::format("GOCACHE='{}/cache' GOPATH='{}/gopath' ", tmp.Path(), tmp.Path())
            : "";
    std::string oracle = tmp.Join("gotokens");
    ASSERT_EQ(std::system(fmt::format("{}go build -o '{}' '{}/src/golang/testdata/gotokens.go'",
                                      env, oracle, sourceDir)
                              .c_str()),
              0);

    // The tricky sources of the tables, and Go's own compiler tests (many of them deliberately
    // malformed), its parser's and type checker's test data and the go/... packages.
    std::vector<fs::path> files;
    int n = 0;
    for (const Case& c : cases()) {
        // Table sources become files case0.go, case1.go and so on, numbered on through the extra
        // inputs below.
        files.push_back(tmp.WriteFile(fmt::format("case{}.go", n++), c.src));
    }
    // Inputs with carriage returns next to comment and raw-string ends, doubled byte order marks,
    // escapes cut off at the end, and odd uses of periods.
    for (std::string_view extra : {"a\r\n/*\r*\r/ x\r\n*/ `\r`\r\n// c\r",
                                   "x /* a\n*/ y",
                                   "x /* a */ // b",
                                   "x\n\n/* a */ /* b\n */",
                                   "\xef\xbb\xbf",
                                   "\xef\xbb\xbf\xef\xbb\xbf",
                                   "x/**/",
                                   "x/*",
                                   "x//",
                                   "'\\",
                                   "\"\\",
                                   "'\\u12",
                                   "0x.p1",
                                   "0x.",
                                   "0.e",
                                   "08.e1",
                                   ".",
                                   "..",
                                   "1..2",
                                   "x.\n5"}) {
        files.push_back(tmp.WriteFile(fmt::format("case{}.go", n++), extra));
    }
    for (const char* dir : {"test", "src/go", "src/cmd/compile/internal/syntax"}) {
        auto more = goFiles(root / dir);
        files.insert(files.end(), more.begin(), more.end());
    }
    ASSERT_GT(files.size(), 1000u);

    // The oracle reads the file list from standard input, one path per line, and writes its
    // listing to out.txt.
    std::string list;
    for (const fs::path& f : files) {
        list += f.string() + "\n";
    }
    tmp.WriteFile("files.txt", list);
    std::string out = tmp.Join("out.txt");
    ASSERT_EQ(
        std::system(fmt::format("'{}' < '{}' > '{}'", oracle, tmp.Join("files.txt"), out).c_str()),
        0);

    std::map<std::string, Listing> theirs;
    {
        std::ifstream in(out);
        std::string line;
        Listing* cur = nullptr;
        while (std::getline(in, line)) {
            if (line.starts_with("F ")) {
                // Each "F path" line starts a new listing keyed by the path exactly as written in
                // files.txt. T and E lines before any F line are ignored.
                cur = &theirs[line.substr(2)];
            } else if (cur != nullptr && line.starts_with("T ")) {
                cur->tokens.push_back(line);
            } else if (cur != nullptr && line.starts_with("E ")) {
                // Line directives are not interpreted here, so neither are their complaints.
                std::string msg = line.substr(line.find(' ', 2) + 1);
                if (!msg.starts_with(hex("invalid line number")) &&
                    !msg.starts_with(hex("invalid column number"))) {
                    cur->errors.insert(line);
                }
            }
        }
    }
    // Every file must have produced its own F line, so no path was lost or repeated.
    ASSERT_EQ(theirs.size(), files.size());
    int mismatches = 0;
    for (const fs::path& f : files) {
        std::string src = readFile(f);
        Listing mine = ours(src);
        const Listing& want = theirs[f.string()];
        if (mine.tokens != want.tokens || mine.errors != want.errors) {
            ++mismatches;
            // Only the first differing token line is shown, with error counts, to keep the output
            // short.
            auto [a, b] = std::mismatch(mine.tokens.begin(), mine.tokens.end(), want.tokens.begin(),
                                        want.tokens.end());
            ADD_FAILURE() << f << ": ours " << (a == mine.tokens.end() ? "(end)" : *a) << " vs go "
                          << (b == want.tokens.end() ? "(end)" : *b) << "; errors "
                          << mine.errors.size() << " vs " << want.errors.size();
            // Stops after the eleventh mismatching file, so a broad regression does not flood the
            // log.
            if (mismatches > 10) {
                break;
            }
        }
    }
}

}  // namespace
}  // namespace tavrin::golang
