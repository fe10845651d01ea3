/*
 * Tests the readers of raw completion, location, symbol and hover results, checking the items they
 * decode, the empty cases and the exact error texts. The central test runs hand-picked texts
 * through both decodeCompletion and a local general reader built on json::Parse and json::Decode,
 * and requires the same items or the same error text from both. The symbol tests pin down the
 * order, container and depth that flattening nested symbols produces, and show that flat symbol
 * information is taken one to one.
 */
#include "lsp/decode.hpp"

#include <gtest/gtest.h>

#include "base/json.hpp"

namespace tavrin::lsp {
namespace {

// The list carries members such as isIncomplete and textEdit, yet the expected item is built only
// from label, kind, detail, sortText, filterText and insertText, with kind 3 read as KindFunction.
TEST(Decode, CompletionListsAndArraysAndNothing) {
    auto list = decodeCompletion(R"js( {"isIncomplete":true,"items":[
        {"label":"Println","kind":3,"detail":"func(a ...any)","insertText":"Println(${1:a})",
         "sortText":"00001","filterText":"Println","textEdit":{"newText":"x"}}]} )js");
    ASSERT_TRUE(list.has_value()) << list.error().text;
    ASSERT_EQ(list->size(), 1u);
    EXPECT_EQ((*list)[0], (CompletionItem{"Println", KindFunction, "func(a ...any)", "00001",
                                          "Println", "Println(${1:a})"}));
    auto array = decodeCompletion(R"js([{"label":"a"},{"label":"b","kind":6}])js");
    ASSERT_TRUE(array.has_value());
    ASSERT_EQ(array->size(), 2u);
    EXPECT_EQ((*array)[1].Kind, KindVariable);
    // An empty text and a null with white space around it both give an empty list rather than an
    // error.
    for (std::string_view none : {"", "  null\n"}) {
        auto got = decodeCompletion(none);
        ASSERT_TRUE(got.has_value());
        EXPECT_TRUE(got->empty());
    }
    // The error names the path to the failing value (member, element index, member), ending in the
    // json library's own message under the lsp prefix.
    auto bad = decodeCompletion(R"js({"items":[{"label":7}]})js");
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error().text,
              "lsp: unreadable completion result: member \"items\": element 0: member \"label\": "
              "json: a number is not a string");
}

// The quick reader of completion answers and the general one agree on every input: the same
// items, or the same error.
TEST(Decode, CompletionReadsAsTheGeneralReaderDoes) {
    // This reference reader does no trimming and has no shortcut for an empty text or null, so
    // none of the cases below is empty or null.
    auto general = [](std::string_view raw) -> Expected<std::vector<CompletionItem>> {
        auto v = json::Parse(raw);
        if (!v) {
            return Fail(Wrap("lsp: unreadable completion result", v.error()));
        }
        std::vector<CompletionItem> out;
        // An array is decoded as the list itself; anything else must be an object whose items
        // member is read, and for a non-object ExpectObject runs a second time only to give its
        // error as the status.
        Status s = v->is_array() ? json::Decode(*v, out)
                                 : (json::ExpectObject(*v, "completion list")
                                        ? json::Field(*v, "items", out)
                                        : json::ExpectObject(*v, "completion list"));
        if (!s) {
            return Fail(Wrap("lsp: unreadable completion result", s.error()));
        }
        return out;
    };
    // The strings are split into adjacent literals after \xff so that the hex escape ends there
    // instead of taking the following letter into it.
    const std::string_view cases[] = {
        R"([{"label":"a\"b\\c\/\n\u00e9\ud83d\ude00","kind":7},{"label":"é中"}])",
        R"({"items":null,"isIncomplete":false})",
        R"({"isIncomplete":false})",
        R"({"items":[{"label":"x","kind":null,"detail":null}],"items2":[1,-2.5e3,{"a":[true,false,null]}]})",
        R"({"items":[{"label":"x","data":{"deep":[[[{"k":"\t"}]]]},"additionalTextEdits":[]}]})",
        R"({"items":[{"label":"x"}],"items":[{"label":"y"}]})",  // the last one counts
        R"([null,{"label":"after a null"}])",
        R"([{"\u006cabel":"an escaped key"}])",
        // As the Go server sends them, with strings long enough to be read in wide steps.
        R"({"isIncomplete":true,"items":[{"label":"AllowQuerySemicolons","kind":3,)"
        R"("detail":"func(h http.Handler) http.Handler","documentation":"AllowQuerySemicolons )"
        R"(returns a handler\nfor \"accept-encoding\" — see golang.org/issue/25192.\n",)"
        R"("preselect":true,"sortText":"00000","filterText":"AllowQuerySemicolons",)"
        R"("insertTextFormat":1,"textEdit":{"range":{"start":{"line":18,"character":6},)"
        R"("end":{"line":18,"character":6}},"newText":"AllowQuerySemicolons"}}]})",
        R"([{"label":"a label of more than sixteen bytes with \"quotes\" and é past them"}])",
        R"([{"label":"sixteen bytes ok","documentation":"long enough to step over, then\q"}])",
        "[{\"label\":\"x\",\"documentation\":\"thirty-two bytes of plain text, \x01\"}]",
        "[{\"label\":\"x\",\"documentation\":\"thirty-two bytes of plain text, \xc3\"}]",
        // Wrong kinds and broken texts: the general reader's messages.
        R"({"items":[{"label":5}]})",
        R"({"items":[{"label":"x","kind":2.5}]})",
        R"({"items":[{"label":"x","kind":"3"}]})",
        R"({"items":[{"label":"x","kind":99999999999}]})",
        R"({"items":{"label":"x"}})",
        R"("just a string")",
        R"({"items":[{"label":"x"}],"other":tru})",
        R"({"items":[{"label":"x"}],"other":01})",
        R"({"items":[{"label":"x\ud800"}]})",
        R"({"items":[{"label":"x"}]} trailing)",
        R"({"items":[{"label":"x"}],})",
        R"({"items":[{"label":"cut)",
        "{\"items\":[{\"label\":\"a\xff"
        "b\"}]}",
        "{\"items\":[{\"label\":\"tab\there\"}]}",
    };
    // SCOPED_TRACE prints the raw text of a failing case; the ASSERT on has_value stops a
    // mismatched case before either side is dereferenced.
    for (std::string_view raw : cases) {
        SCOPED_TRACE(raw);
        auto quick = decodeCompletion(raw);
        auto want = general(raw);
        ASSERT_EQ(quick.has_value(), want.has_value());
        if (want) {
            EXPECT_EQ(*quick, *want);
        } else {
            EXPECT_EQ(quick.error().text, want.error().text);
        }
    }
}

// A single location object is read as a list of one, while an element that is not an object fails
// with its index and the "(location)" label.
TEST(Decode, OneLocationOrManyOrNone) {
    const char* one = R"js({"uri":"file:///a.go","range":{"start":{"line":1,"character":2},
                          "end":{"line":1,"character":5}}})js";
    auto single = decodeLocations(one);
    ASSERT_TRUE(single.has_value());
    ASSERT_EQ(single->size(), 1u);
    // Range takes start then end, each as line then character, so {1, 2} to {1, 5} matches the
    // JSON above.
    EXPECT_EQ((*single)[0], (Location{"file:///a.go", Range{{1, 2}, {1, 5}}}));
    auto many = decodeLocations(std::string("[") + one + "," + one + "]");
    ASSERT_TRUE(many.has_value());
    EXPECT_EQ(many->size(), 2u);
    auto none = decodeLocations("null");
    ASSERT_TRUE(none.has_value());
    EXPECT_TRUE(none->empty());
    auto bad = decodeLocations("[1]");
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error().text,
              "lsp: unreadable definition result: element 0: json: a number is not an object "
              "(location)");
}

// Flattening is depth first: a parent comes before its children, and each child gets the parent's
// name as container and a depth one greater.
TEST(Decode, NestedDocumentSymbolsFlattenDepthFirst) {
    auto got = decodeDocumentSymbols(R"js([
        {"name":"Square","kind":23,"detail":"struct{...}",
         "range":{"start":{"line":3,"character":0},"end":{"line":9,"character":1}},
         "selectionRange":{"start":{"line":3,"character":5},"end":{"line":3,"character":11}},
         "children":[
            {"name":"Area","kind":6,
             "range":{"start":{"line":5,"character":0},"end":{"line":5,"character":40}},
             "selectionRange":{"start":{"line":0,"character":0},"end":{"line":0,"character":0}}},
            {"name":"String","kind":6,
             "range":{"start":{"line":7,"character":0},"end":{"line":7,"character":40}},
             "selectionRange":{"start":{"line":7,"character":16},"end":{"line":7,"character":22}}}]},
        {"name":"main","kind":12,
         "range":{"start":{"line":11,"character":0},"end":{"line":12,"character":1}},
         "selectionRange":{"start":{"line":11,"character":5},"end":{"line":11,"character":9}}}])js",
                                     "file:///p/x.go");
    ASSERT_TRUE(got.has_value()) << got.error().text;
    // The third and fourth values are the container name and the nesting depth; top-level symbols
    // have an empty container and depth 0.
    std::vector<Symbol> want = {
        {"Square", SymbolStruct, "", 0, {"file:///p/x.go", {{3, 5}, {3, 11}}}},
        // An empty selection range falls back to the whole range.
        {"Area", SymbolMethod, "Square", 1, {"file:///p/x.go", {{5, 0}, {5, 40}}}},
        {"String", SymbolMethod, "Square", 1, {"file:///p/x.go", {{7, 16}, {7, 22}}}},
        {"main", SymbolFunction, "", 0, {"file:///p/x.go", {{11, 5}, {11, 9}}}},
    };
    EXPECT_EQ(*got, want);
}

// Flat symbol information keeps its own location and containerName at depth 0, and the uri passed
// to decodeDocumentSymbols is not used for it.
TEST(Decode, FlatSymbolsMapOneToOne) {
    const char* flat = R"js([{"name":"Square.Area","kind":6,"containerName":"example.com/shapes",
        "location":{"uri":"file:///p/x.go","range":{"start":{"line":5,"character":16},
        "end":{"line":5,"character":20}}}}])js";
    Symbol want{"Square.Area",
                SymbolMethod,
                "example.com/shapes",
                0,
                {"file:///p/x.go", {{5, 16}, {5, 20}}}};
    auto doc = decodeDocumentSymbols(flat, "file:///ignored.go");
    ASSERT_TRUE(doc.has_value());
    EXPECT_EQ(*doc, std::vector<Symbol>{want});
    auto ws = decodeWorkspaceSymbols(flat);
    ASSERT_TRUE(ws.has_value());
    EXPECT_EQ(*ws, std::vector<Symbol>{want});
    // value_or falls back to a non-empty list, so this passes only if "[]" decodes without error
    // to an empty list.
    EXPECT_TRUE(decodeDocumentSymbols("[]", "").value_or(std::vector<Symbol>{want}).empty());
    // Workspace symbols must be a list; an object is refused with the json library's message.
    auto bad = decodeWorkspaceSymbols("{}");
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error().text, "lsp: unreadable workspace symbols: json: an object is not a list");
}

// The hover's markup value is returned as is; null gives an empty string, and the "x" fallback
// tells that apart from an error.
TEST(Decode, HoverTakesTheMarkupValue) {
    EXPECT_EQ(
        decodeHover(R"js({"contents":{"kind":"markdown","value":"func f()"}})js").value_or(""),
        "func f()");
    EXPECT_EQ(decodeHover("null").value_or("x"), "");
    EXPECT_FALSE(decodeHover(R"js({"contents":[1]})js").has_value());
}

}  // namespace
}  // namespace tavrin::lsp
