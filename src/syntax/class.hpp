#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Token classes, coloured spans and language names: the vocabulary shared by every highlighter,
// the cache and the editor view that draws from it.
namespace tavrin::syntax {

// The kind of a token. Themes colour each class through its style key.
enum Class : uint8_t {
    ClassIdentifier = 0,
    ClassKeyword = 1,
    ClassType = 2,
    ClassBuiltin = 3,
    ClassConstant = 4,
    ClassFunction = 5,
    ClassString = 6,
    ClassChar = 7,
    ClassNumber = 8,
    ClassComment = 9,
    ClassOperator = 10,
    ClassPunctuation = 11,
    ClassHeading = 12,
    ClassTag = 13,
    ClassAttribute = 14,
    ClassEmphasis = 15,
    ClassLink = 16,
};

// The printable name of a class ("keyword"); "unknown" for values outside the table.
std::string_view String(Class c);

// The theme key of a class ("syntax.keyword"); "syntax.identifier" for values outside the table.
std::string_view StyleKey(Class c);

// One coloured stretch of one line. Start and End (exclusive) count runes from the start of the
// line, never bytes, so a view can map them to cells without decoding again.
struct Span {
    int Start = 0;
    int End = 0;
    syntax::Class Class = ClassIdentifier;

    bool operator==(const Span&) const = default;
};

// The name of a language ("go", "bash"); the empty name means a file has no language.
class Language {
public:
    Language() = default;
    explicit Language(std::string name) : name_(std::move(name)) {}

    const std::string& Name() const { return name_; }
    bool Empty() const { return name_.empty(); }
    // The name, or "none" for the empty language.
    std::string String() const { return name_.empty() ? "none" : name_; }

    auto operator<=>(const Language&) const = default;

private:
    std::string name_;
};

}  // namespace tavrin::syntax
