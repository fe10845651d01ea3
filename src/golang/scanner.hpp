#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

// A tokenizer for Go source that follows the lexical rules of the Go language specification,
// and treats malformed input the way the Go toolchain's own scanner (go/scanner) does: the same
// tokens at the same offsets, the same automatic semicolons, the same complaints.
namespace tavrin::golang {

// Token kinds, in the order and with the names of Go's go/token.
// clang-format off
enum class Tok : uint8_t {
    Illegal, Eof, Comment,
    // Literals and names.
    Ident, Int, Float, Imag, Char, String,
    // Operators and delimiters.
    Add, Sub, Mul, Quo, Rem, And, Or, Xor, Shl, Shr, AndNot,
    AddAssign, SubAssign, MulAssign, QuoAssign, RemAssign,
    AndAssign, OrAssign, XorAssign, ShlAssign, ShrAssign, AndNotAssign,
    Land, Lor, Arrow, Inc, Dec, Eql, Lss, Gtr, Assign, Not,
    Neq, Leq, Geq, Define, Ellipsis,
    Lparen, Lbrack, Lbrace, Comma, Period,
    Rparen, Rbrack, Rbrace, Semicolon, Colon,
    // Keywords.
    Break, Case, Chan, Const, Continue, Default, Defer, Else, Fallthrough, For,
    Func, Go, Goto, If, Import, Interface, Map, Package, Range, Return,
    Select, Struct, Switch, Type, Var,
    // Operator added with generics.
    Tilde,
};
// clang-format on

// The text go/token gives a kind: "IDENT", "STRING", "+=", "func", ...
std::string_view TokString(Tok t);

inline bool IsLiteral(Tok t) { return t >= Tok::Ident && t <= Tok::String; }
inline bool IsOperator(Tok t) { return (t >= Tok::Add && t <= Tok::Colon) || t == Tok::Tilde; }
inline bool IsKeyword(Tok t) { return t >= Tok::Break && t <= Tok::Var; }

// The keyword spelled `name`, or Tok::Ident.
Tok LookupKeyword(std::string_view name);

// One token: its kind and the bytes [Offset, End) of the source it covers. Inserted semicolons
// and the end of the input cover nothing (End == Offset).
struct Token {
    Tok Kind = Tok::Illegal;
    // A semicolon the automatic rule inserted at a line end, before a comment that contains or
    // ends in one, or at the end of the input (go/scanner reports it with the literal "\n").
    bool Inserted = false;
    size_t Offset = 0;
    size_t End = 0;

    bool operator==(const Token&) const = default;
};

// Tokenizes one text, comments included, on demand. Unlike go/scanner it reports where each
// token ends in the source: literal texts that go/scanner rewrites (carriage returns dropped from
// comments and raw strings, an invalid byte given as U+FFFD) still cover exactly their bytes.
// Line directives (//line) are not interpreted. Borrows the text: it must outlive the scanner.
class Scanner {
public:
    // Called for each lexical error with the byte offset it concerns and go/scanner's message.
    using ErrorHandler = std::function<void(size_t offset, std::string_view message)>;

    // Where the text begins. A whole file may begin with a byte order mark, which is skipped.
    // The other forms let a caller scan a file one line at a time: a line that begins inside a
    // raw string or a block comment starts with the rest of that token.
    enum class Start : uint8_t { File, Line, InRawString, InBlockComment };

    // What the text ended inside of: a raw string or a block comment left open at the end.
    enum class Open : uint8_t { None, RawString, BlockComment };

    explicit Scanner(std::string_view src, Start start = Start::File, ErrorHandler onError = {});

    // The next token; Tok::Eof (at the text's length) once the text is used up, again and again.
    Token Scan();

    // Set once Scan has reached the end.
    Open OpenAtEnd() const { return openAtEnd_; }

    int ErrorCount() const { return errorCount_; }

private:
    void next();
    char peek() const { return rdOffset_ < src_.size() ? src_[rdOffset_] : '\0'; }
    void error(size_t offset, std::string_view msg);
    void illegalChar(size_t offset, int32_t ch, std::string_view suffix);

    void skipWhitespace();
    void scanIdentifier();
    Tok scanNumber();
    int digits(int base, int64_t* invalid);
    bool scanEscape(int32_t quote);
    void scanString();
    void scanRune();
    void scanRawString(size_t start);
    void scanLineComment();
    void scanBlockComment(size_t start);
    bool findLineEnd();
    Tok switch2(Tok t0, Tok t1);
    Tok switch3(Tok t0, Tok t1, int32_t ch2, Tok t2);
    Tok switch4(Tok t0, Tok t1, int32_t ch2, Tok t2, Tok t3);

    std::string_view src_;
    ErrorHandler onError_;
    int32_t ch_ = ' ';     // the current rune, -1 at the end
    size_t offset_ = 0;    // where ch_ starts
    size_t rdOffset_ = 0;  // where the rune after ch_ starts
    bool insertSemi_ = false;
    bool quiet_ = false;  // looking ahead: errors will be reported when the text is scanned
    Start start_;
    Start resume_;  // a token to finish before anything else
    Open openAtEnd_ = Open::None;
    int errorCount_ = 0;
};

}  // namespace tavrin::golang
