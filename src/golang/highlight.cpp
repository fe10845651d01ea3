#include "golang/highlight.hpp"

#include <algorithm>
#include <array>
#include <cassert>
#include <climits>
#include <optional>
#include <unordered_map>
#include <vector>

#include "syntax/line_index.hpp"

namespace tavrin::golang {
namespace {

using syntax::Class;

// Go's predeclared identifiers, coloured by what they are even where a program redeclares them.
const std::unordered_map<std::string_view, Class>& predeclaredClasses() {
    static const std::unordered_map<std::string_view, Class> table = [] {
        std::unordered_map<std::string_view, Class> m;
        for (std::string_view t :
             {"any",    "bool",    "byte",    "comparable", "complex64", "complex128",
              "error",  "float32", "float64", "int",        "int8",      "int16",
              "int32",  "int64",   "rune",    "string",     "uint",      "uint8",
              "uint16", "uint32",  "uint64",  "uintptr"}) {
            m.emplace(t, syntax::ClassType);
        }
        for (std::string_view c : {"true", "false", "iota", "nil"}) {
            m.emplace(c, syntax::ClassConstant);
        }
        for (std::string_view b :
             {"append", "cap", "clear", "close", "complex", "copy", "delete", "imag", "len", "make",
              "max", "min", "new", "panic", "print", "println", "real", "recover"}) {
            m.emplace(b, syntax::ClassBuiltin);
        }
        return m;
    }();
    return table;
}

// Whether `name` could be predeclared at all: most names are ruled out without hashing.
bool maybePredeclared(std::string_view name) {
    if (name.size() < 3 || name.size() > 10) {
        return false;
    }
    char c = name[0];
    return c >= 'a' && c <= 'u' && c != 'g' && c != 'h' && c != 'j' && c != 'k' && c != 'o' &&
           c != 'q';
}

// What a token tells the name that follows it, the only part of a previous token's kind that
// classification needs. Lines carry it across line ends.
enum PrevKind : uint32_t { prevOther = 0, prevTypeIntro = 1, prevFunc = 2 };

PrevKind prevKindOf(Tok t) {
    switch (t) {
        case Tok::Type:
        case Tok::Struct:
        case Tok::Interface: return prevTypeIntro;
        case Tok::Func: return prevFunc;
        default: return prevOther;
    }
}

Tok representative(PrevKind p) {
    switch (p) {
        case prevTypeIntro: return Tok::Type;
        case prevFunc: return Tok::Func;
        default: return Tok::Illegal;
    }
}

// Line states of the machine: whether the line begins inside a raw string or block comment, and
// the PrevKind of the last token above it.
enum Open : uint32_t { openNone = 0, openRaw = 1, openComment = 2 };

constexpr uint32_t makeState(Open o, PrevKind p) { return o | (p << 2); }
constexpr Open stateOpen(uint32_t s) { return static_cast<Open>(s & 3); }
constexpr PrevKind statePrev(uint32_t s) { return static_cast<PrevKind>((s >> 2) & 3); }

// The state after a line that begins outside any raw string or comment, worked out from a glance
// at its bytes where that settles it; nothing where only tokenizing it can tell. Most lines of
// Go are settled so, which lets a whole large file be run through at memory speed. A line opens
// a raw string or block comment only with a back quote or "/*"; without either it ends outside
// both, and what it hands the next line is what its last token says about a name: nothing new
// for a blank line, and nothing at all unless the line ends in one of the keywords that
// introduce a type or function name (a line ending in those letters is left to the tokenizer,
// which knows whether they are a keyword, part of a name, a comment or a string).
std::optional<uint32_t> groundLineOut(std::string_view text, PrevKind prev) {
    // One pass over the bytes: lines are short, and this runs for every line of a large file.
    size_t n = text.size();
    const char* p = text.data();
    size_t last = 0;  // one past the last byte that is not a blank
    for (size_t i = 0; i < n; ++i) {
        char b = p[i];
        if (b == '`' || (b == '/' && i + 1 < n && p[i + 1] == '*')) {
            return std::nullopt;
        }
        if (b != ' ' && b != '\t' && b != '\r') {
            last = i + 1;
        }
    }
    if (last == 0) {
        return makeState(openNone, prev);  // only blanks: nothing new for the next line
    }
    std::string_view trimmed = text.substr(0, last);
    char end = trimmed.back();
    if (end == 'c' || end == 'e' || end == 't') {
        for (std::string_view word : {"func", "type", "struct", "interface"}) {
            if (trimmed.ends_with(word)) {
                return std::nullopt;
            }
        }
    }
    return makeState(openNone, prevOther);
}

// Whether the first thing after line `line` of `source`, blanks skipped, is "(".
bool nextLineStartsWithParen(const syntax::LineSource& source, int line) {
    int count = source.LineCount();
    for (int i = line + 1; i < count; ++i) {
        for (char b : source.Line(i)) {
            if (b != ' ' && b != '\t' && b != '\r') {
                return b == '(';
            }
        }
    }
    return false;
}

// One line, under any line number but the first, for scanning it on its own.
class oneLine final : public syntax::LineSource {
public:
    explicit oneLine(std::string_view text) : text_(text) {}
    int LineCount() const override { return INT_MAX; }
    std::string_view Line(int) const override { return text_; }
    int64_t Revision() const override { return 0; }

private:
    std::string_view text_;
};

class GoLines final : public syntax::LineMachine {
public:
    State Initial() override { return makeState(openNone, prevOther); }

    State Scan(const syntax::LineSource& source, int line, State in,
               std::vector<syntax::Span>* spans) override {
        std::string_view text = source.Line(line);
        if (spans == nullptr && line > 0 && stateOpen(in) == openNone) {
            if (std::optional<State> out = groundLineOut(text, statePrev(in))) {
                return *out;
            }
        }
        Scanner::Start start = Scanner::Start::Line;
        if (line == 0) {
            start = Scanner::Start::File;
        } else if (stateOpen(in) == openRaw) {
            start = Scanner::Start::InRawString;
        } else if (stateOpen(in) == openComment) {
            start = Scanner::Start::InBlockComment;
        }
        Scanner sc(text, start);
        PrevKind prev = statePrev(in);

        if (spans == nullptr) {
            for (Token t = sc.Scan(); t.Kind != Tok::Eof; t = sc.Scan()) {
                if (!t.Inserted) {
                    prev = prevKindOf(t.Kind);
                }
            }
            return makeState(openOf(sc.OpenAtEnd()), prev);
        }

        Part part;
        part.From = Place{0, 0, in};
        part.Spans = spans;
        scanPart(source, line, part);
        return part.Out;
    }

    bool CanScanPart() const override { return true; }
    bool StatesAreValues() const override { return true; }

    // Lines that begin outside any raw string or comment and hold no back quote and no "/*"
    // open neither: after them, the state is what their last line that is not blank leaves,
    // which a line with a token works out by itself, whatever came before it.
    bool SkipLines(std::string_view lines, State in, State* out) override {
        if (stateOpen(in) != openNone || lines.find('`') != std::string_view::npos ||
            lines.find("/*") != std::string_view::npos) {
            return false;
        }
        auto blank = [](char b) { return b == ' ' || b == '\t' || b == '\r' || b == '\n'; };
        size_t end = lines.size();
        while (end > 0 && blank(lines[end - 1])) {
            --end;
        }
        if (end == 0) {
            *out = in;  // only blank lines
            return true;
        }
        size_t start = lines.rfind('\n', end - 1);
        start = start == std::string_view::npos ? 0 : start + 1;
        oneLine last(lines.substr(start, end - start));
        State first = Scan(last, 1, makeState(openNone, prevOther), nullptr);
        // A line whose tokens leave the state to the line before it is left to the caller.
        for (PrevKind p : {prevTypeIntro, prevFunc}) {
            if (Scan(last, 1, makeState(openNone, p), nullptr) != first) {
                return false;
            }
        }
        *out = first;
        return true;
    }

    PartEnd ScanPart(const syntax::LineSource& source, int line, Part& part) override {
        return scanPart(source, line, part);
    }

private:
    PartEnd scanPart(const syntax::LineSource& source, int line, Part& part) {
        const Place from = part.From;
        const int until = part.Until;
        std::vector<syntax::Span>* spans = part.Spans;
        std::vector<Place>* places = part.Places;
        std::string_view text = source.Line(line);
        assert(from.Byte <= text.size());
        // Inside a line a place is a token's start outside any string or comment, where the
        // tokenizer has nothing to carry but what the last token says about the next name.
        Scanner::Start start = Scanner::Start::Line;
        if (from.Byte == 0 && line == 0) {
            start = Scanner::Start::File;
        } else if (from.Byte == 0 && stateOpen(from.In) == openRaw) {
            start = Scanner::Start::InRawString;
        } else if (from.Byte == 0 && stateOpen(from.In) == openComment) {
            start = Scanner::Start::InBlockComment;
        }
        Scanner sc(text.substr(from.Byte), start);
        PrevKind prev = statePrev(from.In);

        // Columns count runes; a carriage return ending a line that a line feed follows is not
        // part of the line, as in the whole-text highlight.
        bool crEnd = line + 1 < source.LineCount() && !text.empty() && text.back() == '\r';
        size_t cursorByte = from.Byte;
        int cursorCol = from.Col;
        auto column = [&](size_t offset) {
            cursorCol += syntax::CountRunes(text.substr(cursorByte, offset - cursorByte));
            cursorByte = offset;
            return crEnd && offset == text.size() ? cursorCol - 1 : cursorCol;
        };
        auto emit = [&](const Token& t, Class c) {
            int a = column(t.Offset);
            int b = column(t.End);
            if (a < b) {
                spans->push_back(syntax::Span{a, b, c});
            }
        };
        bool watch = until != INT_MAX || places != nullptr || !part.Meet.empty();
        size_t lastPlace = from.Byte;
        size_t meet = 0;  // the first place of Meet not yet passed

        Tok prevTok = representative(prev);
        Token cur;
        bool have = false;
        for (Token t = sc.Scan(); t.Kind != Tok::Eof; t = sc.Scan()) {
            if (t.Inserted || t.End == t.Offset) {
                continue;
            }
            t.Offset += from.Byte;
            t.End += from.Byte;
            if (have) {
                if (spans != nullptr) {
                    emit(cur, classOf(cur.Kind, textOf(text, cur), prevTok, t.Kind));
                }
                prevTok = cur.Kind;
                prev = prevKindOf(cur.Kind);
                if (watch) {
                    int col = column(t.Offset);
                    if (col >= until) {
                        return PartEnd::Stopped;
                    }
                    while (meet < part.Meet.size() && part.Meet[meet].Byte < t.Offset) {
                        ++meet;
                    }
                    if (meet < part.Meet.size() && part.Meet[meet].Byte == t.Offset &&
                        part.Meet[meet].In == makeState(openNone, prev)) {
                        part.Met = meet;
                        part.MetCol = col;
                        return PartEnd::Met;
                    }
                    if (places != nullptr && t.Offset >= lastPlace + placeGap) {
                        places->push_back(Place{t.Offset, col, makeState(openNone, prev)});
                        lastPlace = t.Offset;
                    }
                }
            }
            cur = t;
            have = true;
        }
        if (have) {
            // The token after the line's last one lies further down; only a name asks about it.
            Tok next = Tok::Illegal;
            if (spans != nullptr) {
                if (cur.Kind == Tok::Ident && nextLineStartsWithParen(source, line)) {
                    next = Tok::Lparen;
                }
                emit(cur, classOf(cur.Kind, textOf(text, cur), prevTok, next));
            }
            prev = prevKindOf(cur.Kind);
        }
        part.Out = makeState(openOf(sc.OpenAtEnd()), prev);
        return PartEnd::Ended;
    }

    static Open openOf(Scanner::Open o) {
        switch (o) {
            case Scanner::Open::RawString: return openRaw;
            case Scanner::Open::BlockComment: return openComment;
            default: return openNone;
        }
    }
    static std::string_view textOf(std::string_view text, const Token& t) {
        return text.substr(t.Offset, t.End - t.Offset);
    }
};

}  // namespace

Class classOf(Tok kind, std::string_view text, Tok prev, Tok next) {
    switch (kind) {
        case Tok::Comment: return syntax::ClassComment;
        case Tok::String: return syntax::ClassString;
        case Tok::Char: return syntax::ClassChar;
        case Tok::Int:
        case Tok::Float:
        case Tok::Imag: return syntax::ClassNumber;
        case Tok::Ident: {
            if (maybePredeclared(text)) {
                const auto& table = predeclaredClasses();
                if (auto it = table.find(text); it != table.end()) {
                    return it->second;
                }
            }
            if (prev == Tok::Type || prev == Tok::Struct || prev == Tok::Interface) {
                return syntax::ClassType;
            }
            if (next == Tok::Lparen || prev == Tok::Func) {
                return syntax::ClassFunction;
            }
            return syntax::ClassIdentifier;
        }
        case Tok::Lparen:
        case Tok::Lbrack:
        case Tok::Lbrace:
        case Tok::Comma:
        case Tok::Period:
        case Tok::Rparen:
        case Tok::Rbrack:
        case Tok::Rbrace:
        case Tok::Semicolon:
        case Tok::Colon: return syntax::ClassPunctuation;
        default: break;
    }
    if (IsKeyword(kind)) {
        return syntax::ClassKeyword;
    }
    if (IsOperator(kind)) {
        return syntax::ClassOperator;
    }
    return syntax::ClassIdentifier;
}

syntax::LineSpans highlight(std::string_view text) {
    syntax::LineIndex index(text);
    syntax::LineSpans out(static_cast<size_t>(index.Count()));
    Scanner sc(text);
    Tok prev = Tok::Illegal;
    Token cur;
    bool have = false;
    auto place = [&](const Token& t, Tok next) {
        Class c = classOf(t.Kind, text.substr(t.Offset, t.End - t.Offset), prev, next);
        index.ForEachPiece(t.Offset, t.End, c, [&](int line, const syntax::Span& s) {
            auto& spans = out[static_cast<size_t>(line)];
            if (spans.capacity() == 0) {
                // A token takes a few runes: sizing each line's list once beats growing
                // hundreds of thousands of small lists one span at a time.
                spans.reserve(static_cast<size_t>(std::clamp(index.RuneLen(line) / 3, 1, 64)));
            }
            spans.push_back(s);
        });
    };
    for (Token t = sc.Scan(); t.Kind != Tok::Eof; t = sc.Scan()) {
        if (t.Inserted || t.End == t.Offset) {
            continue;
        }
        if (have) {
            place(cur, t.Kind);
            prev = cur.Kind;
        }
        cur = t;
        have = true;
    }
    if (have) {
        place(cur, Tok::Illegal);
    }
    return out;
}

std::unique_ptr<syntax::LineMachine> NewLineMachine() { return std::make_unique<GoLines>(); }

}  // namespace tavrin::golang
