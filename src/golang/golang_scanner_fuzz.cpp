// Fuzzes the Go tokenizer: on any bytes it must end, and its tokens must lie in order, cover
// every byte that is not white space, and scanning the text one line at a time must give the
// same tokens.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "golang/scanner.hpp"

namespace {

using tavrin::golang::Scanner;
using tavrin::golang::Tok;
using tavrin::golang::Token;

void check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view src(reinterpret_cast<const char*>(data), size);
    int errors = 0;
    Scanner s(src, Scanner::Start::File, [&](size_t off, std::string_view msg) {
        check(off <= size && !msg.empty());
        ++errors;
    });
    std::vector<Token> whole;
    size_t covered = src.starts_with("\xef\xbb\xbf") ? 3 : 0;
    for (size_t n = 0;; ++n) {
        check(n <= 2 * size + 2);  // every token but the semicolons takes a byte
        Token t = s.Scan();
        check(t.Offset >= covered || t.Inserted);
        check(t.End >= t.Offset && t.End <= size);
        if (t.Inserted || t.Kind == Tok::Eof) {
            check(t.End == t.Offset);
        } else {
            check(t.End > t.Offset);
            for (size_t i = covered; i < t.Offset; ++i) {
                check(isSpace(src[i]));
            }
            covered = t.End;
            whole.push_back(t);
        }
        if (t.Kind == Tok::Eof) {
            check(t.Offset == size);
            break;
        }
    }
    for (size_t i = covered; i < size; ++i) {
        check(isSpace(src[i]));
    }
    check(errors == s.ErrorCount());

    // Line by line, resuming open raw strings and comments, the tokens are the same pieces.
    std::vector<Token> pieces;
    Scanner::Start start = Scanner::Start::File;
    size_t lineStart = 0;
    for (;;) {
        size_t nl = src.find('\n', lineStart);
        size_t lineEnd = nl == std::string_view::npos ? size : nl;
        Scanner line(src.substr(lineStart, lineEnd - lineStart), start);
        for (Token t = line.Scan(); t.Kind != Tok::Eof; t = line.Scan()) {
            if (!t.Inserted && t.End > t.Offset) {  // an empty line inside a raw string
                pieces.push_back(Token{t.Kind, false, lineStart + t.Offset, lineStart + t.End});
            }
        }
        start = line.OpenAtEnd() == Scanner::Open::RawString      ? Scanner::Start::InRawString
                : line.OpenAtEnd() == Scanner::Open::BlockComment ? Scanner::Start::InBlockComment
                                                                  : Scanner::Start::Line;
        if (nl == std::string_view::npos) {
            break;
        }
        lineStart = nl + 1;
    }
    size_t p = 0;
    for (const Token& t : whole) {
        // A token over several lines comes back as one piece per line it has bytes on.
        size_t at = t.Offset;
        do {
            check(p < pieces.size());
            const Token& piece = pieces[p++];
            check(piece.Kind == t.Kind && piece.Offset == at && piece.End <= t.End);
            at = piece.End;
            while (at < t.End && src[at] == '\n') {
                ++at;
            }
        } while (at < t.End);
    }
    check(p == pieces.size());
    return 0;
}
