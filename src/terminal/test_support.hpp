#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "base/utf8.hpp"
#include "terminal/screen.hpp"

// Test helpers: the text of screen rows, and the recorded output of real programs.
namespace tavrin::terminal::testhelp {

// The row's characters with trailing blanks removed: a wide character once, combining marks
// after their base.
inline std::string RowText(std::span<const Cell> row) {
    std::string s;
    for (const Cell& c : row) {
        if (c.Rune == WideTail) {
            continue;
        }
        utf8::AppendRune(s, c.Rune);
        for (char32_t m : c.Marks) {
            if (m != 0) {
                utf8::AppendRune(s, m);
            }
        }
    }
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

inline std::vector<std::string> Rows(const Screen& s) {
    std::vector<std::string> rows;
    for (int r = 0; r < s.Height(); ++r) {
        rows.push_back(RowText(s.Line(r)));
    }
    return rows;
}

inline std::vector<std::string> ScrollbackRows(const Screen& s) {
    std::vector<std::string> rows;
    for (int i = 0; i < s.ScrollbackLen(); ++i) {
        rows.push_back(RowText(s.ScrollbackLine(i)));
    }
    return rows;
}

// `rows` padded with empty rows to `height`, for comparing with Rows().
inline std::vector<std::string> Padded(std::vector<std::string> rows, int height) {
    rows.resize(static_cast<size_t>(height));
    return rows;
}

// The recordings of real programs in testdata/ (see record.sh there), sorted by name.
struct Recording {
    std::string name;
    std::string bytes;
};

inline std::filesystem::path TestdataDir() {
    if (const char* src = std::getenv("TAVRIN_SOURCE_DIR")) {
        return std::filesystem::path(src) / "src/terminal/testdata";
    }
    return std::filesystem::path(__FILE__).parent_path() / "testdata";
}

// The recordings in `dir` (by default testdata/ itself).
inline std::vector<Recording> LoadRecordings(const std::filesystem::path& dir = TestdataDir()) {
    std::vector<Recording> out;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        if (entry.path().extension() != ".out") {
            continue;
        }
        std::ifstream in(entry.path(), std::ios::binary);
        out.push_back(
            {entry.path().stem().string(), std::string(std::istreambuf_iterator<char>(in), {})});
    }
    std::sort(out.begin(), out.end(),
              [](const Recording& a, const Recording& b) { return a.name < b.name; });
    return out;
}

}  // namespace tavrin::terminal::testhelp
