#include "syntax/scripts.hpp"

#include <algorithm>
#include <cassert>
#include <climits>
#include <optional>

#include "base/utf8.hpp"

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

namespace {

// Scans JavaScript from Pos(), which must not be inside a comment, string or template, until the
// line ends or stop(Pos()) holds before a token. Returns the carry for the next line, or nothing
// when stopped. Beyond a token's end it reads at most two runes ahead, except for the run of
// blanks between a name and a "(" (JavaScriptLines relies on this to colour part of a line).
template <class Stop>
std::optional<JavaScriptCarry> scanJavaScriptGround(LineScanner& s, Stop&& stop) {
    while (!s.AtEnd()) {
        if (stop(s.Pos())) {
            return std::nullopt;
        }
        char32_t r = s.Peek(0);
        if (IsBlank(r)) {
            s.Advance(1);
        } else if (s.HasPrefix(0, "//")) {
            s.TakeRest(ClassComment);
        } else if (s.HasPrefix(0, "/*")) {
            if (!OpenBlockComment(s, "/*", "*/", ClassComment)) {
                return javaScriptInBlockComment;
            }
        } else if (r == '"' || r == '\'') {
            TakeQuoted(s, r, ClassString);
        } else if (isJavaScriptWordStart(r)) {
            takeJavaScriptWord(s);
        } else if (IsDigit(r)) {
            s.TakeWhile(ClassNumber, [](char32_t c) { return IsWordRune(c) || c == '.'; });
        } else if (r == '`') {
            if (!takeTemplate(s, s.Pos() + 1)) {
                return javaScriptInTemplate;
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
    return javaScriptGround;
}

// The line machine of JavaScript. Its states are the carries; a place inside a line is a
// token's start, where the scanner carries nothing at all. A stretch of a long line is scanned
// from a window of its runes a little longer than asked for: the scan is exact when it stops
// well before the window's end and no run of blanks reaches from its stop to that end, since
// nothing then looked past the window; otherwise the window grows. A long stretch is scanned a
// window at a time, each picking up where the last stopped, so that going through a line of
// megabytes needs no more memory than one window does.
class JavaScriptLines final : public LineMachine {
public:
    State Initial() override { return javaScriptGround; }

    State Scan(const LineSource& source, int line, State in, std::vector<Span>* spans) override {
        DecodeLine(lineText(source, line), runes_);
        auto [lineSpans, next] = scanJavaScriptLine(runes_, static_cast<JavaScriptCarry>(in));
        if (spans != nullptr) {
            spans->insert(spans->end(), lineSpans.begin(), lineSpans.end());
        }
        return next;
    }

    bool CanScanPart() const override { return true; }
    bool StatesAreValues() const override { return true; }

    PartEnd ScanPart(const LineSource& source, int line, Part& part) override {
        std::string_view text = lineText(source, line);
        assert(part.From.Byte <= text.size());
        Place from = part.From;
        // Windows start small, since a scan often ends soon on a place it meets.
        size_t window = placeGap * 2;
        for (;;) {
            bool last = int64_t{part.Until} - from.Col <= static_cast<int64_t>(window);
            int until = last ? part.Until : from.Col + static_cast<int>(window);
            Place stop;
            PartEnd end = scanWindow(text, from, until, part, &stop);
            if (end != PartEnd::Stopped || last) {
                return end;
            }
            from = stop;
            window = std::min(window * 2, maxWindowRunes);
        }
    }

private:
    // Scans from `from` to column `until` (at most maxWindowRunes on) as ScanPart does; when it
    // stops there, `*stop` is the place where it did.
    PartEnd scanWindow(std::string_view text, Place from, int until, Part& part, Place* stop) {
        size_t want = static_cast<size_t>(until - from.Col) + 2 * slack;
        for (;;) {
            bool whole = decodeWindow(text, from.Byte, want);
            LineScanner s(runes_);
            auto carry = static_cast<JavaScriptCarry>(from.In);
            std::optional<JavaScriptCarry> end;
            bool open = false;  // the line's start is inside a comment or template that stays
            if (from.Byte == 0 && carry == javaScriptInBlockComment &&
                !FinishBlockComment(s, "*/", ClassComment)) {
                end = javaScriptInBlockComment, open = true;
            } else if (from.Byte == 0 && carry == javaScriptInTemplate && !takeTemplate(s, 0)) {
                end = javaScriptInTemplate, open = true;
            }
            size_t firstPlace = part.Places != nullptr ? part.Places->size() : 0;
            size_t lastPlace = from.Byte;
            size_t meet = 0;  // the first place of Meet not yet passed
            int stoppedAt = -1;
            bool met = false;
            if (!open) {
                end = scanJavaScriptGround(s, [&](int pos) {
                    if (from.Col + pos >= until) {
                        stoppedAt = pos;
                        return true;
                    }
                    size_t byte = from.Byte + bytes_[static_cast<size_t>(pos)];
                    // Every place of this machine is in the ground state, as is the scan here.
                    while (meet < part.Meet.size() && part.Meet[meet].Byte < byte) {
                        ++meet;
                    }
                    if (meet < part.Meet.size() && part.Meet[meet].Byte == byte &&
                        part.Meet[meet].In == javaScriptGround) {
                        stoppedAt = pos;
                        met = true;
                        return true;
                    }
                    if (part.Places != nullptr && byte >= lastPlace + placeGap) {
                        part.Places->push_back(Place{byte, from.Col + pos, javaScriptGround});
                        lastPlace = byte;
                    }
                    return false;
                });
            }
            bool exact =
                whole || (stoppedAt >= 0 && stoppedAt + static_cast<int>(slack) <= s.Len() &&
                          !blanksOnly(stoppedAt, s.Len()));
            if (!exact) {
                if (part.Places != nullptr) {
                    part.Places->resize(firstPlace);
                }
                want = want >= SIZE_MAX / 2 ? SIZE_MAX : want * 2;
                continue;
            }
            if (part.Spans != nullptr) {
                for (Span sp : s.Spans()) {
                    part.Spans->push_back(Span{sp.Start + from.Col, sp.End + from.Col, sp.Class});
                }
            }
            if (met) {
                part.Met = meet;
                part.MetCol = from.Col + stoppedAt;
                return PartEnd::Met;
            }
            if (!end) {
                *stop = Place{from.Byte + bytes_[static_cast<size_t>(stoppedAt)],
                              from.Col + stoppedAt, javaScriptGround};
                return PartEnd::Stopped;
            }
            part.Out = *end;
            return PartEnd::Ended;
        }
    }

    // A stop this many runes before the window's end leaves room for every look ahead but
    // that over blanks.
    static constexpr size_t slack = 64;
    // The most runes scanned in one window of a long stretch.
    static constexpr size_t maxWindowRunes = size_t{1} << 16;

    static std::string_view lineText(const LineSource& source, int line) {
        std::string_view text = source.Line(line);
        if (!text.empty() && text.back() == '\r') {
            text.remove_suffix(1);
        }
        return text;
    }

    // Decodes up to `want` runes of `text` from byte `from` into runes_, as DecodeLine would,
    // with each rune's byte offset from `from` in bytes_ (and one more for the end). Returns
    // whether the window reaches the line's end.
    bool decodeWindow(std::string_view text, size_t from, size_t want) {
        runes_.clear();
        bytes_.clear();
        size_t i = from;
        while (i < text.size() && runes_.size() < want) {
            bytes_.push_back(static_cast<uint32_t>(i - from));
            auto b = static_cast<unsigned char>(text[i]);
            if (b < 0x80) {
                runes_.push_back(b);
                ++i;
                continue;
            }
            auto [r, n] = utf8::DecodeRune(text.substr(i));
            runes_.push_back(r);
            i += n;
        }
        bytes_.push_back(static_cast<uint32_t>(i - from));
        return i >= text.size();
    }

    bool blanksOnly(int from, int to) const {
        for (int i = from; i < to; ++i) {
            if (!IsBlank(runes_[static_cast<size_t>(i)])) {
                return false;
            }
        }
        return true;
    }

    std::u32string runes_;
    std::vector<uint32_t> bytes_;
};

}  // namespace

std::pair<std::vector<Span>, JavaScriptCarry> scanJavaScriptLine(std::u32string_view line,
                                                                 const JavaScriptCarry& carry) {
    LineScanner s(line);
    if (carry == javaScriptInBlockComment && !FinishBlockComment(s, "*/", ClassComment)) {
        return {std::move(s).Spans(), javaScriptInBlockComment};
    }
    if (carry == javaScriptInTemplate && !takeTemplate(s, 0)) {
        return {std::move(s).Spans(), javaScriptInTemplate};
    }
    auto end = scanJavaScriptGround(s, [](int) { return false; });
    return {std::move(s).Spans(), *end};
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
    javascript.NewLineMachine = []() -> std::unique_ptr<LineMachine> {
        return std::make_unique<JavaScriptLines>();
    };

    std::vector<Definition> out;
    out.push_back(std::move(bash));
    out.push_back(std::move(javascript));
    return out;
}

}  // namespace tavrin::syntax
