/*
 * Turns the JSON results a language server sends into the editor's completion items, locations,
 * symbols and hover text. Each public decoder trims white space and treats an empty or "null"
 * result as an empty answer. Anything else is parsed into a json::Value and decoded through
 * read(), which prefixes every failure with what was being read. Completion first goes through
 * CompletionReader, which reads items straight from the text and gives up on anything unusual; the
 * general decoder then decides, with its own error messages. readCompletion lets that same reader
 * take one value from the middle of a larger message and report where the value ends.
 */
#include "lsp/decode.hpp"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>

#include "base/utf8.hpp"

namespace tavrin::lsp {

namespace {

// Only JSON's four white-space bytes are trimmed, from both ends.
std::string_view trimSpace(std::string_view s) {
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!s.empty() && space(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && space(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

// Called after trimming, so " null " also counts as no result.
bool nothing(std::string_view s) { return s.empty() || s == "null"; }

// A node of a nested outline.
struct SymbolNode {
    std::string Name;
    SymbolKind Kind{};
    std::string Detail;
    lsp::Range Range;
    lsp::Range SelectionRange;
    std::vector<SymbolNode> Children;
};

// A flat symbol as servers send it.
struct SymbolInformation {
    std::string Name;
    SymbolKind Kind{};
    std::string ContainerName;
    lsp::Location Location;
};

// The kind goes through an int so that json::Field can fill it; whatever integer the server sent
// is cast to SymbolKind unchecked.
Status decodeKind(const json::Value& v, SymbolKind& out) {
    int k = out;
    Status s = json::Field(v, "kind", k);
    out = static_cast<SymbolKind>(k);
    return s;
}

// Fields are read in order, and the first failure is returned; fields read before it stay set in
// `out`.
Status Decode(const json::Value& v, SymbolNode& out) {
    if (Status s = json::ExpectObject(v, "document symbol"); !s) {
        return s;
    }
    Status s = json::Field(v, "name", out.Name);
    if (s) {
        s = decodeKind(v, out.Kind);
    }
    if (s) {
        s = json::Field(v, "detail", out.Detail);
    }
    if (s) {
        s = json::Field(v, "range", out.Range);
    }
    if (s) {
        s = json::Field(v, "selectionRange", out.SelectionRange);
    }
    if (s) {
        s = json::Field(v, "children", out.Children);
    }
    return s;
}

Status Decode(const json::Value& v, SymbolInformation& out) {
    if (Status s = json::ExpectObject(v, "symbol information"); !s) {
        return s;
    }
    Status s = json::Field(v, "name", out.Name);
    if (s) {
        s = decodeKind(v, out.Kind);
    }
    if (s) {
        s = json::Field(v, "containerName", out.ContainerName);
    }
    if (s) {
        s = json::Field(v, "location", out.Location);
    }
    return s;
}

// Only the first element is looked at. An array whose first element is an object with
// "selectionRange" is read as a tree; an empty array takes the flat path, which yields no symbols
// either way.
bool looksNested(const json::Value& v) {
    return v.is_array() && !v.empty() && v[0].is_object() && v[0].contains("selectionRange");
}

// Writes the nodes in preorder, each followed by its children, which get depth + 1 and their
// parent's name as container. A class A holding a method m gives A (depth 0, container "") and
// then m (depth 1, container "A"). Each symbol points at its selection range, or at its whole
// range when the selection range is all zero.
void flattenSymbols(const std::vector<SymbolNode>& nodes, const std::string& uri, int depth,
                    const std::string& container, std::vector<Symbol>& out) {
    for (const SymbolNode& n : nodes) {
        bool noSelection = n.SelectionRange == lsp::Range{};
        out.push_back(Symbol{n.Name, n.Kind, container, depth,
                             Location{uri, noSelection ? n.Range : n.SelectionRange}});
        flattenSymbols(n.Children, uri, depth + 1, n.Name, out);
    }
}

// Flat symbols all get depth 0; their strings are moved out, so `list` is left hollow.
std::vector<Symbol> fromInformation(std::vector<SymbolInformation>&& list) {
    std::vector<Symbol> out;
    out.reserve(list.size());
    for (SymbolInformation& s : list) {
        out.push_back(Symbol{std::move(s.Name), s.Kind, std::move(s.ContainerName), 0,
                             std::move(s.Location)});
    }
    return out;
}

// Parses `raw` and decodes it into T, wrapping any failure with `what`.
template <class T>
Expected<T> read(std::string_view raw, std::string_view what,
                 const std::function<Status(const json::Value&, T&)>& decode) {
    auto v = json::Parse(raw);
    if (!v) {
        return Fail(Wrap(what, v.error()));
    }
    // The decoder starts from a value-initialised T and fills it in.
    T out{};
    if (Status s = decode(*v, out); !s) {
        return Fail(Wrap(what, s.error()));
    }
    return out;
}

// A reader of completion results straight into CompletionItems, without building a document
// first: a list of thousands of items is the one large answer the editor waits for while the
// user looks at the screen. It reads only well-formed input of the usual shape, checking
// everything it skips as strictly as the general reader would; on anything else it gives up, and
// the general reader decides, with its messages.
class CompletionReader {
public:
    // Keeps a view of `s`, not a copy, so the text must outlive the reader. `at` lets reading
    // begin inside a larger message.
    explicit CompletionReader(std::string_view s, size_t at = 0) : s_(s), i_(at) {}

    // The items of the whole text, or nothing when the general reader must decide.
    std::optional<std::vector<CompletionItem>> read() {
        // The whole text must be one value followed only by white space; any trailing byte sends
        // the result to the general reader.
        auto items = value();
        space();
        if (!items || i_ != s_.size()) {
            return std::nullopt;
        }
        return items;
    }

    // The items of the one value from where the reader stands, which it then stands after.
    std::optional<std::vector<CompletionItem>> value() {
        std::vector<CompletionItem> items;
        space();
        // A null result is an empty list.
        if (literal("null")) {
            return items;
        }
        // A '[' means a bare array of items; anything else must be a CompletionList object, and
        // completionList fails at once on a byte that is not '{'.
        if (peek() == '[' ? !itemList(items) : !completionList(items)) {
            return std::nullopt;
        }
        return items;
    }

    size_t at() const { return i_; }

private:
    // Past the end this returns '\0', which no token starts with, so running out of input reads as
    // a failure rather than an out-of-range access.
    char peek() const { return i_ < s_.size() ? s_[i_] : '\0'; }
    // Servers mostly send no white space at all: one test says so. The first look is inline,
    // as it is made before every token.
    [[gnu::always_inline]] void space() {
        // Any byte above ' ' cannot be white space, so the loop is skipped in the common case.
        if (i_ < s_.size() && static_cast<unsigned char>(s_[i_]) > ' ') {
            return;
        }
        spaceRun();
    }
    void spaceRun() {
        while (i_ < s_.size()) {
            char c = s_[i_];
            // A byte at or below ' ' that is not one of the four white-space bytes, such as a raw
            // control byte, ends the run; the next token check then rejects it.
            if (static_cast<unsigned char>(c) > ' ' ||
                (c != ' ' && c != '\t' && c != '\n' && c != '\r')) {
                return;
            }
            ++i_;
        }
    }
    bool eat(char c) {
        space();
        if (peek() != c) {
            return false;
        }
        ++i_;
        return true;
    }

    // Calls member(key) for each member of an object, the reader then on the member's value;
    // member reads or skips the value.
    template <class F>
    bool object(F&& member) {
        // On success, the reader stands just after the closing '}'.
        if (!eat('{')) {
            return false;
        }
        space();
        if (peek() == '}') {
            ++i_;
            return true;
        }
        // Shared by every key: a key that needed decoding points into it, so the view is good only
        // during that member's call.
        std::string decoded;
        while (true) {
            space();
            std::string_view key;
            if (!this->key(key, decoded) || !eat(':')) {
                return false;
            }
            space();
            if (!member(key)) {
                return false;
            }
            space();
            // After a ',' another key is required, which must start with '"', so a trailing comma
            // before '}' fails.
            if (peek() == ',') {
                ++i_;
                continue;
            }
            return eat('}');
        }
    }

    // Calls element() for each element of an array; element reads or skips it.
    template <class F>
    bool array(F&& element) {
        // A trailing comma before ']' makes element() meet ']', which every element reader here
        // rejects.
        if (!eat('[')) {
            return false;
        }
        space();
        if (peek() == ']') {
            ++i_;
            return true;
        }
        while (true) {
            if (!element()) {
                return false;
            }
            space();
            if (peek() == ',') {
                ++i_;
                continue;
            }
            return eat(']');
        }
    }

    // A member's name: the bytes themselves when they need no decoding, else decoded into
    // `decoded`.
    bool key(std::string_view& out, std::string& decoded) {
        if (peek() != '"') {
            return false;
        }
        // json::PlainEnd stops at the first byte this code treats specially: a quote, a backslash,
        // a control byte or a non-ASCII byte. If that stop is the closing quote, the key is a view
        // into the text with nothing copied; otherwise it is decoded in full.
        size_t start = i_ + 1;
        size_t end = json::PlainEnd(s_, start);
        if (end < s_.size() && s_[end] == '"') {
            out = s_.substr(start, end - start);
            i_ = end + 1;
            return true;
        }
        if (!string(decoded)) {
            return false;
        }
        out = decoded;
        return true;
    }

    // Members other than "items", such as "isIncomplete", are checked and skipped. A repeated
    // "items" starts the list again, so the last one wins.
    bool completionList(std::vector<CompletionItem>& items) {
        return object([&](std::string_view key) {
            if (key == "items") {
                if (literal("null")) {
                    items.clear();
                    return true;
                }
                return itemList(items);
            }
            return skip();
        });
    }

    // The list is cleared first, so the items read are exactly those of this array.
    bool itemList(std::vector<CompletionItem>& items) {
        items.clear();
        // An item takes a hundred bytes or more: room for all of them at once.
        items.reserve(std::min<size_t>((s_.size() - i_) / 100 + 1, 1 << 16));
        return array([&] {
            space();
            // The slot is added before the element is read, so a null element stays in the list as
            // a default CompletionItem.
            CompletionItem& item = items.emplace_back();
            return literal("null") || this->item(item);
        });
    }

    // A repeated member overwrites the earlier value; "kind" is handled apart because it is a
    // number.
    bool item(CompletionItem& out) {
        // The members the box uses; the rest are checked and passed over.
        static constexpr std::pair<std::string_view, std::string CompletionItem::*> texts[] = {
            {"label", &CompletionItem::Label},
            {"detail", &CompletionItem::Detail},
            {"sortText", &CompletionItem::SortText},
            {"filterText", &CompletionItem::FilterText},
            {"insertText", &CompletionItem::InsertText},
        };
        return object([&](std::string_view key) {
            if (key == "kind") {
                return kind(out.Kind);
            }
            for (const auto& [name, member] : texts) {
                if (key == name) {
                    return field(out.*member);
                }
            }
            return skip();
        });
    }

    // A string member; null leaves it as it was.
    bool field(std::string& out) { return literal("null") || string(out); }

    // Accepts only an integer in strict JSON form: an optional minus sign, and no leading zero,
    // fraction or exponent. "3" is read, while "07" and "3.0" send the result to the general
    // reader. With at most nine digits the value always fits in an int, so from_chars cannot
    // overflow.
    bool kind(CompletionItemKind& out) {
        if (literal("null")) {
            return true;
        }
        size_t start = i_;
        if (peek() == '-') {
            ++i_;
        }
        size_t digits = i_;
        while (peek() >= '0' && peek() <= '9') {
            ++i_;
        }
        char next = peek();
        if (i_ == digits || next == '.' || next == 'e' || next == 'E' ||
            (s_[digits] == '0' && i_ - digits > 1) || i_ - digits > 9) {
            return false;
        }
        int k = 0;
        auto [end, ec] = std::from_chars(s_.data() + start, s_.data() + i_, k);
        if (ec != std::errc() || end != s_.data() + i_) {
            return false;
        }
        out = static_cast<CompletionItemKind>(k);
        return true;
    }

    // The first byte is compared before the substring as a cheap early test; `word` must not be
    // empty.
    bool literal(std::string_view word) {
        if (peek() != word[0] || s_.substr(i_, word.size()) != word) {
            return false;
        }
        i_ += word.size();
        return true;
    }

    // A string token into `out`: plain bytes are copied in runs; escapes and characters outside
    // ASCII are checked as the general reader checks them.
    bool string(std::string& out) {
        if (peek() != '"') {
            return false;
        }
        ++i_;
        out.clear();
        size_t run = i_;
        while (true) {
            i_ = json::PlainEnd(s_, i_);
            // Reaching the end without a closing quote fails.
            if (i_ >= s_.size()) {
                return false;
            }
            auto c = static_cast<unsigned char>(s_[i_]);
            if (c == '"') {
                out.append(s_.data() + run, i_ - run);
                ++i_;
                return true;
            }
            // Raw control bytes are not allowed inside a JSON string.
            if (c < 0x20) {
                return false;
            }
            if (c >= 0x80) {
                // A non-ASCII byte starts a valid character only if it decodes to two or more
                // bytes; otherwise the reader gives up, and the general reader puts U+FFFD in its
                // place.
                size_t n = utf8::DecodeRune(s_.substr(i_)).size;
                if (n < 2) {
                    return false;  // not UTF-8: the general reader replaces such bytes
                }
                i_ += n;
                continue;
            }
            // The only stop left is taken to be a backslash, which starts an escape.
            out.append(s_.data() + run, i_ - run);
            if (!escape(out)) {
                return false;
            }
            run = i_;
        }
    }

    // One escape sequence, appended to `out`.
    bool escape(std::string& out) {
        ++i_;  // the backslash
        // At the end of the text peek() gives '\0', which falls to the default case and fails.
        char e = peek();
        ++i_;
        char plain = 0;
        switch (e) {
            case '"': plain = '"'; break;
            case '\\': plain = '\\'; break;
            case '/': plain = '/'; break;
            case 'b': plain = '\b'; break;
            case 'f': plain = '\f'; break;
            case 'n': plain = '\n'; break;
            case 'r': plain = '\r'; break;
            case 't': plain = '\t'; break;
            case 'u': break;
            default: return false;
        }
        if (plain != 0) {
            out.push_back(plain);
            return true;
        }
        char32_t r = 0;
        if (!hex4(r)) {
            return false;
        }
        if (r >= 0xD800 && r <= 0xDBFF) {
            char32_t low = 0;
            if (!literal("\\u") || !hex4(low) || low < 0xDC00 || low > 0xDFFF) {
                return false;
            }
            r = 0x10000 + ((r - 0xD800) << 10) + (low - 0xDC00);
        } else if (r >= 0xDC00 && r <= 0xDFFF) {
            return false;
        }
        utf8::AppendRune(out, r);
        return true;
    }

    // Adds to whatever `r` holds, so callers start it at 0; four bytes must remain.
    bool hex4(char32_t& r) {
        if (i_ + 4 > s_.size()) {
            return false;
        }
        for (int k = 0; k < 4; ++k) {
            char h = s_[i_++];
            int v = h >= '0' && h <= '9'   ? h - '0'
                    : h >= 'a' && h <= 'f' ? h - 'a' + 10
                    : h >= 'A' && h <= 'F' ? h - 'A' + 10
                                           : -1;
            if (v < 0) {
                return false;
            }
            r = r * 16 + static_cast<char32_t>(v);
        }
        return true;
    }

    // Checks and passes over one value of a member the box does not use.
    bool skip() {
        // The check is left to json::ValueEnd, and npos means it refused the value.
        size_t end = json::ValueEnd(s_, i_, 64);
        if (end == std::string_view::npos) {
            return false;
        }
        i_ = end;
        return true;
    }

    std::string_view s_;
    // The read position; it only ever moves forward.
    size_t i_;
};

}  // namespace

// Any failure from the fast reader is not an error yet: the general decoder reads the same text
// and decides.
Expected<std::vector<CompletionItem>> decodeCompletion(std::string_view raw) {
    raw = trimSpace(raw);
    if (nothing(raw)) {
        return std::vector<CompletionItem>();
    }
    if (auto items = CompletionReader(raw).read()) {
        return std::move(*items);
    }
    return read<std::vector<CompletionItem>>(
        raw, "lsp: unreadable completion result",
        [&](const json::Value& v, std::vector<CompletionItem>& out) -> Status {
            // `raw` is known to be non-empty here; its first byte chooses between a bare array and
            // a CompletionList object.
            if (raw.front() == '[') {
                return json::Decode(v, out);
            }
            if (Status s = json::ExpectObject(v, "completion list"); !s) {
                return s;
            }
            return json::Field(v, "items", out);
        });
}

// Reads one value at `at` inside a larger text, without checking what follows it. It stores the
// items as a vector<CompletionItem> in `out` and returns the offset just past the value, or npos
// when the value has to be read the general way.
size_t readCompletion(std::string_view text, size_t at, std::any& out) {
    CompletionReader reader(text, at);
    auto items = reader.value();
    if (!items) {
        return std::string_view::npos;
    }
    out = std::move(*items);
    return reader.at();
}

// Accepts either an array of locations or a single Location object, which becomes a list of one.
Expected<std::vector<Location>> decodeLocations(std::string_view raw) {
    raw = trimSpace(raw);
    if (nothing(raw)) {
        return std::vector<Location>();
    }
    return read<std::vector<Location>>(
        raw, "lsp: unreadable definition result",
        [&](const json::Value& v, std::vector<Location>& out) -> Status {
            if (raw.front() == '[') {
                return json::Decode(v, out);
            }
            Location one;
            if (Status s = Decode(v, one); !s) {
                return s;
            }
            out.push_back(std::move(one));
            return {};
        });
}

// `uri` is needed because nested symbols carry no location of their own; flat symbols bring their
// own.
Expected<std::vector<Symbol>> decodeDocumentSymbols(std::string_view raw, const std::string& uri) {
    raw = trimSpace(raw);
    if (nothing(raw)) {
        return std::vector<Symbol>();
    }
    return read<std::vector<Symbol>>(raw, "lsp: unreadable document symbols",
                                     [&](const json::Value& v, std::vector<Symbol>& out) -> Status {
                                         if (looksNested(v)) {
                                             std::vector<SymbolNode> nodes;
                                             if (Status s = json::Decode(v, nodes); !s) {
                                                 return s;
                                             }
                                             flattenSymbols(nodes, uri, 0, "", out);
                                             return {};
                                         }
                                         std::vector<SymbolInformation> flat;
                                         if (Status s = json::Decode(v, flat); !s) {
                                             return s;
                                         }
                                         out = fromInformation(std::move(flat));
                                         return {};
                                     });
}

// Only the flat symbol form is read here.
Expected<std::vector<Symbol>> decodeWorkspaceSymbols(std::string_view raw) {
    raw = trimSpace(raw);
    if (nothing(raw)) {
        return std::vector<Symbol>();
    }
    return read<std::vector<Symbol>>(raw, "lsp: unreadable workspace symbols",
                                     [](const json::Value& v, std::vector<Symbol>& out) -> Status {
                                         std::vector<SymbolInformation> flat;
                                         if (Status s = json::Decode(v, flat); !s) {
                                             return s;
                                         }
                                         out = fromInformation(std::move(flat));
                                         return {};
                                     });
}

// Missing or null contents give an empty string, and a plain string is taken as it is. Any other
// contents must be an object whose "value" member becomes the text, so an array of contents fails
// with an error naming the "contents" member.
Expected<std::string> decodeHover(std::string_view raw) {
    raw = trimSpace(raw);
    if (nothing(raw)) {
        return std::string();
    }
    return read<std::string>(raw, "lsp: unreadable hover result",
                             [](const json::Value& v, std::string& out) -> Status {
                                 if (Status s = json::ExpectObject(v, "hover"); !s) {
                                     return s;
                                 }
                                 auto it = v.find("contents");
                                 if (it == v.end() || it->is_null()) {
                                     return {};
                                 }
                                 if (it->is_string()) {
                                     // An older server's plain string.
                                     return json::Decode(*it, out);
                                 }
                                 if (Status s = json::ExpectObject(*it, "markup content"); !s) {
                                     return Fail(Wrap("member \"contents\"", s.error()));
                                 }
                                 if (Status s = json::Field(*it, "value", out); !s) {
                                     return Fail(Wrap("member \"contents\"", s.error()));
                                 }
                                 return {};
                             });
}

}  // namespace tavrin::lsp
