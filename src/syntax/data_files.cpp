/*
 * Highlights TOML, YAML and Dockerfile text one line at a time over a LineScanner, which records
 * spans as the code takes runes. TOML and YAML each return a carry describing what the line leaves
 * open at its end (an unterminated triple-quoted string, or a block scalar with its indentation),
 * and that carry is passed back in for the next line; Dockerfile lines keep no state. scanTOMLLine
 * first closes any carried string and then runs TomlScanner, while scanYAMLLine either takes a
 * line as block-scalar body or hands it to scanYAMLContent. dataFileDefinitions binds these
 * scanners to extensions and file names.
 */
#include "syntax/data_files.hpp"

#include <string>

#include "syntax/line_scanner.hpp"
#include "syntax/scan_helpers.hpp"

namespace tavrin::syntax {
namespace {

using scan::At;
using scan::Inside;
using scan::IsBlank;
using scan::TakeToken;

bool isQuote(char32_t r) { return r == '"' || r == '\''; }
bool isAsciiLetter(char32_t r) { return (r >= 'a' && r <= 'z') || (r >= 'A' && r <= 'Z'); }

// Changes only ASCII letters, so word sets can be matched without regard to case while other runes
// pass through; with upper false, "Yes" becomes "yes".
std::u32string asciiCase(std::u32string_view word, bool upper) {
    std::u32string out(word);
    for (char32_t& r : out) {
        if (upper && r >= 'a' && r <= 'z') {
            r -= 'a' - 'A';
        } else if (!upper && r >= 'A' && r <= 'Z') {
            r += 'a' - 'A';
        }
    }
    return out;
}

// ---- TOML

bool isTOMLBareRune(char32_t r) { return IsWordRune(r) || r == '-' || r == '+' || r == ':'; }

// The class of a value word: booleans, numbers (dates and times included), anything else.
Class tomlValueClass(std::u32string_view w) {
    if (w == U"true" || w == U"false") {
        return ClassConstant;
    }
    if (w == U"inf" || w == U"nan") {
        return ClassNumber;
    }
    // Only the first one or two runes decide, so "1979-05-27T07:32:00Z" and "+1_000" are numbers
    // while "-x" falls through to identifier; w is not empty here because takeWord starts on a
    // bare rune.
    if (IsDigit(w[0]) || ((w[0] == '+' || w[0] == '-') && w.size() > 1 && IsDigit(w[1]))) {
        return ClassNumber;
    }
    return ClassIdentifier;
}

// Scans one TOML line after any open multi-line string has been closed on it.
class TomlScanner {
public:
    // For " [[bin.targets]]" headerEnd_ ends at 3, so only "bin", which starts there right after a
    // bracket, can become a table name.
    explicit TomlScanner(LineScanner& s) : s_(s) {
        // The first column that is neither blank nor "[": only words up to it can name a table.
        while (Inside(s, headerEnd_) && (IsBlank(At(s, headerEnd_)) || At(s, headerEnd_) == '[')) {
            ++headerEnd_;
        }
    }

    // Returns the multi-line string the line leaves open.
    Multiline Scan() {
        // Returns as soon as a string is left open, since the rest of the line then belongs to
        // that string.
        while (!s_.AtEnd()) {
            char32_t r = s_.Peek(0);
            if (IsBlank(r)) {
                s_.Advance(1);
            } else if (r == '#') {
                s_.TakeRest(ClassComment);
            } else if (r == '[' || r == ']' || r == '{' || r == '}' || r == ',' || r == '.') {
                s_.Take(1, ClassPunctuation);
            } else if (isQuote(r)) {
                if (Multiline open = takeString(r); open != noMultiline) {
                    return open;
                }
            } else if (r == '=') {
                s_.Take(1, ClassOperator);
            } else if (isTOMLBareRune(r)) {
                takeWord();
            } else {
                // Any other rune is stepped over and gets no span.
                s_.Advance(1);
            }
        }
        return noMultiline;
    }

private:
    Multiline takeString(char32_t quote) {
        // The same three quotes open and close a multi-line string; if they close on this line, as
        // in '''one''', scanning goes on, otherwise the kind becomes the carry.
        if (s_.Peek(1) == quote && s_.Peek(2) == quote) {
            Multiline kind = quote == '"' ? basicMultiline : literalMultiline;
            std::string_view d = delimiter(kind);
            return OpenBlockComment(s_, d, d, ClassString) ? noMultiline : kind;
        }
        // Basic strings go through TakeQuoted, so "a\"b" stays one string; a literal string ends
        // at the next quote even after a backslash, as 'c\' shows.
        if (quote == '"') {
            TakeQuoted(s_, quote, ClassString);
        } else {
            // Literal strings escape nothing.
            scan::TakeThrough(s_, s_.Pos() + 1, quote, ClassString);
        }
        return noMultiline;
    }

    void takeWord() {
        int start = s_.Pos();
        scan::SkipWhile(s_, isTOMLBareRune);
        s_.Emit(start, s_.Pos(), wordClass(start));
    }

    // The class of the word from `start` to Pos().
    Class wordClass(int start) {
        // A word right after a bracket is a table name only inside the leading bracket run, so in
        // "v = [+1_000]" the word after "[" stays a number.
        if (start <= headerEnd_ && start > 0 && At(s_, start - 1) == '[') {
            return ClassType;
        }
        // A word followed, past blanks, by "." or "=" is part of a key, so in "a.b = 'c'" both a
        // and b are identifiers; words in value position go to tomlValueClass.
        int next = s_.Pos();
        while (Inside(s_, next) && IsBlank(At(s_, next))) {
            ++next;
        }
        if (Inside(s_, next) && (At(s_, next) == '.' || At(s_, next) == '=')) {
            return ClassIdentifier;
        }
        return tomlValueClass(scan::Since(s_, start));
    }

    LineScanner& s_;
    int headerEnd_ = 0;
};

// ---- YAML

bool isYAMLNameRune(char32_t r) { return IsWordRune(r) || r == '-' || r == '.'; }

// A column past the line's end counts as blank, so a ":" that ends the line still ends a word.
bool endsYAMLWord(const LineScanner& s, int col) { return !Inside(s, col) || IsBlank(At(s, col)); }

// Colours a key at Pos() with its ":" and moves behind the blanks that follow. Nothing when the
// line holds no key there.
void takeYAMLKey(LineScanner& s) {
    int start = s.Pos();
    int colon = -1;
    char32_t r = s.Peek(0);
    if (isQuote(r)) {
        // A quoted key counts only when ":" follows its closing quote directly; "'k' : v" is left
        // to scanYAMLValue, which colours 'k' as a string.
        int close = scan::Find(s, start + 1, r);
        if (close >= 0 && Inside(s, close + 1) && At(s, close + 1) == ':') {
            colon = close + 1;
        }
    } else {
        for (int i = start; i < s.Len(); ++i) {
            char32_t c = At(s, i);
            // A "#" before any key colon stops the search, so "a#b: c" takes no key here and is
            // read as a value.
            if (c == '#') {
                break;
            }
            if (c == ':' && (i + 1 == s.Len() || At(s, i + 1) == ' ')) {
                colon = i > start ? i : -1;
                break;
            }
        }
    }
    if (colon < 0) {
        return;
    }
    // For "key: value" this emits "key", colours the colon and leaves Pos at "value".
    s.Advance(colon - start);
    s.Emit(start, colon, ClassIdentifier);
    s.Take(1, ClassPunctuation);
    s.SkipSpaces();
}

// Whether the value at Pos() opens a block scalar: "|" or ">" with only indentation and
// chomping indicators up to the line's end or a comment.
bool opensBlockScalar(const LineScanner& s) {
    // In "|x" the "x" fails the check and the line is read as a plain value, while ">-2 # folded"
    // passes because "-", "2" and a trailing comment are allowed; the digit 0 is not accepted.
    char32_t r = s.Peek(0);
    if (r != '|' && r != '>') {
        return false;
    }
    for (int i = s.Pos() + 1; i < s.Len(); ++i) {
        char32_t c = At(s, i);
        if (c == '#') {
            return true;
        }
        if (c != ' ' && c != '+' && c != '-' && !(c >= '1' && c <= '9')) {
            return false;
        }
    }
    return true;
}

void takeYAMLWord(LineScanner& s) {
    // Words are lowercased before lookup, so "Yes", "NULL" and "off" are constants.
    static const WordSet constants =
        wordSet({"true", "false", "yes", "no", "on", "off", "null", "~"});
    int start = s.Pos();
    int end = start;
    while (Inside(s, end)) {
        char32_t r = At(s, end);
        // A ":" or "/" inside a word ("http://host") does not end it; one before a blank does.
        if (isYAMLNameRune(r) || ((r == ':' || r == '/') && !endsYAMLWord(s, end + 1))) {
            ++end;
        } else {
            break;
        }
    }
    s.Advance(end - start);
    bool constant = constants.Contains(asciiCase(scan::Since(s, start), false));
    s.Emit(start, end, constant ? ClassConstant : ClassIdentifier);
}

void scanYAMLValue(LineScanner& s) {
    while (!s.AtEnd()) {
        char32_t r = s.Peek(0);
        if (IsBlank(r)) {
            s.Advance(1);
        } else if (r == '#') {
            // A "#" starts a comment only at the line's start or after a blank; in "a#b" it is
            // skipped and "b" becomes a word of its own.
            if (s.Pos() == 0 || IsBlank(s.Peek(-1))) {
                s.TakeRest(ClassComment);
            } else {
                s.Advance(1);
            }
        } else if (r == '!') {
            // A tag runs to the next space, so "!!str" is a single type span.
            TakeToken(s, ClassType, [](char32_t c) { return c != ' '; });
        } else if (isQuote(r)) {
            TakeQuoted(s, r, ClassString);
        } else if (r == '&' || r == '*') {
            // An anchor or alias gives two builtin spans: the sigil and then the name, as in
            // "&base".
            s.Take(1, ClassBuiltin);
            s.TakeWhile(ClassBuiltin, isYAMLNameRune);
        } else if (r == '{' || r == '}' || r == '[' || r == ']' || r == ',') {
            s.Take(1, ClassPunctuation);
        } else if (r == ':' && endsYAMLWord(s, s.Pos() + 1)) {
            s.Take(1, ClassPunctuation);
        } else if (IsDigit(r) || (r == '-' && IsDigit(s.Peek(1)))) {
            // Digits, dots, signs, exponents, "x" and ":" make one number, which covers "0x10",
            // "-1.5e+3" and "12:30".
            TakeToken(s, ClassNumber, [](char32_t c) {
                return IsDigit(c) || c == '.' || c == '-' || c == '+' || c == ':' || c == 'e' ||
                       c == 'E' || c == 'x';
            });
        } else if (IsLetter(r)) {
            takeYAMLWord(s);
        } else if (r == '~' && (endsYAMLWord(s, s.Pos() + 1) || s.Peek(1) == ',' ||
                                s.Peek(1) == ']' || s.Peek(1) == '}')) {
            // The null written as a tilde: a constant like "null", though it is no word.
            s.Take(1, ClassConstant);
        } else {
            s.Advance(1);
        }
    }
}

// A line outside a block scalar: its spans go to `s`, the carry it leaves is returned.
YamlCarry scanYAMLContent(LineScanner& s) {
    s.SkipSpaces();
    if (s.AtEnd()) {
        return YamlCarry{};
    }
    if (s.Peek(0) == '#') {
        s.TakeRest(ClassComment);
        return YamlCarry{};
    }
    // A document marker colours the rest of the line, comment included, as punctuation.
    if (s.HasPrefix(0, "---") || s.HasPrefix(0, "...")) {
        s.TakeRest(ClassPunctuation);
        return YamlCarry{};
    }
    // The indentation before any "-" markers is what a block body must exceed: in "  - s: >-2" it
    // is 2, not the column of "s".
    int keyIndent = s.Pos();
    // Each "-" followed by a blank is a sequence marker, so "- - a" takes two markers before the
    // item.
    while (s.Peek(0) == '-' && endsYAMLWord(s, s.Pos() + 1)) {
        s.Take(1, ClassPunctuation);
        s.SkipSpaces();
    }
    takeYAMLKey(s);
    if (opensBlockScalar(s)) {
        s.TakeRest(ClassOperator);
        // The carry records the key's indentation with no body seen yet; the next non-blank line
        // fixes the body's own indentation.
        return YamlCarry{true, keyIndent, false};
    }
    scanYAMLValue(s);
    return YamlCarry{};
}

// ---- Dockerfile

bool isDockerWordStart(char32_t r) { return IsLetter(r) || r == '.' || r == '/'; }
bool isDockerWordRune(char32_t r) {
    return IsWordRune(r) || r == '-' || r == '.' || r == '/' || r == '@' || r == ':';
}
bool isDockerPunctuation(char32_t r) {
    switch (r) {
        case '(':
        case ')':
        case '[':
        case ']':
        case '{':
        case '}':
        case ',':
        case ';':
        case '=':
        case ':': return true;
        default: return false;
    }
}

void scanDockerArguments(LineScanner& s) {
    static const WordSet modifiers = wordSet({"AS", "NONE"});
    while (!s.AtEnd()) {
        char32_t r = s.Peek(0);
        if (IsBlank(r)) {
            s.Advance(1);
        } else if (isQuote(r)) {
            TakeQuoted(s, r, ClassString);
        } else if (r == '#') {
            s.TakeRest(ClassComment);
        } else if (r == '$') {
            // "${...}" runs through the closing brace, or to the line's end when there is none, as
            // in "${V"; a lone "$" still gives a one-rune builtin.
            if (s.Peek(1) == '{') {
                scan::TakeThrough(s, s.Pos() + 2, '}', ClassBuiltin);
            } else {
                TakeToken(s, ClassBuiltin, IsWordRune);
            }
        } else if (r == '-' && s.Peek(1) == '-') {
            // A "--flag" stops before "=", so "--from=build" gives an attribute, punctuation and
            // an identifier.
            TakeToken(s, ClassAttribute, [](char32_t c) { return c != '=' && !IsBlank(c); });
        } else if (r == '\\' && s.Pos() + 1 == s.Len()) {
            s.Take(1, ClassOperator);
        } else if (isDockerWordStart(r)) {
            int start = s.Pos();
            s.Advance(1);
            scan::SkipWhile(s, isDockerWordRune);
            // Upper-cased before lookup, so "as" and "none" also become keywords.
            bool modifier = modifiers.Contains(asciiCase(scan::Since(s, start), true));
            s.Emit(start, s.Pos(), modifier ? ClassKeyword : ClassIdentifier);
        } else if (IsDigit(r)) {
            // Only digits and dots, so "1.5" is one number and "8080/tcp" splits into a number and
            // the word "/tcp".
            s.TakeWhile(ClassNumber, [](char32_t c) { return IsDigit(c) || c == '.'; });
        } else if (isDockerPunctuation(r)) {
            s.Take(1, ClassPunctuation);
        } else {
            s.Advance(1);
        }
    }
}

}  // namespace

// The same text both opens and closes a multi-line string of that kind.
std::string_view delimiter(Multiline m) {
    switch (m) {
        case basicMultiline: return R"(""")";
        case literalMultiline: return "'''";
        default: return "";
    }
}

std::pair<std::vector<Span>, Multiline> scanTOMLLine(std::u32string_view line,
                                                     const Multiline& carry) {
    LineScanner s(line);
    // A carried string must close before anything else on the line counts as TOML; if it does not
    // close, the line stays string and the carry passes on unchanged.
    if (carry != noMultiline && !FinishBlockComment(s, delimiter(carry), ClassString)) {
        return {std::move(s).Spans(), carry};
    }
    // Scanning resumes after the closing quotes, so in `  end""" # c` the comment is still
    // coloured.
    Multiline open = TomlScanner(s).Scan();
    return {std::move(s).Spans(), open};
}

std::pair<std::vector<Span>, YamlCarry> scanYAMLLine(std::u32string_view line,
                                                     const YamlCarry& carry) {
    LineScanner s(line);
    if (carry.inBlock) {
        int indent = 0;
        // Only spaces count as indentation here.
        while (indent < s.Len() && At(s, indent) == ' ') {
            ++indent;
        }
        if (indent == s.Len()) {
            return {{}, carry};  // blank lines belong to the block whatever their indentation
        }
        YamlCarry next = carry;
        bool ended = false;
        if (!next.seenBody) {
            // The first body line fixes the block's indentation.
            if (indent <= next.keyIndent) {
                // A first body line no deeper than the key ends the block at once, as "  t: 2"
                // does after "  - s: >-2" with keyIndent 2, and the line is then scanned as
                // content.
                ended = true;
            } else {
                // Storing indent - 1 lets the test below accept any line at least this deep: a
                // first body line at 4 gives 3, so lines at 5 and 4 stay in and "   d: 1" at 3
                // ends the block.
                next.keyIndent = indent - 1;
                next.seenBody = true;
            }
        }
        // A line that ends the block falls through and is scanned afresh as YAML, so it may open a
        // new block itself.
        if (!ended && indent > next.keyIndent) {
            s.TakeRest(ClassString);
            return {std::move(s).Spans(), next};
        }
    }
    YamlCarry next = scanYAMLContent(s);
    return {std::move(s).Spans(), next};
}

std::vector<Span> scanDockerfileLine(std::u32string_view line) {
    static const WordSet instructions = wordSet({
        "ADD",
        "ARG",
        "CMD",
        "COPY",
        "ENTRYPOINT",
        "ENV",
        "EXPOSE",
        "FROM",
        "HEALTHCHECK",
        "LABEL",
        "MAINTAINER",
        "ONBUILD",
        "RUN",
        "SHELL",
        "STOPSIGNAL",
        "USER",
        "VOLUME",
        "WORKDIR",
    });
    LineScanner s(line);
    s.SkipSpaces();
    if (s.Peek(0) == '#') {
        s.TakeRest(ClassComment);
        return std::move(s).Spans();
    }
    int start = s.Pos();
    // Only ASCII letters form the instruction word, so "RUNNER" is read whole and fails the lookup
    // instead of matching "RUN".
    scan::SkipWhile(s, isAsciiLetter);
    if (s.Pos() > start && instructions.Contains(asciiCase(scan::Since(s, start), true))) {
        s.Emit(start, s.Pos(), ClassKeyword);
    } else {
        s.Advance(start - s.Pos());  // not an instruction: read the run again as an argument
    }
    scanDockerArguments(s);
    return std::move(s).Spans();
}

std::vector<Definition> dataFileDefinitions() {
    Definition toml;
    toml.Language = Language("toml");
    toml.Extensions = {".toml"};
    // Each definition binds its carry type to its scanner; the Dockerfile wrapper returns an empty
    // NoCarry with every line's spans.
    UseLineScanner<Multiline>(toml, scanTOMLLine);

    Definition yaml;
    yaml.Language = Language("yaml");
    yaml.Extensions = {".yaml", ".yml"};
    UseLineScanner<YamlCarry>(yaml, scanYAMLLine);

    Definition dockerfile;
    dockerfile.Language = Language("dockerfile");
    dockerfile.Extensions = {".dockerfile", ".containerfile"};
    // Dockerfiles are matched by exact file name as well as by extension.
    dockerfile.Filenames = {"Dockerfile", "Containerfile"};
    UseLineScanner<NoCarry>(dockerfile, [](std::u32string_view line, const NoCarry&) {
        return std::pair{scanDockerfileLine(line), NoCarry{}};
    });

    std::vector<Definition> out;
    out.push_back(std::move(toml));
    out.push_back(std::move(yaml));
    out.push_back(std::move(dockerfile));
    return out;
}

}  // namespace tavrin::syntax
