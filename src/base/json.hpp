#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/error.hpp"

// JSON through nlohmann-json, without exceptions: texts are checked before the library parses
// them, values are encoded with invalid UTF-8 replaced rather than refused, and typed reads test
// the kind of a value before taking it. Decoding follows the usual rules of a lenient protocol
// reader: unknown members are ignored, absent and null members leave the field as it was, and a
// member of the wrong kind is an error naming where it is.
namespace tavrin::json {

// A decoded value. Objects keep their members in the order they were inserted or read.
using Value = nlohmann::ordered_json;

// A JSON text kept undecoded until the layer that knows its type reads it; empty means absent.
struct Raw {
    std::string text;
    bool empty() const { return text.empty(); }
    bool operator==(const Raw&) const = default;
};

// Deeper nesting than this is refused, so that hostile input cannot exhaust the stack.
inline constexpr int MaxDepth = 10000;

// Whether `text` is exactly one JSON value, white space around it allowed. The error says what
// is wrong and where ("invalid character 'x' looking for beginning of value").
[[nodiscard]] Status Check(std::string_view text);

// The value of `text`. Bytes that are not UTF-8 inside strings read as U+FFFD.
[[nodiscard]] Expected<Value> Parse(std::string_view text);

// The index of the first byte at or after `i` that a JSON string does not hold as it is (a
// quote, a backslash, a control character or a byte outside ASCII), or text.size(). Readers of
// long strings pass over the plain bytes between such bytes many at a step.
size_t PlainEnd(std::string_view text, size_t i);

// Where the string token whose opening quote is at `i` ends: the index just past its closing
// quote, or npos when it is not well formed (an unescaped control character, an unknown escape,
// no closing quote). Bytes outside ASCII pass as they are, as Check takes them. Long strings
// with escapes every few words go many bytes a step.
size_t StringEnd(std::string_view text, size_t i);

// Where the value after `i` (and any white space before it) ends, checked as strictly as Check
// does, or npos when it is not well formed. Containers nested deeper than `maxDepth`, or than 64,
// also give npos: callers then take the slower way that has no such limit.
size_t ValueEnd(std::string_view text, size_t i, int maxDepth);

// One member of an object: its key, decoded, and its value as the exact bytes of the input.
struct Member {
    std::string key;
    std::string_view value;
};

// Reads a member's value itself, in the pass that checks the object: given the member's key and
// where its value starts in `text`, the index just after the value, which it vouches is well
// formed; or npos to leave the value to the check.
using MemberReader = std::function<size_t(std::string_view key, std::string_view text, size_t at)>;

// The members of the object `text`, in input order; fails when `text` is not one object. `read`
// may take members' values as they come.
[[nodiscard]] Expected<std::vector<Member>> Members(std::string_view text,
                                                    const MemberReader& read = {});

// The compact JSON text of `v`. Fails for numbers JSON cannot write (NaN, infinities).
[[nodiscard]] Expected<std::string> Encode(const Value& v);

// The JSON text of the string `s`.
std::string EncodeString(std::string_view s);

// The name of the kind of `v` as messages use it: "null", "a string", "a number", ...
std::string KindName(const Value& v);

// Typed reads. Null leaves `out` untouched; a value of another kind is an error.
[[nodiscard]] Status Decode(const Value& v, std::string& out);
[[nodiscard]] Status Decode(const Value& v, bool& out);
[[nodiscard]] Status Decode(const Value& v, int& out);
[[nodiscard]] Status Decode(const Value& v, std::int64_t& out);
[[nodiscard]] Status Decode(const Value& v, double& out);
[[nodiscard]] Status Decode(const Value& v, Value& out);
// Any value, written back as text.
[[nodiscard]] Status Decode(const Value& v, Raw& out);

// Fails unless `v` is an object or null; `what` names the expected record in the message.
[[nodiscard]] Status ExpectObject(const Value& v, std::string_view what);

// A list: null empties `out`; every element goes through the Decode overload of T (found by
// argument-dependent lookup for records of other modules).
template <class T>
[[nodiscard]] Status Decode(const Value& v, std::vector<T>& out) {
    if (v.is_null()) {
        out.clear();
        return {};
    }
    if (!v.is_array()) {
        return Fail(MakeError(fmt::format("json: {} is not a list", KindName(v))));
    }
    std::vector<T> got(v.size());
    for (size_t i = 0; i < v.size(); ++i) {
        if (Status s = Decode(v[i], got[i]); !s) {
            return Fail(Wrap(fmt::format("element {}", i), s.error()));
        }
    }
    out = std::move(got);
    return {};
}

// The member `key` of the object `object` (already checked with ExpectObject) into `out`.
template <class T>
[[nodiscard]] Status Field(const Value& object, std::string_view key, T& out) {
    if (!object.is_object()) {
        return {};
    }
    auto it = object.find(std::string(key));
    if (it == object.end() || it->is_null()) {
        return {};
    }
    if (Status s = Decode(*it, out); !s) {
        return Fail(Wrap(fmt::format("member {}", Quote(key)), s.error()));
    }
    return {};
}

}  // namespace tavrin::json
