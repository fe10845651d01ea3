#include "syntax/markup.hpp"

#include <cstdint>
#include <unordered_map>

#include "syntax/line_scanner.hpp"
#include "syntax/scan_helpers.hpp"

namespace tavrin::syntax {
namespace {

using scan::At;
using scan::Inside;
using scan::IsBlank;
using scan::TakeToken;

// How far behind its "&" an entity's ";" may stand.
constexpr int entityLimit = 32;      // HTML
constexpr int maxEntityLength = 32;  // XML
// The shortest run of backticks or tildes that opens or closes a code block.
constexpr int fenceMinimum = 3;

bool isQuote(char32_t r) { return r == '"' || r == '\''; }

// "<!" declarations (a doctype and the like) run through the next ">".
void takeDeclaration(LineScanner& s) { scan::TakeThrough(s, s.Pos() + 2, '>', ClassKeyword); }

// ---- HTML

bool isHTMLNameRune(char32_t r) { return IsWordRune(r) || r == '-' || r == ':'; }
bool isHTMLAttributeStart(char32_t r) { return isHTMLNameRune(r) || r == '@'; }
bool isHTMLAttributeRune(char32_t r) { return isHTMLAttributeStart(r) || r == '.'; }

// A tag from its "<": the name, then attributes until the tag closes or the line ends (a tag
// never continues on the next line).
void takeHTMLTag(LineScanner& s) {
    int start = s.Pos();
    s.Advance(s.Peek(1) == '/' ? 2 : 1);
    scan::SkipWhile(s, isHTMLNameRune);
    s.Emit(start, s.Pos(), ClassTag);
    while (!s.AtEnd()) {
        char32_t r = s.Peek(0);
        if (r == '>') {
            s.Take(1, ClassTag);
            return;
        }
        if (r == '/' && s.Peek(1) == '>') {
            s.Take(2, ClassTag);
            return;
        }
        if (isQuote(r)) {
            TakeQuoted(s, r, ClassString);
        } else if (isHTMLAttributeStart(r)) {
            TakeToken(s, ClassAttribute, isHTMLAttributeRune);
        } else if (r == '=') {
            s.Take(1, ClassOperator);
        } else {
            s.Advance(1);
        }
    }
}

void takeHTMLEntity(LineScanner& s) {
    for (int i = 1; i <= entityLimit && Inside(s, s.Pos() + i); ++i) {
        char32_t r = At(s, s.Pos() + i);
        if (r == ';') {
            s.Take(i + 1, ClassConstant);
            return;
        }
        if (!IsWordRune(r) && r != '#') {
            break;
        }
    }
    s.Advance(1);
}

// ---- XML

bool isXMLNameRune(char32_t r) { return IsWordRune(r) || r == '-' || r == '.' || r == ':'; }

// The attributes of a tag or processing instruction, up to (not including) `closing` or ">".
void takeXMLAttributes(LineScanner& s, std::string_view closing) {
    while (!s.AtEnd()) {
        char32_t r = s.Peek(0);
        if (IsBlank(r)) {
            s.Advance(1);
        } else if (r == '>' || s.HasPrefix(0, closing)) {
            return;
        } else if (isQuote(r)) {
            TakeQuoted(s, r, ClassString);
        } else if (isXMLNameRune(r)) {
            TakeToken(s, ClassAttribute, isXMLNameRune);
        } else if (r == '=') {
            s.Take(1, ClassOperator);
        } else {
            s.Advance(1);
        }
    }
}

void takeXMLEntity(LineScanner& s) {
    for (int i = 1; i <= maxEntityLength && Inside(s, s.Pos() + i); ++i) {
        char32_t r = At(s, s.Pos() + i);
        if (r == ';') {
            s.Take(i + 1, ClassConstant);
            return;
        }
        if (IsBlank(r) || r == '&' || r == '<') {
            break;
        }
    }
    s.Advance(1);
}

// ---- Markdown

// Whether the runes from `from` on are blanks only.
bool blanksFrom(std::u32string_view line, size_t from) {
    for (size_t i = from; i < line.size(); ++i) {
        if (!IsBlank(line[i])) {
            return false;
        }
    }
    return true;
}

size_t firstNonBlank(std::u32string_view line) {
    size_t i = 0;
    while (i < line.size() && IsBlank(line[i])) {
        ++i;
    }
    return i;
}

// Whether `line` closes a code block opened with `fence`: a run of at least three fence
// characters, nothing but blanks around it.
bool closesFence(std::u32string_view line, char32_t fence) {
    size_t i = firstNonBlank(line);
    size_t start = i;
    while (i < line.size() && line[i] == fence) {
        ++i;
    }
    return i - start >= static_cast<size_t>(fenceMinimum) && blanksFrom(line, i);
}

// The fence character `line` opens a code block with, or 0.
char32_t opensFence(std::u32string_view line) {
    size_t i = firstNonBlank(line);
    if (line.size() - i < static_cast<size_t>(fenceMinimum)) {
        return 0;
    }
    char32_t r = line[i];
    if (r != '`' && r != '~') {
        return 0;
    }
    for (size_t k = 1; k < static_cast<size_t>(fenceMinimum); ++k) {
        if (line[i + k] != r) {
            return 0;
        }
    }
    return r;
}

// Inline Markdown of one line. Links and emphasis look ahead for their closing part; the
// lookups are remembered so that a line full of unclosed openers is still scanned in linear
// time.
class InlineScanner {
public:
    explicit InlineScanner(LineScanner& s) : s_(s) {}

    void Scan() {
        while (!s_.AtEnd()) {
            char32_t r = s_.Peek(0);
            if (r == '`') {
                codeSpan();
            } else if (r == '[' || (r == '!' && s_.Peek(1) == '[')) {
                link(r == '!' ? 2 : 1);
            } else if (r == '*' || r == '_') {
                emphasis(r);
            } else {
                s_.Advance(1);
            }
        }
    }

private:
    // A search for one rune from columns that only grow: the last answer stays right for any
    // later start at or before it, so each stretch of the line is searched once.
    struct ForwardSearch {
        char32_t rune;
        int from = -1;
        int at = -1;

        int Find(const LineScanner& s, int start) {
            if (from < 0 || (at >= 0 && at < start) || start < from) {
                from = start;
                at = scan::Find(s, start, rune);
            }
            return at;
        }
    };

    struct Run {
        int start;
        int len;
        int next;  // the index of the next run of the same character and length, or -1
    };

    void codeSpan() {
        int end = scan::Find(s_, s_.Pos() + 1, '`');
        if (end < 0) {
            s_.Advance(1);  // no backtick follows, so none later can close either
            return;
        }
        s_.Take(end + 1 - s_.Pos(), ClassString);
    }

    // "[text](target)" or "![text](target)"; `open` is the length of the opener.
    void link(int open) {
        int close = closeBracket_.Find(s_, s_.Pos() + open);
        if (close >= 0 && Inside(s_, close + 1) && At(s_, close + 1) == '(') {
            int paren = closeParen_.Find(s_, close + 2);
            if (paren >= 0) {
                s_.Take(paren + 1 - s_.Pos(), ClassLink);
                return;
            }
        }
        s_.Advance(open);
    }

    void emphasis(char32_t r) {
        if (!indexed_) {
            indexRuns();
        }
        std::vector<Run>& runs = r == '*' ? stars_ : underscores_;
        size_t& i = r == '*' ? nextStar_ : nextUnderscore_;
        while (i < runs.size() && runs[i].start + runs[i].len <= s_.Pos()) {
            ++i;
        }
        // The scanner always stands at the start of a run: whatever moves it stops in front of a
        // run or behind a whole one.
        int n = runs[i].start + runs[i].len - s_.Pos();
        int match = runs[i].start == s_.Pos() ? runs[i].next : -1;
        if (match >= 0) {
            const Run& m = runs[static_cast<size_t>(match)];
            s_.Take(m.start + m.len - s_.Pos(), ClassEmphasis);
        } else {
            s_.Advance(n);
        }
    }

    // Lists every run of "*" and of "_" in the line and links each to the next one of equal
    // length.
    void indexRuns() {
        indexed_ = true;
        std::u32string_view line = s_.Line();
        for (size_t i = 0; i < line.size();) {
            char32_t r = line[i];
            if (r != '*' && r != '_') {
                ++i;
                continue;
            }
            size_t start = i;
            while (i < line.size() && line[i] == r) {
                ++i;
            }
            (r == '*' ? stars_ : underscores_)
                .push_back(Run{static_cast<int>(start), static_cast<int>(i - start), -1});
        }
        for (std::vector<Run>* runs : {&stars_, &underscores_}) {
            std::unordered_map<int, int> nextOfLength;
            for (size_t k = runs->size(); k-- > 0;) {
                Run& cur = (*runs)[k];
                auto [it, fresh] = nextOfLength.try_emplace(cur.len, static_cast<int>(k));
                if (!fresh) {
                    cur.next = it->second;
                    it->second = static_cast<int>(k);
                }
            }
        }
    }

    LineScanner& s_;
    ForwardSearch closeBracket_{']'};
    ForwardSearch closeParen_{')'};
    bool indexed_ = false;
    std::vector<Run> stars_;
    std::vector<Run> underscores_;
    size_t nextStar_ = 0;
    size_t nextUnderscore_ = 0;
};

void scanMarkdownBlock(LineScanner& s) {
    s.SkipSpaces();
    if (s.AtEnd()) {
        return;
    }
    char32_t r = s.Peek(0);
    if (r == '#') {
        s.TakeRest(ClassHeading);
        return;
    }
    if ((r == '*' || r == '-' || r == '_') && s.Len() - s.Pos() >= 3) {
        bool rule = true;
        for (int i = s.Pos(); i < s.Len() && rule; ++i) {
            rule = At(s, i) == r || IsBlank(At(s, i));
        }
        if (rule) {
            s.TakeRest(ClassPunctuation);
            return;
        }
    }
    if (r == '>') {
        s.Take(1, ClassPunctuation);
    } else if ((r == '-' || r == '*' || r == '+') && IsBlank(s.Peek(1))) {
        s.Take(1, ClassPunctuation);
    } else if (IsDigit(r)) {
        int n = 1;
        while (IsDigit(s.Peek(n))) {
            ++n;
        }
        if ((s.Peek(n) == '.' || s.Peek(n) == ')') && IsBlank(s.Peek(n + 1))) {
            s.Take(n + 1, ClassPunctuation);
        }
    }
    InlineScanner(s).Scan();
}

}  // namespace

std::string_view closer(XmlCarry c) { return c == xmlInCDATA ? "]]>" : "-->"; }

std::pair<std::vector<Span>, HtmlCarry> scanHTMLLine(std::u32string_view line,
                                                     const HtmlCarry& carry) {
    LineScanner s(line);
    if (carry == htmlInComment && !FinishBlockComment(s, "-->", ClassComment)) {
        return {std::move(s).Spans(), htmlInComment};
    }
    while (!s.AtEnd()) {
        char32_t r = s.Peek(0);
        if (r == '<' && s.HasPrefix(0, "<!--")) {
            if (!OpenBlockComment(s, "<!--", "-->", ClassComment)) {
                return {std::move(s).Spans(), htmlInComment};
            }
        } else if (r == '<' && s.Peek(1) == '!') {
            takeDeclaration(s);
        } else if (r == '<') {
            takeHTMLTag(s);
        } else if (r == '&') {
            takeHTMLEntity(s);
        } else {
            s.Advance(1);
        }
    }
    return {std::move(s).Spans(), htmlGround};
}

std::pair<std::vector<Span>, XmlCarry> scanXMLLine(std::u32string_view line,
                                                   const XmlCarry& carry) {
    LineScanner s(line);
    if (carry != xmlGround) {
        Class c = carry == xmlInCDATA ? ClassString : ClassComment;
        if (!FinishBlockComment(s, closer(carry), c)) {
            return {std::move(s).Spans(), carry};
        }
    }
    while (!s.AtEnd()) {
        char32_t r = s.Peek(0);
        if (r == '<' && s.HasPrefix(0, "<!--")) {
            if (!OpenBlockComment(s, "<!--", "-->", ClassComment)) {
                return {std::move(s).Spans(), xmlInComment};
            }
        } else if (r == '<' && s.HasPrefix(0, "<![CDATA[")) {
            if (!OpenBlockComment(s, "<![CDATA[", "]]>", ClassString)) {
                return {std::move(s).Spans(), xmlInCDATA};
            }
        } else if (r == '<' && s.Peek(1) == '?') {
            int start = s.Pos();
            s.Advance(2);
            scan::SkipWhile(s, isXMLNameRune);
            s.Emit(start, s.Pos(), ClassKeyword);
            takeXMLAttributes(s, "?>");
            if (s.HasPrefix(0, "?>")) {
                s.Take(2, ClassKeyword);
            }
        } else if (r == '<' && s.Peek(1) == '!') {
            takeDeclaration(s);
        } else if (r == '<') {
            int start = s.Pos();
            s.Advance(s.Peek(1) == '/' ? 2 : 1);
            scan::SkipWhile(s, isXMLNameRune);
            s.Emit(start, s.Pos(), ClassTag);
            takeXMLAttributes(s, "/>");
            if (s.HasPrefix(0, "/>")) {
                s.Take(2, ClassTag);
            } else if (s.Peek(0) == '>') {
                s.Take(1, ClassTag);
            }
        } else if (r == '&') {
            takeXMLEntity(s);
        } else {
            s.Advance(1);
        }
    }
    return {std::move(s).Spans(), xmlGround};
}

std::pair<std::vector<Span>, std::string> scanMarkdownLine(std::u32string_view line,
                                                           const std::string& fence) {
    LineScanner s(line);
    if (!fence.empty()) {
        s.TakeRest(ClassString);
        bool closed = closesFence(line, static_cast<unsigned char>(fence[0]));
        return {std::move(s).Spans(), closed ? std::string() : fence};
    }
    if (char32_t f = opensFence(line); f != 0) {
        s.TakeRest(ClassString);
        return {std::move(s).Spans(), std::string(1, static_cast<char>(f))};
    }
    scanMarkdownBlock(s);
    return {std::move(s).Spans(), std::string()};
}

std::vector<Definition> markupDefinitions() {
    Definition html;
    html.Language = Language("html");
    html.Extensions = {".html", ".htm"};
    UseLineScanner<HtmlCarry>(html, scanHTMLLine);

    Definition xml;
    xml.Language = Language("xml");
    xml.Extensions = {".xml", ".xsd", ".xsl", ".xslt", ".svg", ".plist", ".csproj", ".pom"};
    UseLineScanner<XmlCarry>(xml, scanXMLLine);

    Definition markdown;
    markdown.Language = Language("markdown");
    markdown.Extensions = {".md", ".markdown"};
    UseLineScanner<std::string>(markdown, scanMarkdownLine);

    std::vector<Definition> out;
    out.push_back(std::move(html));
    out.push_back(std::move(xml));
    out.push_back(std::move(markdown));
    return out;
}

}  // namespace tavrin::syntax
