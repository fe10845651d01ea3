// Fuzzes the JSON check against the library's own parser: on any bytes, Check must accept
// exactly what the library accepts, once bytes outside ASCII (which Check passes inside strings
// and the library would test as UTF-8) are made plain letters. Two kinds of text are left out
// of the comparison: those with \u escapes of surrogates (Check takes a lone one, as it reads it
// as U+FFFD later, and the library refuses it), and those with a NUL byte, where the library
// stops reading. Numbers too large for a double are well formed to Check, as the syntax has no
// limit; the library refuses them, and says so, which is then not a difference. Where ValueEnd
// finds a value, that prefix must pass the check too.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/json.hpp"

namespace {

void check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

bool escapesSurrogate(std::string_view text) {
    for (size_t i = 0; i + 2 < text.size(); ++i) {
        if (text[i] == '\\' && text[i + 1] == 'u' && (text[i + 2] == 'd' || text[i + 2] == 'D')) {
            return true;
        }
    }
    return false;
}

// Accepts every value and keeps why the library refused a text.
struct Verdict : nlohmann::json::json_sax_t {
    int error = 0;  // the library's exception id; 0 for none
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return true; }
    bool key(string_t&) override { return true; }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    bool parse_error(std::size_t, const std::string&,
                     const nlohmann::json::exception& ex) override {
        error = ex.id;
        return false;
    }
};

constexpr int outOfRange = 406;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (text.size() > static_cast<size_t>(tavrin::json::MaxDepth)) {
        return 0;  // the library has no depth limit
    }
    bool ours = tavrin::json::Check(text).has_value();
    if (!escapesSurrogate(text) && text.find('\0') == std::string_view::npos) {
        std::string ascii(text);
        for (char& c : ascii) {
            if (static_cast<unsigned char>(c) >= 0x80) {
                c = 'z';  // no hexadecimal digit, no escape, no literal's letter
            }
        }
        Verdict verdict;
        bool theirs = nlohmann::json::sax_parse(ascii, &verdict);
        if (verdict.error != outOfRange) {
            check(ours == theirs);
        }
    }
    size_t end = tavrin::json::ValueEnd(text, 0, 64);
    if (end != std::string_view::npos) {
        check(tavrin::json::Check(text.substr(0, end)).has_value());
    }
    return 0;
}
