// Fuzzes the quick reader of completion results against the general one. On any bytes,
// decodeCompletion must give what the general reader gives, items or error text alike. And where
// readCompletion takes a value (as the connection lets it, in place of its own check of the
// reply), that value must pass the check and hold the same items: a reader that took malformed
// JSON would let a broken reply through. One difference is allowed: a number too large for a
// double makes the general reader refuse the whole text (its library cannot hold the number),
// while the quick one passes over it where it does not read it, as the check does.

#include <any>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "lsp/decode.hpp"

namespace {

using tavrin::Expected;
using tavrin::Status;
using tavrin::lsp::CompletionItem;
namespace json = tavrin::json;

void check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

Expected<std::vector<CompletionItem>> general(std::string_view raw) {
    size_t start = raw.find_first_not_of(" \t\r\n");
    size_t end = raw.find_last_not_of(" \t\r\n");
    std::string_view trimmed =
        start == std::string_view::npos ? std::string_view() : raw.substr(start, end - start + 1);
    if (trimmed.empty() || trimmed == "null") {
        return std::vector<CompletionItem>();
    }
    auto v = json::Parse(trimmed);
    if (!v) {
        return tavrin::Fail(tavrin::Wrap("lsp: unreadable completion result", v.error()));
    }
    std::vector<CompletionItem> out;
    Status s = trimmed.front() == '[' ? json::Decode(*v, out)
                                      : (json::ExpectObject(*v, "completion list")
                                             ? json::Field(*v, "items", out)
                                             : json::ExpectObject(*v, "completion list"));
    if (!s) {
        return tavrin::Fail(tavrin::Wrap("lsp: unreadable completion result", s.error()));
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto quick = tavrin::lsp::decodeCompletion(text);
    auto want = general(text);
    auto tooLarge = [](const auto& got) {
        return !got && got.error().text.ends_with("json: unreadable text");
    };
    if (!tooLarge(want)) {
        check(quick.has_value() == want.has_value());
        check(quick ? *quick == *want : quick.error().text == want.error().text);
    }

    std::any read;
    size_t end = tavrin::lsp::readCompletion(text, 0, read);
    if (end != std::string_view::npos) {
        check(json::Check(text.substr(0, end)).has_value());
        auto items = std::any_cast<std::vector<CompletionItem>>(&read);
        check(items != nullptr);
        auto same = general(text.substr(0, end));
        check(tooLarge(same) || (same.has_value() && *items == *same));
    }
    return 0;
}
