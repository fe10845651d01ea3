#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "syntax/class.hpp"
#include "syntax/registry.hpp"

// The toolkit for languages coloured one line at a time (markup, data files, scripts).
//
// A language of this kind is one scan function
//
//     std::pair<std::vector<Span>, C> scan(std::u32string_view line, const C& carry);
//
// It receives the runes of one line (without line feed and without a final carriage return) and
// the carry the previous line left, and returns the line's spans and the carry for the next
// line. The first line gets C{}. The carry is whatever the language must remember across a line
// end (inside a block comment, the fence of a code block, ...) and should stay small: the cache
// keeps one per line and stops rescanning below an edit as soon as a line's outgoing carry equals
// the one it had before, so the less a carry holds, the sooner that happens. A carry type needs
// `==`, and a hash (see CarryHash). Use NoCarry when lines are independent.
//
// Inside the scan function a LineScanner walks the line and collects the spans:
//
//     std::pair<std::vector<Span>, uint8_t> scanIni(std::u32string_view line, const uint8_t& in) {
//         LineScanner s(line);
//         s.SkipSpaces();
//         if (s.Peek(0) == ';') { s.TakeRest(ClassComment); return {s.Spans(), 0}; }
//         while (!s.AtEnd()) { ... }
//         return {s.Spans(), 0};
//     }
//
// and UseLineScanner<C>(definition, scan) gives the language's definition both its whole-text
// highlight and its incremental form, so that the two cannot disagree.
namespace tavrin::syntax {

// The carry of languages whose lines are independent of each other.
using NoCarry = std::monostate;

// Walks one line of runes and collects its spans. Columns are rune indexes into the line.
// Borrows the line: it must outlive the scanner.
class LineScanner {
public:
    explicit LineScanner(std::u32string_view line) : line_(line) {}

    int Len() const { return static_cast<int>(line_.size()); }
    int Pos() const { return pos_; }
    bool AtEnd() const { return pos_ >= Len(); }
    const std::u32string_view& Line() const { return line_; }

    // The rune at column Pos()+offset, or 0 where that column lies outside the line.
    char32_t Peek(int offset) const {
        int i = pos_ + offset;
        return i >= 0 && i < Len() ? line_[static_cast<size_t>(i)] : 0;
    }

    // Whether the runes of `want` (UTF-8) stand at column Pos()+offset; false where they would
    // run past either end of the line.
    bool HasPrefix(int offset, std::string_view want) const;

    // Moves forward by n runes, never beyond the end of the line (nor before its start).
    void Advance(int n);

    // Moves over spaces and tabs.
    void SkipSpaces();

    // Appends the span [start, end) of class c; nothing when the range is empty or inverted.
    void Emit(int start, int end, Class c);

    // Advances by n and emits what it passed.
    void Take(int n, Class c);

    // Emits from Pos() to the end of the line and moves there.
    void TakeRest(Class c);

    // Advances while the rune at Pos() satisfies `pred`, then emits what it passed.
    template <class Pred>
    void TakeWhile(Class c, Pred pred) {
        int start = pos_;
        while (pos_ < Len() && pred(line_[static_cast<size_t>(pos_)])) {
            ++pos_;
        }
        Emit(start, pos_, c);
    }

    // The spans emitted so far, in the order emitted.
    const std::vector<Span>& Spans() const& { return spans_; }
    std::vector<Span> Spans() && { return std::move(spans_); }

private:
    std::u32string_view line_;
    int pos_ = 0;
    std::vector<Span> spans_;
};

// A quoted string that starts at Pos() on its opening quote. A rune after a backslash never
// closes it (a backslash in the last column is an ordinary rune). Colours through the closing
// quote and moves behind it, or, when there is none, to the end of the line: strings never
// continue on the next line.
void TakeQuoted(LineScanner& s, char32_t quote, Class c);

// A block comment whose opener stands at Pos(). Looks for the closer behind the opener. Found:
// one span through the closer, Pos() behind it, true. Not found: the span runs to the end of the
// line, Pos() moves there, and the result is false, so the caller carries "inside" to the next
// line.
bool OpenBlockComment(LineScanner& s, std::string_view opener, std::string_view closer, Class c);

// Continues a block comment at the start of a line that begins inside it: looks for the closer
// from column 0. Found: a span from column 0 through the closer, Pos() behind it, true. Not found:
// a span from Pos() to the end of the line, Pos() at the end, false.
bool FinishBlockComment(LineScanner& s, std::string_view closer, Class c);

// Character classes for scanners; ASCII only, no other rune ever qualifies.
inline bool IsDigit(char32_t r) { return r >= '0' && r <= '9'; }
inline bool IsLetter(char32_t r) {
    return (r >= 'a' && r <= 'z') || (r >= 'A' && r <= 'Z') || r == '_';
}
inline bool IsWordRune(char32_t r) { return IsLetter(r) || IsDigit(r); }
inline bool IsPunctuationRune(char32_t r) {
    return r < 0x80 && r != 0 && std::strchr("()[]{},;.", static_cast<int>(r)) != nullptr;
}
inline bool IsOperatorRune(char32_t r) {
    return r < 0x80 && r != 0 && std::strchr("+-*/%=<>!&|^~?:", static_cast<int>(r)) != nullptr;
}

// A fixed set of words (keywords, built-ins) that scanners look runes up in.
class WordSet {
public:
    WordSet(std::initializer_list<std::string_view> words);
    bool Contains(std::u32string_view word) const { return words_.contains(word); }

private:
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::u32string_view s) const {
            return std::hash<std::u32string_view>{}(s);
        }
    };
    std::unordered_set<std::u32string, Hash, std::equal_to<>> words_;
};

inline WordSet wordSet(std::initializer_list<std::string_view> words) { return WordSet(words); }

// The lines of a text as runes: split at line feeds, one carriage return at the end of each line
// dropped, each byte that is not valid UTF-8 decoded as U+FFFD. Always at least one line.
std::vector<std::u32string> splitLines(std::string_view text);

// Decodes one line as splitLines does (the line holds no line feed). Reuses `out`'s storage.
void DecodeLine(std::string_view line, std::u32string& out);

// Scans `text` line by line with `scan`, handing each line's carry to the next, and returns one
// span list per line.
template <class C, class F>
LineSpans ScanLines(std::string_view text, F&& scan) {
    LineSpans out;
    C carry{};
    for (const std::u32string& line : splitLines(text)) {
        auto [spans, next] = scan(std::u32string_view(line), std::as_const(carry));
        out.push_back(std::move(spans));
        carry = std::move(next);
    }
    return out;
}

// The hash the cache uses to intern carries. It works for carries that std::hash knows (NoCarry,
// integers, enums, strings) and for plain records without padding; give other carry types a
// std::hash specialisation.
template <class C>
struct CarryHash {
    size_t operator()(const C& c) const {
        if constexpr (requires { std::hash<C>{}(c); }) {
            return std::hash<C>{}(c);
        } else {
            static_assert(std::has_unique_object_representations_v<C>,
                          "a carry type with padding needs a std::hash specialisation");
            return std::hash<std::string_view>{}(
                std::string_view(reinterpret_cast<const char*>(&c), sizeof c));
        }
    }
};

namespace detail {

// A cache's line machine over a scan function: it numbers the distinct carries it meets.
template <class C, class F>
class ScanFunctionMachine final : public LineMachine {
public:
    explicit ScanFunctionMachine(F scan) : scan_(std::move(scan)) {}

    State Initial() override { return intern(C{}); }

    State Scan(const LineSource& source, int line, State in, std::vector<Span>* spans) override {
        std::string_view text = source.Line(line);
        if (!text.empty() && text.back() == '\r') {
            text.remove_suffix(1);
        }
        DecodeLine(text, runes_);
        assert(in < carries_.size());
        auto [lineSpans, next] = scan_(std::u32string_view(runes_), std::as_const(carries_[in]));
        if (spans != nullptr) {
            spans->insert(spans->end(), lineSpans.begin(), lineSpans.end());
        }
        return intern(std::move(next));
    }

private:
    State intern(C c) {
        auto it = ids_.find(c);
        if (it != ids_.end()) {
            return it->second;
        }
        assert(carries_.size() < MaxState);
        auto id = static_cast<State>(carries_.size());
        carries_.push_back(c);
        ids_.emplace(std::move(c), id);
        return id;
    }

    F scan_;
    std::vector<C> carries_;
    std::unordered_map<C, State, CarryHash<C>> ids_;
    std::u32string runes_;
};

}  // namespace detail

// Makes `scan` the highlighter of `def`: both the whole-text Highlight and the incremental line
// machine the cache uses.
template <class C, class F>
void UseLineScanner(Definition& def, F scan) {
    def.Highlight = [scan](std::string_view text) { return ScanLines<C>(text, scan); };
    def.NewLineMachine = [scan]() -> std::unique_ptr<LineMachine> {
        return std::make_unique<detail::ScanFunctionMachine<C, F>>(scan);
    };
}

}  // namespace tavrin::syntax
