/*
 * Maps each token class to its printable name and theme key through one table indexed by the class
 * value, so the entries must stay in the enum's order.
 */
#include "syntax/class.hpp"

#include <array>

namespace tavrin::syntax {
namespace {

struct ClassNames {
    std::string_view name;
    std::string_view key;
};

// Seventeen entries, one for each class value from 0 to 16; String and StyleKey check the value
// against the table's size before indexing.
constexpr std::array<ClassNames, 17> classNames{{
    {"identifier", "syntax.identifier"},
    {"keyword", "syntax.keyword"},
    {"type", "syntax.type"},
    {"builtin", "syntax.builtin"},
    {"constant", "syntax.constant"},
    {"function", "syntax.function"},
    {"string", "syntax.string"},
    {"char", "syntax.char"},
    {"number", "syntax.number"},
    {"comment", "syntax.comment"},
    {"operator", "syntax.operator"},
    {"punctuation", "syntax.punctuation"},
    {"heading", "syntax.heading"},
    {"tag", "syntax.tag"},
    {"attribute", "syntax.attribute"},
    {"emphasis", "syntax.emphasis"},
    {"link", "syntax.link"},
}};

}  // namespace

std::string_view String(Class c) { return c < classNames.size() ? classNames[c].name : "unknown"; }

std::string_view StyleKey(Class c) {
    // A value past the table falls back to the identifier's key, so an unknown class is coloured
    // as an identifier.
    return c < classNames.size() ? classNames[c].key : classNames[ClassIdentifier].key;
}

}  // namespace tavrin::syntax
