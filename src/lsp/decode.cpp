#include "lsp/decode.hpp"

#include <functional>

namespace tavrin::lsp {

namespace {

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

Status decodeKind(const json::Value& v, SymbolKind& out) {
    int k = out;
    Status s = json::Field(v, "kind", k);
    out = static_cast<SymbolKind>(k);
    return s;
}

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

bool looksNested(const json::Value& v) {
    return v.is_array() && !v.empty() && v[0].is_object() && v[0].contains("selectionRange");
}

void flattenSymbols(const std::vector<SymbolNode>& nodes, const std::string& uri, int depth,
                    const std::string& container, std::vector<Symbol>& out) {
    for (const SymbolNode& n : nodes) {
        bool noSelection = n.SelectionRange == lsp::Range{};
        out.push_back(Symbol{n.Name, n.Kind, container, depth,
                             Location{uri, noSelection ? n.Range : n.SelectionRange}});
        flattenSymbols(n.Children, uri, depth + 1, n.Name, out);
    }
}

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
    T out{};
    if (Status s = decode(*v, out); !s) {
        return Fail(Wrap(what, s.error()));
    }
    return out;
}

}  // namespace

Expected<std::vector<CompletionItem>> decodeCompletion(std::string_view raw) {
    raw = trimSpace(raw);
    if (nothing(raw)) {
        return std::vector<CompletionItem>();
    }
    return read<std::vector<CompletionItem>>(
        raw, "lsp: unreadable completion result",
        [&](const json::Value& v, std::vector<CompletionItem>& out) -> Status {
            if (raw.front() == '[') {
                return json::Decode(v, out);
            }
            if (Status s = json::ExpectObject(v, "completion list"); !s) {
                return s;
            }
            return json::Field(v, "items", out);
        });
}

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
