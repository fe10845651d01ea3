#include "base/duration.hpp"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace tavrin {

namespace {

constexpr uint64_t limit = uint64_t{1} << 63;  // magnitude of the most negative duration

struct Unit {
    std::string_view name;
    uint64_t nanos;
};

constexpr Unit units[] = {
    {"ns", 1},          {"us", 1'000},        {"\u00b5s", 1'000},  // micro sign
    {"\u03bcs", 1'000},                                            // Greek small letter mu
    {"ms", 1'000'000},  {"s", 1'000'000'000}, {"m", 60'000'000'000}, {"h", 3'600'000'000'000},
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Consumes leading digits into `x`; false on overflow.
bool leadingInt(std::string_view& s, uint64_t& x) {
    size_t i = 0;
    for (; i < s.size() && isDigit(s[i]); ++i) {
        if (x > limit / 10) {
            return false;
        }
        x = x * 10 + static_cast<uint64_t>(s[i] - '0');
        if (x > limit) {
            return false;
        }
    }
    s.remove_prefix(i);
    return true;
}

// Consumes the digits of a fraction. Digits beyond what 63 bits hold are consumed but ignored:
// they cannot change the result by a nanosecond.
void leadingFraction(std::string_view& s, uint64_t& x, double& scale) {
    size_t i = 0;
    bool overflow = false;
    for (; i < s.size() && isDigit(s[i]); ++i) {
        if (overflow) {
            continue;
        }
        if (x > (limit - 1) / 10) {
            overflow = true;
            continue;
        }
        uint64_t y = x * 10 + static_cast<uint64_t>(s[i] - '0');
        if (y > limit) {
            overflow = true;
            continue;
        }
        x = y;
        scale *= 10;
    }
    s.remove_prefix(i);
}

// Writes the fraction v / 10^prec in front of `out` (which is built back to front), without
// trailing zeros and without the point when the fraction is zero; returns the integer part.
uint64_t fmtFrac(std::string& out, uint64_t v, int prec) {
    bool print = false;
    for (int i = 0; i < prec; ++i) {
        auto digit = static_cast<char>(v % 10);
        print = print || digit != 0;
        if (print) {
            out.push_back(static_cast<char>('0' + digit));
        }
        v /= 10;
    }
    if (print) {
        out.push_back('.');
    }
    return v;
}

void fmtInt(std::string& out, uint64_t v) {
    if (v == 0) {
        out.push_back('0');
        return;
    }
    for (; v > 0; v /= 10) {
        out.push_back(static_cast<char>('0' + v % 10));
    }
}

}  // namespace

std::optional<std::chrono::nanoseconds> ParseDuration(std::string_view s) {
    bool neg = false;
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
        neg = s[0] == '-';
        s.remove_prefix(1);
    }
    if (s == "0") {
        return std::chrono::nanoseconds{0};
    }
    if (s.empty()) {
        return std::nullopt;
    }
    uint64_t d = 0;
    while (!s.empty()) {
        if (s[0] != '.' && !isDigit(s[0])) {
            return std::nullopt;
        }
        uint64_t v = 0;
        size_t before = s.size();
        if (!leadingInt(s, v)) {
            return std::nullopt;
        }
        bool pre = s.size() != before;
        uint64_t f = 0;
        double scale = 1;
        bool post = false;
        if (!s.empty() && s[0] == '.') {
            s.remove_prefix(1);
            before = s.size();
            leadingFraction(s, f, scale);
            post = s.size() != before;
        }
        if (!pre && !post) {
            return std::nullopt;
        }
        size_t i = 0;
        while (i < s.size() && s[i] != '.' && !isDigit(s[i])) {
            ++i;
        }
        std::string_view name = s.substr(0, i);
        s.remove_prefix(i);
        const auto* unit = std::find_if(std::begin(units), std::end(units),
                                        [&](const Unit& u) { return u.name == name; });
        if (unit == std::end(units)) {
            return std::nullopt;  // also a missing unit
        }
        if (v > limit / unit->nanos) {
            return std::nullopt;
        }
        v *= unit->nanos;
        if (f > 0) {
            // A double is exact enough here: the fraction of even an hour is below 3.6e12 ns.
            v += static_cast<uint64_t>(static_cast<double>(f) *
                                       (static_cast<double>(unit->nanos) / scale));
            if (v > limit) {
                return std::nullopt;
            }
        }
        d += v;
        if (d > limit) {
            return std::nullopt;
        }
    }
    if (neg) {
        // -2^63 is representable; the wrap-around in unsigned arithmetic is intended.
        return std::chrono::nanoseconds{static_cast<int64_t>(~d + 1)};
    }
    if (d > limit - 1) {
        return std::nullopt;
    }
    return std::chrono::nanoseconds{static_cast<int64_t>(d)};
}

std::string FormatDuration(std::chrono::nanoseconds d) {
    const int64_t n = d.count();
    const bool neg = n < 0;
    uint64_t u = neg ? ~static_cast<uint64_t>(n) + 1 : static_cast<uint64_t>(n);
    std::string out;  // built back to front
    out.push_back('s');
    if (u < 1'000'000'000) {
        int prec = 0;
        if (u == 0) {
            return "0s";
        }
        if (u < 1'000) {
            out.push_back('n');
        } else if (u < 1'000'000) {
            prec = 3;
            out += "\xb5\xc2";  // "µ", reversed
        } else {
            prec = 6;
            out.push_back('m');
        }
        u = fmtFrac(out, u, prec);
        fmtInt(out, u);
    } else {
        u = fmtFrac(out, u, 9);
        fmtInt(out, u % 60);
        u /= 60;
        if (u > 0) {
            out.push_back('m');
            fmtInt(out, u % 60);
            u /= 60;
            if (u > 0) {
                out.push_back('h');
                fmtInt(out, u);
            }
        }
    }
    if (neg) {
        out.push_back('-');
    }
    std::reverse(out.begin(), out.end());
    return out;
}

}  // namespace tavrin
