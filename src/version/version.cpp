/*
 * Works out the version the program reports. Stamped values win; otherwise the build info's main
 * version is used, replaced by a devel label when it is empty, "(devel)" or a pseudo-version.
 * resolve makes that choice and Current feeds it the stamped constants. Info::String joins the
 * number with the commit and build time. BuiltAt turns an RFC 3339 build time into "YYYY-MM-DD
 * HH:MM UTC" through parseRFC3339 and the day-count helpers, and returns the raw text when it
 * cannot parse.
 */
#include "version/version.hpp"

#include <charconv>
#include <cstdint>

#include <fmt/format.h>

namespace tavrin::version {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::string develNumber(const BuildInfo& info) {
    // Only the exact text "true" marks the tree dirty; a revision alone gives "devel", and no
    // revision at all gives "unknown".
    if (info.modified && *info.modified == "true") {
        return "devel-dirty";
    }
    if (info.revision) {
        return "devel";
    }
    return "unknown";
}

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
    // Counting years from March puts February, and its leap day, at the end of the year. For
    // 1970-01-01: y becomes 1969, era 4, yoe 369, doy 306, doe 135080, and 4*146097+135080-719468
    // is 0.
    y -= m <= 2;
    // Rounds toward minus infinity, so years before 0 land in the right era.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// The inverse of daysFromCivil: days since 1970-01-01 in, year, month and day out.
void civilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

// Exactly `len` characters, all digits, so from_chars sees no sign and never stops early.
bool number(std::string_view s, size_t pos, size_t len, int& out) {
    if (pos + len > s.size()) {
        return false;
    }
    for (size_t i = pos; i < pos + len; ++i) {
        if (!isDigit(s[i])) {
            return false;
        }
    }
    std::from_chars(s.data() + pos, s.data() + pos + len, out);
    return true;
}

// Parses "YYYY-MM-DDTHH:MM:SS[.fraction](Z|+hh:mm|-hh:mm)" into seconds since the epoch (UTC).
bool parseRFC3339(std::string_view s, int64_t& out) {
    int year, mon, day, hour, min, sec;
    // Short-circuiting keeps every direct index behind the size check; 20 is the shortest accepted
    // form, 19 characters of date and time plus a one-letter zone.
    if (!number(s, 0, 4, year) || s.size() < 20 || s[4] != '-' || !number(s, 5, 2, mon) ||
        s[7] != '-' || !number(s, 8, 2, day) || (s[10] != 'T' && s[10] != 't') ||
        !number(s, 11, 2, hour) || s[13] != ':' || !number(s, 14, 2, min) || s[16] != ':' ||
        !number(s, 17, 2, sec)) {
        return false;
    }
    // February allows 29 here; the leap test below rejects 2023-02-29 but keeps 2000-02-29.
    static constexpr int monthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (mon < 1 || mon > 12 || day < 1 || day > monthDays[mon - 1] || hour > 23 || min > 59 ||
        sec > 59) {
        return false;
    }
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (mon == 2 && day == 29 && !leap) {
        return false;
    }
    size_t i = 19;
    // Fraction digits are skipped and add nothing; a dot with no digit after it fails.
    if (i < s.size() && s[i] == '.') {
        ++i;
        size_t start = i;
        while (i < s.size() && isDigit(s[i])) {
            ++i;
        }
        if (i == start) {
            return false;
        }
    }
    int64_t offset = 0;
    if (i < s.size() && (s[i] == 'Z' || s[i] == 'z')) {
        ++i;
    } else if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        int oh, om;
        // The `i + 3` test guards s[i + 3]; number guards its own reads.
        if (!number(s, i + 1, 2, oh) || i + 3 >= s.size() || s[i + 3] != ':' ||
            !number(s, i + 4, 2, om) || oh > 23 || om > 59) {
            return false;
        }
        // Subtracted below to reach UTC: "12:00:00+02:00" gives 7200, so 10:00 UTC.
        offset = (oh * 60 + om) * 60 * (s[i] == '-' ? -1 : 1);
        i += 6;
    } else {
        return false;
    }
    if (i != s.size()) {
        return false;
    }
    out = daysFromCivil(year, static_cast<unsigned>(mon), static_cast<unsigned>(day)) * 86400 +
          hour * 3600 + min * 60 + sec - offset;
    return true;
}

}  // namespace

std::string trimV(const std::string& v) {
    // "v1.2" becomes "1.2", while "vnext" stays as it is.
    if (v.size() >= 2 && v[0] == 'v' && isDigit(v[1])) {
        return v.substr(1);
    }
    return v;
}

std::string shorten(const std::string& commit) {
    return commit.size() > shortCommitLength ? commit.substr(0, shortCommitLength) : commit;
}

bool isPseudoVersion(const std::string& version) {
    std::string_view v = version;
    // Build metadata after '+' is ignored.
    if (auto plus = v.find('+'); plus != std::string_view::npos) {
        v = v.substr(0, plus);
    }
    if (v.size() <= pseudoTailLength) {
        return false;
    }
    std::string_view tail = v.substr(v.size() - pseudoTailLength);
    // The tail shape: '-' or '.', fourteen digits, '-', then lowercase hex digits.
    if (tail[0] != '-' && tail[0] != '.') {
        return false;
    }
    for (size_t i = 1; i <= 14; ++i) {
        if (!isDigit(tail[i])) {
            return false;
        }
    }
    if (tail[15] != '-') {
        return false;
    }
    for (size_t i = 16; i < pseudoTailLength; ++i) {
        char c = tail[i];
        if (!isDigit(c) && !(c >= 'a' && c <= 'f')) {
            return false;
        }
    }
    return true;
}

Info resolve(const Stamp& stamp, const std::optional<BuildInfo>& info) {
    if (!stamp.stamp.empty()) {
        // A non-empty stamp wins even when build info exists.
        return Info{trimV(stamp.stamp), shorten(stamp.commit), stamp.built};
    }
    if (info) {
        Info out{trimV(info->mainVersion), shorten(info->revision.value_or("")), ""};
        // These cannot name a release, so the devel label takes their place.
        if (out.Number.empty() || out.Number == "(devel)" || isPseudoVersion(out.Number)) {
            out.Number = develNumber(*info);
        }
        return out;
    }
    return Info{"unknown", "", ""};
}

Info Current() {
    Stamp s{stamped::stamp, stamped::commit, stamped::built};
    std::optional<BuildInfo> info;
    if (stamped::hasBuildInfo) {
        info = BuildInfo{stamped::mainVersion, std::string(stamped::revision),
                         std::string(stamped::modified)};
    }
    return resolve(s, info);
}

std::string Info::String() const {
    if (!Commit.empty() && !Built.empty()) {
        return fmt::format("{} ({}, built {})", Number, Commit, Built);
    }
    if (!Commit.empty()) {
        return fmt::format("{} ({})", Number, Commit);
    }
    if (!Built.empty()) {
        return fmt::format("{} (built {})", Number, Built);
    }
    return Number;
}

std::string Info::BuiltAt() const {
    if (Built.empty()) {
        return {};
    }
    int64_t t;
    if (!parseRFC3339(Built, t)) {
        return Built;
    }
    // Floors for negative times so secs stays in 0..86399: t = -1 gives day -1 and 86399 seconds,
    // 1969-12-31 23:59.
    int64_t days = t >= 0 ? t / 86400 : (t - 86399) / 86400;
    int64_t secs = t - days * 86400;
    int64_t y;
    unsigned m, d;
    civilFromDays(days, y, m, d);
    // Seconds are dropped from the output.
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02} UTC", y, m, d, secs / 3600, secs % 3600 / 60);
}

}  // namespace tavrin::version
