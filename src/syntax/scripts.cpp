#include "syntax/scripts.hpp"

#include "syntax/line_scanner.hpp"
#include "syntax/scan_helpers.hpp"

namespace tavrin::syntax {
namespace {

using scan::At;
using scan::Inside;
using scan::IsBlank;
using scan::TakeToken;

// A word's class from a language's three tables, or nothing.
struct WordTables {
    WordSet keywords;
    WordSet constants;
    WordSet builtins;

    bool Lookup(std::u32string_view w, Class& c) const {
        if (keywords.Contains(w)) {
            c = ClassKeyword;
        } else if (constants.Contains(w)) {
            c = ClassConstant;
        } else if (builtins.Contains(w)) {
            c = ClassBuiltin;
        } else {
            return false;
        }
        return true;
    }
};

// ---- Bash

const WordTables& bashKeywords() {
    static const WordTables t{
        wordSet({"if",     "then", "elif",   "else",  "fi",       "for", "while",
                 "until",  "do",   "done",   "case",  "esac",     "in",  "function",
                 "select", "time", "return", "break", "continue", "exit"}),
        wordSet({"true", "false"}),
        wordSet({"echo", "printf", "read", "cd", "export", "local", "declare", "readonly", "unset",
                 "shift", "set", "test", "source", "eval", "exec", "trap", "wait", "command"}),
    };
    return t;
}

bool isBashWordRune(char32_t r) { return IsWordRune(r) || r == '-'; }

// The column behind the bracket that closes the one at `open`, counting nested pairs; the end
// of the line when it is not closed there.
int matchingClose(const LineScanner& s, int open, char32_t opener, char32_t closer) {
    int depth = 0;
    for (int i = open; i < s.Len(); ++i) {
        char32_t r = At(s, i);
        if (r == opener) {
            ++depth;
        } else if (r == closer && --depth == 0) {
            return i + 1;
        }
    }
    return s.Len();
}

class BashScanner : public LineScanner {
public:
    using LineScanner::LineScanner;

    void Scan() {
        while (!AtEnd()) {
            char32_t r = Peek(0);
            if (IsBlank(r)) {
                Advance(1);
            } else if (r == '"') {
                takeDoubleQuoted();
            } else if (r == '#') {
                TakeRest(ClassComment);
            } else if (r == '$') {
                takeExpansion();
            } else if (r == '\'') {
                scan::TakeThrough(*this, Pos() + 1, '\'', ClassString);
            } else if (IsDigit(r)) {
                TakeWhile(ClassNumber, IsDigit);
            } else if (IsLetter(r) || (r == '-' && (isBashWordRune(Peek(1))))) {
                takeWord();
            } else if (IsPunctuationRune(r)) {
                Take(1, ClassPunctuation);
            } else if (IsOperatorRune(r)) {
                TakeWhile(ClassOperator, IsOperatorRune);
            } else {
                Advance(1);
            }
        }
    }

private:
    // A double-quoted string, cut into pieces around the expansions inside it.
    void takeDoubleQuoted() {
        int piece = Pos();
        int i = Pos() + 1;
        while (i < Len()) {
            char32_t r = At(*this, i);
            if (r == '\\' && i + 1 < Len()) {
                i += 2;
            } else if (r == '"') {
                Advance(i + 1 - Pos());
                Emit(piece, Pos(), ClassString);
                return;
            } else if (r == '$' && !(Inside(*this, i + 1) && At(*this, i + 1) == '"')) {
                // A "$" right before the closing quote is a plain dollar sign: taking the quote
                // into an expansion would leave the rest of the line inside the string.
                Emit(piece, i, ClassString);
                Advance(i - Pos());
                takeExpansion();
                piece = Pos();
                i = Pos();
            } else {
                ++i;
            }
        }
        TakeRest(ClassString);  // unclosed: the last piece runs to the line's end
    }

    void takeExpansion() {
        char32_t next = Peek(1);
        int start = Pos();
        if (!Inside(*this, start + 1) || next == '"' || next == '\'') {
            // "$" at the line's end, or the "$" of $'...' and $"..." quoting, whose quotes are
            // strings of their own.
            Take(1, ClassBuiltin);
        } else if (next == '(') {
            Take(matchingClose(*this, start + 1, '(', ')') - start, ClassBuiltin);
        } else if (next == '{') {
            Take(matchingClose(*this, start + 1, '{', '}') - start, ClassBuiltin);
        } else if (IsWordRune(next)) {
            TakeToken(*this, ClassBuiltin, IsWordRune);
        } else {
            Take(2, ClassBuiltin);  // $?, $#, $@ and the like
        }
    }

    void takeWord() {
        int start = Pos();
        Advance(1);
        scan::SkipWhile(*this, isBashWordRune);
        Class c = ClassFunction;
        if (!bashKeywords().Lookup(scan::Since(*this, start), c)) {
            // Only the first word of a line names a command; NAME=value assigns instead.
            c = (seenWord_ || Peek(0) == '=') ? ClassIdentifier : ClassFunction;
        }
        Emit(start, Pos(), c);
        seenWord_ = true;
    }

    bool seenWord_ = false;
};

// ---- JavaScript

const WordTables& javaScriptKeywords() {
    static const WordTables t{
        wordSet({"await",    "break",      "case",   "catch",    "class", "const",  "continue",
                 "debugger", "default",    "delete", "do",       "else",  "export", "extends",
                 "finally",  "for",        "from",   "function", "get",   "if",     "import",
                 "in",       "instanceof", "let",    "new",      "of",    "return", "set",
                 "static",   "super",      "switch", "throw",    "try",   "typeof", "var",
                 "void",     "while",      "with",   "yield",    "async"}),
        wordSet({"true", "false", "null", "undefined", "NaN", "Infinity", "this"}),
        wordSet({"console", "document", "window", "Array", "Object", "String", "Number", "Boolean",
                 "Promise", "Math", "JSON", "Date", "RegExp", "Error", "Map", "Set", "Symbol",
                 "globalThis"}),
    };
    return t;
}

bool isJavaScriptWordStart(char32_t r) { return IsLetter(r) || r == '$'; }
bool isJavaScriptWordRune(char32_t r) { return IsWordRune(r) || r == '$'; }

// A template literal from Pos() (its opening backtick, or column 0 of a line it continues to),
// whose closing backtick is searched from `searchFrom`. Returns whether it closed on this line.
bool takeTemplate(LineScanner& s, int searchFrom) {
    int from = s.Pos();
    for (int i = searchFrom; i < s.Len(); ++i) {
        char32_t r = At(s, i);
        if (r == '\\') {
            ++i;
        } else if (r == '`') {
            s.Advance(i + 1 - s.Pos());
            s.Emit(from, s.Pos(), ClassString);
            return true;
        }
    }
    s.TakeRest(ClassString);
    return false;
}

void takeJavaScriptWord(LineScanner& s) {
    int start = s.Pos();
    s.Advance(1);
    scan::SkipWhile(s, isJavaScriptWordRune);
    Class c = ClassIdentifier;
    if (!javaScriptKeywords().Lookup(scan::Since(s, start), c)) {
        int next = s.Pos();
        while (Inside(s, next) && IsBlank(At(s, next))) {
            ++next;
        }
        c = Inside(s, next) && At(s, next) == '(' ? ClassFunction : ClassIdentifier;
    }
    s.Emit(start, s.Pos(), c);
}

bool opensJavaScriptComment(const LineScanner& s, int col) {
    return Inside(s, col + 1) && At(s, col) == '/' &&
           (At(s, col + 1) == '/' || At(s, col + 1) == '*');
}

}  // namespace

std::vector<Span> scanBashLine(std::u32string_view line) {
    BashScanner s(line);
    s.Scan();
    return std::move(s).Spans();
}

std::pair<std::vector<Span>, JavaScriptCarry> scanJavaScriptLine(std::u32string_view line,
                                                                 const JavaScriptCarry& carry) {
    LineScanner s(line);
    if (carry == javaScriptInBlockComment && !FinishBlockComment(s, "*/", ClassComment)) {
        return {std::move(s).Spans(), javaScriptInBlockComment};
    }
    if (carry == javaScriptInTemplate && !takeTemplate(s, 0)) {
        return {std::move(s).Spans(), javaScriptInTemplate};
    }
    while (!s.AtEnd()) {
        char32_t r = s.Peek(0);
        if (IsBlank(r)) {
            s.Advance(1);
        } else if (s.HasPrefix(0, "//")) {
            s.TakeRest(ClassComment);
        } else if (s.HasPrefix(0, "/*")) {
            if (!OpenBlockComment(s, "/*", "*/", ClassComment)) {
                return {std::move(s).Spans(), javaScriptInBlockComment};
            }
        } else if (r == '"' || r == '\'') {
            TakeQuoted(s, r, ClassString);
        } else if (isJavaScriptWordStart(r)) {
            takeJavaScriptWord(s);
        } else if (IsDigit(r)) {
            s.TakeWhile(ClassNumber, [](char32_t c) { return IsWordRune(c) || c == '.'; });
        } else if (r == '`') {
            if (!takeTemplate(s, s.Pos() + 1)) {
                return {std::move(s).Spans(), javaScriptInTemplate};
            }
        } else if (IsPunctuationRune(r)) {
            s.Take(1, ClassPunctuation);
        } else if (IsOperatorRune(r)) {
            // An operator run stops where a comment begins, so "x=//" or "a+/*" still shows it.
            int start = s.Pos();
            int end = start + 1;
            while (Inside(s, end) && IsOperatorRune(At(s, end)) &&
                   !opensJavaScriptComment(s, end)) {
                ++end;
            }
            s.Take(end - start, ClassOperator);
        } else {
            s.Advance(1);
        }
    }
    return {std::move(s).Spans(), javaScriptGround};
}

std::vector<Definition> scriptDefinitions() {
    Definition bash;
    bash.Language = Language("bash");
    bash.Extensions = {".sh", ".bash", ".zsh"};
    bash.Shebangs = {"sh", "bash", "zsh", "dash", "ksh"};
    UseLineScanner<NoCarry>(bash, [](std::u32string_view line, const NoCarry&) {
        return std::pair{scanBashLine(line), NoCarry{}};
    });

    Definition javascript;
    javascript.Language = Language("javascript");
    javascript.Extensions = {".js", ".mjs", ".cjs"};
    UseLineScanner<JavaScriptCarry>(javascript, scanJavaScriptLine);

    std::vector<Definition> out;
    out.push_back(std::move(bash));
    out.push_back(std::move(javascript));
    return out;
}

}  // namespace tavrin::syntax
