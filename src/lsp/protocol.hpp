#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "base/json.hpp"
#include "jsonrpc/conn.hpp"
#include "lsp/shared_text.hpp"

// The Language Server Protocol as the editor speaks it with the Go language server: the shared
// records, their kind names, and the conversions between the editor's coordinates (lines and
// rune columns, file paths) and the protocol's (UTF-16 code units, file URIs).
namespace tavrin::lsp {

inline constexpr auto RequestTimeout = std::chrono::seconds(3);
inline constexpr auto InitializeTimeout = std::chrono::seconds(30);
// The largest message body read from a server: 64 MiB.
inline constexpr std::int64_t MaxMessageBytes = 67108864;
inline constexpr std::int64_t CodeMethodNotFound = jsonrpc::CodeMethodNotFound;
inline constexpr std::int64_t CodeInternalError = jsonrpc::CodeInternalError;

inline constexpr Sentinel ErrNotReady{"lsp: the server is not ready yet"};
inline constexpr Sentinel ErrMessageTooLarge{"lsp: message too large"};
inline constexpr Sentinel ErrServerNotFound{"lsp: language server not found"};
// The connection's own: a closed client fails with jsonrpc::ErrClosed itself.
inline constexpr const Sentinel& ErrClosed = jsonrpc::ErrClosed;

inline constexpr int SeverityError = 1;
inline constexpr int SeverityWarning = 2;
inline constexpr int SeverityInformation = 3;
inline constexpr int SeverityHint = 4;

inline constexpr int FileCreated = 1;
inline constexpr int FileChanged = 2;
inline constexpr int FileDeleted = 3;

// clang-format off
enum CompletionItemKind : int {
    KindText = 1, KindMethod = 2, KindFunction = 3, KindConstructor = 4, KindField = 5,
    KindVariable = 6, KindClass = 7, KindInterface = 8, KindModule = 9, KindProperty = 10,
    KindKeyword = 14, KindSnippet = 15, KindConstant = 21, KindStruct = 22,
    KindTypeParameter = 25,
};

enum SymbolKind : int {
    SymbolFile = 1, SymbolModule = 2, SymbolNamespace = 3, SymbolPackage = 4, SymbolClass = 5,
    SymbolMethod = 6, SymbolProperty = 7, SymbolField = 8, SymbolConstructor = 9, SymbolEnum = 10,
    SymbolInterface = 11, SymbolFunction = 12, SymbolVariable = 13, SymbolConstant = 14,
    SymbolEnumMember = 22, SymbolStruct = 23, SymbolTypeParameter = 26,
};
// clang-format on

// The short names shown in completion and symbol lists: "func", "var", ...; "?" for a
// completion kind without one, an empty text for such a symbol kind.
std::string_view String(CompletionItemKind k);
std::string_view String(SymbolKind k);

// Zero-based; Character counts UTF-16 code units.
struct Position {
    int Line = 0;
    int Character = 0;
    bool operator==(const Position&) const = default;
};

struct Range {
    Position Start;
    Position End;
    bool operator==(const Range&) const = default;
};

struct Location {
    std::string URI;
    lsp::Range Range;
    bool operator==(const Location&) const = default;
};

struct Diagnostic {
    lsp::Range Range;
    int Severity = 0;  // SeverityError..SeverityHint; 0 when the server gave none
    std::string Source;
    std::string Message;
    bool operator==(const Diagnostic&) const = default;
};

struct CompletionItem {
    std::string Label;
    CompletionItemKind Kind{};  // 0 when the server gave none
    std::string Detail;
    std::string SortText;
    std::string FilterText;
    std::string InsertText;

    // The text to insert: InsertText, else Label, with snippet placeholders removed.
    std::string Insertion() const;
    bool operator==(const CompletionItem&) const = default;
};

// A symbol in the client's own flattened form: Depth is the nesting in a file's outline (0 at
// the top) and Container the name of the enclosing symbol.
struct Symbol {
    std::string Name;
    SymbolKind Kind{};
    std::string Container;
    int Depth = 0;
    lsp::Location Location;
    bool operator==(const Symbol&) const = default;
};

// Readers of the wire forms, found by argument-dependent lookup from json::Decode.
[[nodiscard]] Status Decode(const json::Value& v, Position& out);
[[nodiscard]] Status Decode(const json::Value& v, Range& out);
[[nodiscard]] Status Decode(const json::Value& v, Location& out);
[[nodiscard]] Status Decode(const json::Value& v, Diagnostic& out);
[[nodiscard]] Status Decode(const json::Value& v, CompletionItem& out);

// Copies `text` dropping snippet syntax: "$1" and "$0" vanish, "${1:name}" becomes "name".
std::string stripSnippetPlaceholders(std::string_view text);

// The number of UTF-16 code units the first `runeColumn` runes of `line` take; a column past
// the end counts the whole line.
int RuneToUTF16(std::string_view line, int runeColumn);
// The rune index at which `utf16Column` is reached; inside a surrogate pair, the rune after it;
// past the end, the line's rune count.
int UTF16ToRune(std::string_view line, int utf16Column);

// Whether all eight bytes in `w` are ones a JSON string holds as they are: ASCII, neither a
// control character nor a quote nor a backslash. The tests are the classic bitwise ones, exact
// for the word as a whole; readers and writers of long strings skip eight bytes at a time.
inline bool PlainJSONBytes(std::uint64_t w) {
    constexpr std::uint64_t everyByte = 0x0101010101010101ULL;
    constexpr std::uint64_t highBits = 0x8080808080808080ULL;
    std::uint64_t control = (w - everyByte * 0x20) & ~w & highBits;
    std::uint64_t q = w ^ (everyByte * '"');
    std::uint64_t quote = (q - everyByte) & ~q & highBits;
    std::uint64_t b = w ^ (everyByte * '\\');
    std::uint64_t backslash = (b - everyByte) & ~b & highBits;
    return (control | quote | backslash | (w & highBits)) == 0;
}

// Appends `text` to `out` as a JSON string, quotes included. A byte that is not part of valid
// UTF-8 is written as U+FFFD, one for each such byte: the editor counts each as one character,
// and the server's columns must agree. Plain text is copied in runs, so a megabyte of source
// costs little more than its copy.
void AppendJSONString(std::string& out, std::string_view text);
inline void AppendJSONString(std::string& out, const std::string& text) {
    AppendJSONString(out, std::string_view(text));
}
// The same for a text in pieces, written as the one string they join to.
void AppendJSONString(std::string& out, const SharedText& text);

// `path` made absolute with its symbolic links resolved; for a path that does not exist, the
// nearest ancestor that resolves, with the rest joined back on.
std::string CanonicalPath(std::string_view path);
// "file:///home/u/p/main.go", the canonical path percent-encoded.
std::string PathToURI(std::string_view path);
// The path of a file URI; any other text comes back unchanged.
std::string URIToPath(std::string_view uri);

}  // namespace tavrin::lsp
