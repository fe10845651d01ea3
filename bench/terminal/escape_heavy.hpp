#pragma once

#include <fmt/format.h>

#include <cstddef>
#include <random>
#include <string>

// Appends colour escape `which` (0 to 3): one of the 8 colours, a bold bright one, one of 256,
// or a 24-bit foreground on a 256-colour background, the values drawn with `n256`.
template <class Rng>
void AppendColour(std::string& s, int which, Rng& rng, std::uniform_int_distribution<int>& n256) {
    switch (which) {
        case 0: s += fmt::format("\033[{}m", 30 + n256(rng) % 8); break;
        case 1: s += fmt::format("\033[1;{}m", 90 + n256(rng) % 8); break;
        case 2: s += fmt::format("\033[38;5;{}m", n256(rng)); break;
        default:
            s += fmt::format("\033[38;2;{};{};{};48;5;{}m", n256(rng), n256(rng), n256(rng),
                             n256(rng));
            break;
    }
}

// Lines of short words, nearly each in a colour or attribute of its own (16, 256 and 24-bit
// colours, bold, underline, reverse), with cursor moves and erases between them and a scroll
// region set and reset now and then: what a colourful build log or a test runner sends. The
// terminal window benchmark `cat`s it, and the model's benchmark parses the same bytes.
inline std::string EscapeHeavy(size_t size) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> kind(0, 11), n256(0, 255), word(1, 8), ch('a', 'z');
    std::string s;
    s.reserve(size + (1 << 17));
    // The text grows in blocks of 64 KiB, as it was first written to its file.
    size_t block = 0;
    int col = 0, line = 0;
    while (block < size) {
        switch (int k = kind(rng)) {
            case 0:
            case 1:
            case 2:
            case 3: AppendColour(s, k, rng, n256); break;
            case 4: s += "\033[4;7m"; break;
            case 5: s += "\033[0m"; break;
            case 6: s += "\033[3D\033[K"; break;
            case 7: s += "\033[s\033[1;1H\033[2K\033[u"; break;
            default: break;
        }
        int n = word(rng);
        for (int i = 0; i < n; ++i) {
            s.push_back(static_cast<char>(ch(rng)));
        }
        s.push_back(' ');
        col += n + 1;
        if (col > 100) {
            s += "\033[m\r\n";
            col = 0;
            if (++line % 500 == 0) {
                s += "\033[5;30r\033[30;1H\n\n\033[r";
            }
        }
        if (s.size() - block >= 1 << 16) {
            block = s.size();
        }
    }
    s.resize(block);
    s += "\033[m\r\n";
    return s;
}
