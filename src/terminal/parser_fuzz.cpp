// Feeds arbitrary bytes to the parser, with resizes, scroll-back limits, wide characters and
// combining marks, and writes of arbitrary sizes in between. Checks that the screen keeps its
// shape, its cursor and its scroll-back limit, that no wide character is ever cut in half, and
// that a second parser fed the same bytes one at a time ends in exactly the same state.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <span>
#include <string_view>
#include <vector>

#include "terminal/parser.hpp"

namespace {

using tavrin::terminal::Cell;
using tavrin::terminal::Parser;
using tavrin::terminal::RuneWidth;
using tavrin::terminal::Screen;
using tavrin::terminal::WideTail;

// Characters of every width, UTF-8 encoded: wide ones, combining marks, zero-width joiners.
constexpr const char* samples[] = {
    "\u4e2d", "\U0001F600", "\u0301", "\u200d", "\uFE0F", "\u00e9", "\uFF21", "e\u0301", "\u3000",
};

// Upper bounds for the sizes the fuzzer picks; checkInvariants requires every screen and every
// scroll-back row to stay within them, even after Resize is given zero or negative sizes.
constexpr int maxWidth = 160, maxHeight = 50, maxScrollback = 64;

// Prints which rule broke and aborts, so the fuzzer stops and keeps the input that broke it.
void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "broken invariant: %s\n", what);
        std::abort();
    }
}

void checkInvariants(const Screen& s) {
    check(s.Width() >= 1 && s.Width() <= maxWidth, "width in range");
    check(s.Height() >= 1 && s.Height() <= maxHeight, "height in range");
    // A row is whole when each width-2 head is followed by a WideTail and each WideTail follows
    // such a head. For a wide head then its tail, column 0 has head and tailNext both true and
    // column 1 both false.
    auto whole = [](std::span<const Cell> row) {
        for (size_t c = 0; c < row.size(); ++c) {
            bool head = row[c].Rune != WideTail && RuneWidth(row[c].Rune) == 2;
            bool tailNext = c + 1 < row.size() && row[c + 1].Rune == WideTail;
            // A tail in column 0 has no head before it. Any other stray tail already fails one
            // column earlier, where tailNext is true without a head.
            if (head != tailNext || (row[c].Rune == WideTail && c == 0)) {
                return false;
            }
        }
        return true;
    };
    for (int r = 0; r < s.Height(); ++r) {
        check(static_cast<int>(s.Line(r).size()) == s.Width(), "every row is width cells");
        check(whole(s.Line(r)), "wide characters keep both halves");
    }
    auto c = s.Cursor();
    check(c.Row >= 0 && c.Row < s.Height() && c.Col >= 0 && c.Col < s.Width(), "cursor inside");
    check(s.ScrollTop() >= 0 && s.ScrollTop() <= s.ScrollBottom() && s.ScrollBottom() < s.Height(),
          "scroll region inside");
    check(s.ScrollbackLen() <= s.MaxScrollback(), "scroll-back within its limit");
    for (int i = 0; i < s.ScrollbackLen(); ++i) {
        auto n = static_cast<int>(s.ScrollbackLine(i).size());
        check(n >= 1 && n <= maxWidth, "scroll-back rows of a width the screen had");
        check(whole(s.ScrollbackLine(i)), "wide characters keep both halves in the scroll-back");
    }
    // While a wrap is pending the cursor waits on the last column instead of moving past it.
    check(!s.WrapPending() || c.Col == s.Width() - 1, "a pending wrap only on the last column");
}

// Compares two parsers field by field and cell by cell. TakeBell clears the flag, so this
// comparison consumes a pending bell in both parsers. It comes last, so it runs only when
// everything before it matched.
bool sameState(Parser& a, Parser& b) {
    const Screen& x = a.Screen();
    const Screen& y = b.Screen();
    if (x.Width() != y.Width() || x.Height() != y.Height() || x.Cursor() != y.Cursor() ||
        x.WrapPending() != y.WrapPending() || x.Style() != y.Style() ||
        x.ScrollTop() != y.ScrollTop() || x.ScrollBottom() != y.ScrollBottom() ||
        x.AutoWrap() != y.AutoWrap() || x.CursorVisible() != y.CursorVisible() ||
        x.ApplicationCursor() != y.ApplicationCursor() || x.Alternate() != y.Alternate() ||
        x.ScrollbackLen() != y.ScrollbackLen() || a.Title() != b.Title() ||
        a.TakeBell() != b.TakeBell()) {
        return false;
    }
    for (int r = 0; r < x.Height(); ++r) {
        auto l = x.Line(r), m = y.Line(r);
        // The four-iterator std::equal also reports rows of different lengths as unequal.
        if (!std::equal(l.begin(), l.end(), m.begin(), m.end())) {
            return false;
        }
    }
    for (int i = 0; i < x.ScrollbackLen(); ++i) {
        auto l = x.ScrollbackLine(i), m = y.ScrollbackLine(i);
        if (!std::equal(l.begin(), l.end(), m.begin(), m.end())) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    // The screen size comes from the first bytes of the input. Both screens start the same and get
    // the same scroll-back limit.
    int w = in.ConsumeIntegralInRange(1, maxWidth);
    int h = in.ConsumeIntegralInRange(1, maxHeight);
    Screen whole(w, h), bytewise(w, h);
    whole.SetMaxScrollback(maxScrollback);
    bytewise.SetMaxScrollback(maxScrollback);
    // a takes each chunk in one Write and b gets the same bytes one at a time, so any state lost
    // between writes makes the two differ.
    Parser a(whole), b(bytewise);
    while (in.remaining_bytes() > 0) {
        // Values 3 to 15 all fall to the default, so raw byte chunks are chosen 13 times in 16.
        switch (in.ConsumeIntegralInRange(0, 15)) {
            case 2: {
                std::string_view text =
                    samples[in.ConsumeIntegralInRange<size_t>(0, std::size(samples) - 1)];
                a.Write(text);
                for (size_t i = 0; i < text.size(); ++i) {
                    // One byte per write cuts each multi-byte sample, which b must carry across
                    // writes until the character is complete.
                    b.Write(text.substr(i, 1));
                }
                break;
            }
            case 0: {
                // Compared before the state is reshaped, and once at the end: comparing after
                // every write would cost more than the writes.
                check(sameState(a, b), "byte-by-byte writes end in the same state as whole ones");
                // The range starts at -2, so Resize also gets zero and negative sizes. The final
                // invariants still require 1 to the maximum.
                int nw = in.ConsumeIntegralInRange(-2, maxWidth);
                int nh = in.ConsumeIntegralInRange(-2, maxHeight);
                whole.Resize(nw, nh);
                bytewise.Resize(nw, nh);
                break;
            }
            case 1: {
                // The limit may also be -1 or 0.
                int limit = in.ConsumeIntegralInRange(-1, maxScrollback);
                whole.SetMaxScrollback(limit);
                bytewise.SetMaxScrollback(limit);
                break;
            }
            default: {
                // The chunk has at most 512 bytes, and near the end of the input it may be shorter
                // or empty.
                auto chunk = in.ConsumeBytes<char>(in.ConsumeIntegralInRange<size_t>(0, 512));
                std::string_view bytes(chunk.data(), chunk.size());
                // Only the whole write has its count checked; b's one-byte writes are judged
                // through the state they leave.
                check(a.Write(bytes) == bytes.size(), "Write consumes everything");
                for (size_t i = 0; i < bytes.size(); ++i) {
                    b.Write(bytes.substr(i, 1));
                }
                break;
            }
        }
        // Only this cheap check runs after every step; checkInvariants and the full comparison run
        // once, after the input is used up.
        auto c = whole.Cursor();
        check(c.Row >= 0 && c.Row < whole.Height() && c.Col >= 0 && c.Col < whole.Width(),
              "cursor inside");
    }
    checkInvariants(whole);
    checkInvariants(bytewise);
    check(sameState(a, b), "byte-by-byte writes end in the same state as whole ones");
    return 0;
}
