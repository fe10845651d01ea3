#pragma once

// Helpers for the tests of the line scanners (they include gtest, so only test code includes
// this): spans written as the text they cover, so that a table of cases reads like the source.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/utf8.hpp"
#include "syntax/line_scanner.hpp"
#include "syntax/registry.hpp"

namespace tavrin::syntax::testhelp {

// The spans of `text` highlighted as `language`, one line of output per line of text, each span
// as "[covered text]class", e.g. "[name]identifier [=]operator".
inline std::string RenderSpans(const Language& language, std::string_view text) {
    LineSpans spans = Highlight(language, text);
    std::vector<std::u32string> lines = splitLines(text);
    std::string out;
    for (size_t i = 0; i < spans.size(); ++i) {
        if (i > 0) {
            out += '\n';
        }
        const std::u32string& line = i < lines.size() ? lines[i] : std::u32string();
        bool first = true;
        for (const Span& s : spans[i]) {
            if (!first) {
                out += ' ';
            }
            first = false;
            out += '[';
            if (s.Start >= 0 && s.Start <= s.End && static_cast<size_t>(s.End) <= line.size()) {
                out += utf8::FromU32(std::u32string_view(line).substr(
                    static_cast<size_t>(s.Start), static_cast<size_t>(s.End - s.Start)));
            } else {
                out += "<bad span " + std::to_string(s.Start) + "-" + std::to_string(s.End) + ">";
            }
            out += ']';
            out += String(s.Class);
        }
    }
    return out;
}

// A source text and the spans it must get, written as RenderSpans writes them.
struct SpanCase {
    std::string_view text;
    std::string_view want;
};

inline void ExpectSpans(const Language& language, const std::vector<SpanCase>& cases) {
    for (const SpanCase& c : cases) {
        EXPECT_EQ(RenderSpans(language, c.text), c.want) << "source:\n" << c.text;
    }
}

// The carry each line of `text` leaves for the next, as the scan function hands them on.
template <class C, class F>
std::vector<C> CarriesAfterEachLine(std::string_view text, F scan) {
    std::vector<C> out;
    C carry{};
    for (const std::u32string& line : splitLines(text)) {
        carry = scan(std::u32string_view(line), std::as_const(carry)).second;
        out.push_back(carry);
    }
    return out;
}

}  // namespace tavrin::syntax::testhelp
