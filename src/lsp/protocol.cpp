/*
 * Implements the protocol helpers: JSON string output, readers for the wire records, kind names,
 * snippet stripping, and column and path conversions. JSON escaping copies runs of plain bytes
 * unchanged, skipping them eight at a time with PlainJSONBytes. Only quotes, backslashes, control
 * bytes and invalid UTF-8 leave the run. Each Decode overload checks for an object, then reads
 * fields in order and returns the first failing status. Column conversions walk the line rune by
 * rune. PathToURI and URIToPath percent-encode and decode around CanonicalPath, and URIToPath
 * returns anything it cannot parse unchanged.
 */
#include "lsp/protocol.hpp"

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "base/path.hpp"
#include "base/strings.hpp"
#include "base/utf8.hpp"

namespace tavrin::lsp {

namespace {

// A rune above U+FFFF needs a surrogate pair, two code units; e.g. 😀 counts 2, é counts 1.
int utf16Len(char32_t r) { return r > 0xFFFF ? 2 : 1; }

// Bytes that PathToURI writes as they are; every other byte, including each byte of a multi-byte
// character, is percent-encoded.
bool keptInPath(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
        return true;
    }
    return std::string_view("-_.~$&+,/:;=@").find(static_cast<char>(c)) != std::string_view::npos;
}

void appendEscape(std::string& out, unsigned char c) {
    switch (c) {
        case '"': out += "\\\""; return;
        case '\\': out += "\\\\"; return;
        case '\b': out += "\\b"; return;
        case '\f': out += "\\f"; return;
        case '\n': out += "\\n"; return;
        case '\r': out += "\\r"; return;
        case '\t': out += "\\t"; return;
        default: out += fmt::format("\\u{:04x}", c); return;
    }
}

// Appends `text` escaped for the inside of a JSON string.
void appendEscaped(std::string& out, std::string_view text) {
    const char* p = text.data();
    size_t n = text.size();
    // Invariant: every byte in [run, i) is either plain or part of a valid UTF-8 rune, so one
    // append copies it all.
    size_t run = 0;  // start of the bytes not yet copied, all of which go out as they are
    size_t i = 0;
    while (i < n) {
        // Whole words are skipped while all eight bytes are plain; memcpy reads the word without
        // needing alignment. The first word holding any other byte stops the skip, and the
        // byte-wise code below resumes at that word's first byte.
        while (i + 8 <= n) {
            uint64_t w;
            std::memcpy(&w, p + i, 8);
            if (!PlainJSONBytes(w)) {
                break;
            }
            i += 8;
        }
        if (i >= n) {
            break;
        }
        auto c = static_cast<unsigned char>(p[i]);
        if (c >= 0x80) {
            // A multi-byte decode means valid UTF-8. A decoded length of 1 on a byte of 0x80 or
            // more is treated as an invalid byte.
            size_t len = utf8::DecodeRune(text.substr(i)).size;
            if (len > 1) {
                i += len;  // valid: goes out with its run
                continue;
            }
            // The run so far is flushed, and the bad byte is replaced by U+FFFD's three UTF-8
            // bytes. "a\xFFb" becomes a, EF BF BD, b. The next run starts after that byte.
            out.append(p + run, i - run);
            out += "\xEF\xBF\xBD";
            run = ++i;
            continue;
        }
        if (c >= 0x20 && c != '"' && c != '\\') {
            ++i;
            continue;
        }
        out.append(p + run, i - run);
        appendEscape(out, c);
        run = ++i;
    }
    // Whatever plain run remains at the end, possibly all of text, is copied in one append.
    out.append(p + run, n - run);
}

}  // namespace

void AppendJSONString(std::string& out, std::string_view text) {
    // Reserving for the text plus two quotes covers plain input; escapes and replacements grow the
    // string further.
    out.reserve(out.size() + text.size() + 2);
    out += '"';
    appendEscaped(out, text);
    out += '"';
}

void AppendJSONString(std::string& out, const SharedText& text) {
    out.reserve(out.size() + text.Size() + 2);
    out += '"';
    text.ForEach([&](std::string_view piece) { appendEscaped(out, piece); });
    out += '"';
}

// A value outside the listed kinds, including 0 when the server sent none, falls through to "?".
std::string_view String(CompletionItemKind k) {
    switch (k) {
        case KindText: return "text";
        case KindMethod: return "method";
        case KindFunction: return "func";
        case KindConstructor: return "new";
        case KindField: return "field";
        case KindVariable: return "var";
        case KindClass: return "type";
        case KindInterface: return "iface";
        case KindModule: return "pkg";
        case KindProperty: return "prop";
        case KindKeyword: return "kw";
        case KindSnippet: return "snip";
        case KindConstant: return "const";
        case KindStruct: return "struct";
        case KindTypeParameter: return "typar";
    }
    return "?";
}

std::string_view String(SymbolKind k) {
    switch (k) {
        // The file kind has no short name and shares the empty text used for unknown kinds.
        case SymbolFile: return "";
        case SymbolModule: return "module";
        case SymbolNamespace: return "namespace";
        case SymbolPackage: return "package";
        case SymbolClass: return "class";
        case SymbolMethod: return "method";
        case SymbolProperty: return "property";
        case SymbolField: return "field";
        case SymbolConstructor: return "new";
        case SymbolEnum: return "enum";
        case SymbolInterface: return "interface";
        case SymbolFunction: return "func";
        case SymbolVariable: return "var";
        case SymbolConstant: return "const";
        case SymbolEnumMember: return "case";
        case SymbolStruct: return "struct";
        case SymbolTypeParameter: return "type param";
    }
    return "";
}

// Each field's status is returned as soon as it fails, so later fields stay as they were.
Status Decode(const json::Value& v, Position& out) {
    if (Status s = json::ExpectObject(v, "position"); !s) {
        return s;
    }
    if (Status s = json::Field(v, "line", out.Line); !s) {
        return s;
    }
    return json::Field(v, "character", out.Character);
}

Status Decode(const json::Value& v, Range& out) {
    if (Status s = json::ExpectObject(v, "range"); !s) {
        return s;
    }
    if (Status s = json::Field(v, "start", out.Start); !s) {
        return s;
    }
    return json::Field(v, "end", out.End);
}

Status Decode(const json::Value& v, Location& out) {
    if (Status s = json::ExpectObject(v, "location"); !s) {
        return s;
    }
    if (Status s = json::Field(v, "uri", out.URI); !s) {
        return s;
    }
    return json::Field(v, "range", out.Range);
}

Status Decode(const json::Value& v, Diagnostic& out) {
    if (Status s = json::ExpectObject(v, "diagnostic"); !s) {
        return s;
    }
    Status s = json::Field(v, "range", out.Range);
    if (s) {
        s = json::Field(v, "severity", out.Severity);
    }
    if (s) {
        s = json::Field(v, "source", out.Source);
    }
    if (s) {
        s = json::Field(v, "message", out.Message);
    }
    return s;
}

Status Decode(const json::Value& v, CompletionItem& out) {
    if (Status s = json::ExpectObject(v, "completion item"); !s) {
        return s;
    }
    // The kind is read into an int and converted to the enum at the end. The conversion runs even
    // after a failed field, so Kind gets whatever the int then holds.
    int kind = out.Kind;
    Status s = json::Field(v, "label", out.Label);
    if (s) {
        s = json::Field(v, "kind", kind);
    }
    if (s) {
        s = json::Field(v, "detail", out.Detail);
    }
    if (s) {
        s = json::Field(v, "sortText", out.SortText);
    }
    if (s) {
        s = json::Field(v, "filterText", out.FilterText);
    }
    if (s) {
        s = json::Field(v, "insertText", out.InsertText);
    }
    out.Kind = static_cast<CompletionItemKind>(kind);
    return s;
}

// Trace of "Println(${1:a})$0": "${" finds the closing brace, the inner "1:a" has a colon, so "a"
// is copied. "$0" skips the dollar sign and its digits, giving "Println(a)". "${1}", with no
// colon, leaves nothing; a '$' not followed by a digit or '{' is dropped alone.
std::string stripSnippetPlaceholders(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c != '$') {
            out += c;
            ++i;
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == '{') {
            size_t close = text.find('}', i + 2);
            if (close == std::string_view::npos) {
                break;  // an unclosed placeholder: the rest is dropped
            }
            std::string_view inner = text.substr(i + 2, close - i - 2);
            size_t colon = inner.find(':');
            if (colon != std::string_view::npos) {
                out += inner.substr(colon + 1);
            }
            i = close + 1;
            continue;
        }
        ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            ++i;
        }
    }
    return out;
}

std::string CompletionItem::Insertion() const {
    return stripSnippetPlaceholders(InsertText.empty() ? Label : InsertText);
}

// Stops at the line's end, so a column past it counts the whole line. Example: "é😀x" with
// runeColumn 2 gives 1 + 2 = 3.
int RuneToUTF16(std::string_view line, int runeColumn) {
    int units = 0;
    size_t i = 0;
    for (int r = 0; r < runeColumn && i < line.size(); ++r) {
        auto [rune, n] = utf8::DecodeRune(line.substr(i));
        units += utf16Len(rune);
        i += n;
    }
    return units;
}

// Example on "😀x": column 0 gives 0. Column 1 falls inside the pair; the emoji's two units reach 2
// ≥ 1, so it gives 1, the rune after it. Column 2 also gives 1.
int UTF16ToRune(std::string_view line, int utf16Column) {
    int units = 0;
    int runes = 0;
    size_t i = 0;
    while (i < line.size()) {
        if (units >= utf16Column) {
            return runes;
        }
        auto [rune, n] = utf8::DecodeRune(line.substr(i));
        units += utf16Len(rune);
        ++runes;
        i += n;
    }
    return runes;
}

std::string CanonicalPath(std::string_view path) {
    // One notion of a file's identity for the whole editor: the server's URIs and the
    // application's window lookups must meet on the same key.
    return CanonicalKey(std::string(path));
}

std::string PathToURI(std::string_view path) {
    std::string p = CanonicalPath(path);
    if (p.empty() || p.front() != '/') {
        p.insert(p.begin(), '/');
    }
    std::string out = "file://";
    out.reserve(out.size() + p.size());
    for (char ch : p) {
        auto c = static_cast<unsigned char>(ch);
        if (keptInPath(c)) {
            out += ch;
        } else {
            out += fmt::format("%{:02X}", c);
        }
    }
    return out;
}

std::string URIToPath(std::string_view uri) {
    std::string unchanged(uri);
    for (char c : uri) {
        auto u = static_cast<unsigned char>(c);
        // Text with a control byte is returned as given and not read as a URI.
        if (u < 0x20 || u == 0x7f) {
            return unchanged;
        }
    }
    size_t colon = uri.find(':');
    if (colon == std::string_view::npos || colon == 0) {
        return unchanged;
    }
    // The scheme is compared in lower case, so "FILE:" is accepted too.
    std::string scheme = utf8::Lower(uri.substr(0, colon));
    if (scheme != "file") {
        return unchanged;
    }
    std::string_view rest = uri.substr(colon + 1);
    rest = rest.substr(0, rest.find('#'));
    rest = rest.substr(0, rest.find('?'));
    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        size_t slash = rest.find('/');
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    }
    if (rest.empty() || rest.front() != '/') {
        return unchanged;
    }
    std::string path;
    path.reserve(rest.size());
    for (size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] != '%') {
            path += rest[i];
            continue;
        }
        // A '%' needs two hex digits after it; a short or non-hex escape makes the whole URI come
        // back unchanged, not half-decoded.
        if (i + 2 >= rest.size()) {
            return unchanged;
        }
        int hi = HexValue(rest[i + 1]);
        int lo = HexValue(rest[i + 2]);
        if (hi < 0 || lo < 0) {
            return unchanged;
        }
        path += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    // A drive-letter form such as "/C:/x" loses its leading slash and becomes "C:/x".
    if (path.size() >= 3 && path[2] == ':') {
        path.erase(0, 1);
    }
    return path;
}

}  // namespace tavrin::lsp
