#pragma once

// Go sources of a given size for the whole-editor benchmarks: Go's standard library concatenated
// in path order (repeated as often as needed) and cut at a line end, so the text is real Go with
// its comments, raw strings and long files. Generated Go-like text where no Go toolchain exists.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tavrin::benchgo {

inline std::filesystem::path goRoot() {
    std::string out;
    if (FILE* p = popen("go env GOROOT 2>/dev/null", "r")) {
        char buf[4096];
        while (size_t n = fread(buf, 1, sizeof buf, p)) {
            out.append(buf, n);
        }
        pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) {
        out.pop_back();
    }
    std::error_code ec;
    if (!out.empty() && std::filesystem::is_directory(std::filesystem::path(out) / "src", ec)) {
        return out;
    }
    return {};
}

inline std::string GoText(size_t size) {
    namespace fs = std::filesystem;
    std::vector<fs::path> files;
    if (fs::path root = goRoot(); !root.empty()) {
        std::error_code ec;
        for (auto f = fs::recursive_directory_iterator(root / "src", ec);
             !ec && f != fs::recursive_directory_iterator(); f.increment(ec)) {
            if (f->is_regular_file(ec) && f->path().extension() == ".go") {
                files.push_back(f->path());
            }
        }
        std::sort(files.begin(), files.end());
    }
    std::string text;
    text.reserve(size + (1 << 20));
    while (text.size() < size) {
        if (files.empty()) {
            text +=
                "// Sum adds the numbers.\nfunc Sum(xs []int) (n int) {\n\tfor _, x := range xs "
                "{\n\t\tn += x /* running */\n\t}\n\treturn n\n}\n\nvar s = `raw\ntext`\n";
            continue;
        }
        for (const fs::path& f : files) {
            std::ifstream in(f, std::ios::binary);
            text.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            if (!text.empty() && text.back() != '\n') {
                text.push_back('\n');
            }
            if (text.size() >= size) {
                break;
            }
        }
    }
    text.resize(size);
    text.resize(text.rfind('\n') + 1);
    return text;
}

// Writes GoText(size) to `path`; false when the file could not be written.
inline bool WriteGoFile(const std::filesystem::path& path, size_t size) {
    std::string text = GoText(size);
    std::ofstream out(path, std::ios::binary);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    return static_cast<bool>(out.flush());
}

}  // namespace tavrin::benchgo
