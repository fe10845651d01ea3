#pragma once

// What the buffer's fuzz targets share: edits read out of the fuzzer's bytes, applied one by
// one, and the invariants that must hold after each.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>

#include "base/utf8.hpp"
#include "buffer/buffer.hpp"

namespace tavrin::buffer::fuzzing {

inline void check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

// The text as its lines and their own line breaks give it.
inline std::string joinLines(const Buffer& b) {
    std::string out;
    for (int i = 0; i < b.LineCount(); ++i) {
        out += b.LineView(i);
        if (i + 1 < b.LineCount() || b.FinalNewline()) {
            out += b.EndsWithCRLF(i) ? "\r\n" : "\n";
        }
    }
    return out;
}

inline void checkInvariants(const Buffer& b) {
    Position c = b.Cursor();
    check(c.Line >= 0 && c.Line < b.LineCount());
    check(c.Col >= 0 && c.Col <= b.LineLen(c.Line));
    for (int i = 0; i < b.LineCount(); ++i) {
        check(static_cast<size_t>(b.LineLen(i)) == tavrin::utf8::RuneCount(b.LineView(i)));
        check(b.LineRunes(i).size() == static_cast<size_t>(b.LineLen(i)));
    }
    check(b.Text() == joinLines(b));
}

class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool more() const { return pos_ < size_; }
    uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    std::string_view bytes(size_t max) {
        size_t want = byte() % (max + 1);
        size_t n = std::min(want, size_ - pos_);
        std::string_view s(reinterpret_cast<const char*>(data_) + pos_, n);
        pos_ += n;
        return s;
    }
    Position position() { return {byte() % 8 - 1, byte() % 16 - 2}; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// Runes of every screen width, for the fuzzer to find without guessing their encodings: wide,
// fullwidth, emoji, combining marks, zero-width joiners and spaces, a tab.
inline constexpr char32_t widthRunes[] = {U'中',     U'Ａ',     U'\U0001F600', U'\u0301', U'\u0323',
                                          U'\u200d', U'\u200b', U'\ufe0f',     U'\t',     U'e'};

// After a cursor move: the cursor is on a character's first cell, never between a character and
// its marks, and screen columns map back to it.
inline void checkOnACharacter(const Buffer& b) {
    Position c = b.Cursor();
    int d = b.DisplayColumn(c.Line, c.Col);
    check(d >= 0);
    check(b.RuneColumn(c.Line, d) == c.Col);
}

// Up to 200 edits, cursor moves, undos, redos, searches and whole new texts (with LF, CR LF and
// lone CR) read from `in`, with the invariants checked after each.
inline void applyEdits(Buffer& b, Input& in) {
    int edits = 0;
    while (in.more() && edits < 200) {
        ++edits;
        switch (in.byte() % 15) {
            case 0: {
                // Some runes in the U+DC00 block: raw bytes and lone surrogates.
                char32_t r = in.byte();
                b.InsertRune(in.byte() % 2 ? r | 0xDC00 : r);
                break;
            }
            case 12: b.InsertRune(widthRunes[in.byte() % std::size(widthRunes)]); break;
            case 13: {
                switch (in.byte() % 4) {
                    case 0: b.MoveLeft(); break;
                    case 1: b.MoveRight(); break;
                    case 2: b.MoveUp(); break;
                    default: b.MoveDown(); break;
                }
                checkOnACharacter(b);
                break;
            }
            case 1: b.Insert(in.bytes(8)); break;
            case 2: b.Backspace(); break;
            case 3: b.Delete(); break;
            case 4: {
                Position a = in.position();
                Position z = in.position();
                b.ReplaceRange(a, z, in.bytes(8));
                break;
            }
            case 5: b.InsertNewlineAndIndent(); break;
            case 6: b.SetCursor(in.position()); break;
            case 7: b.Extend([p = in.position()](Buffer& x) { x.SetCursor(p); }); break;
            case 8: b.Undo(); break;
            case 9: b.Redo(); break;
            case 10: b.DeleteLine(); break;
            case 11: {
                std::string_view text = in.bytes(16);
                b.SetText(text);
                check(b.Text() == text);
                break;
            }
            default: {
                std::string_view needle = in.bytes(4);
                bool matchCase = in.byte() % 2;
                Position from = in.position();
                for (auto r :
                     {b.Find(needle, from, matchCase), b.FindPrevious(needle, from, matchCase)}) {
                    if (r) {
                        check(r->Start.Line == r->End.Line);
                        check(r->Start.Col >= 0 && r->End.Col <= b.LineLen(r->Start.Line));
                    }
                }
                break;
            }
        }
        checkInvariants(b);
    }
}

}  // namespace tavrin::buffer::fuzzing
