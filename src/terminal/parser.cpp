#include "terminal/parser.hpp"

#include <climits>
#include <cstdint>
#include <cstring>
#include <utility>

#include <fmt/format.h>

#include "base/utf8.hpp"

namespace tavrin::terminal {

namespace {

bool printableASCII(unsigned char b) { return static_cast<unsigned char>(b - 0x20) < 0x5F; }

// Whether all eight bytes of `w` are printable ASCII (0x20..0x7E): none has the top bit, none is
// below 0x20, none is DEL. Bit tricks on a whole word keep the scan of plain text cheap.
bool printableWord(uint64_t w) {
    constexpr uint64_t ones = 0x0101010101010101, highs = 0x8080808080808080;
    auto hasLess = [](uint64_t x, uint64_t n) { return (x - ones * n) & ~x & highs; };
    return ((w & highs) | hasLess(w, 0x20) | hasLess(w ^ (ones * 0x7F), 1)) == 0;
}

// The end of the run of printable ASCII that starts at p.
const unsigned char* printableRun(const unsigned char* p, const unsigned char* end) {
    while (end - p >= 8) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        if (!printableWord(w)) {
            break;
        }
        p += 8;
    }
    while (p < end && printableASCII(*p)) {
        ++p;
    }
    return p;
}

// DEC special graphics for the bytes 0x60..0x7E: line drawing and a few symbols.
constexpr char32_t decGraphics[] = {
    U'\u25C6', U'\u2592', U'\u2409', U'\u240C', U'\u240D', U'\u240A', U'\u00B0', U'\u00B1',
    U'\u2424', U'\u240B', U'\u2518', U'\u2510', U'\u250C', U'\u2514', U'\u253C', U'\u23BA',
    U'\u23BB', U'\u2500', U'\u23BC', U'\u23BD', U'\u251C', U'\u2524', U'\u2534', U'\u252C',
    U'\u2502', U'\u2264', U'\u2265', U'\u03C0', U'\u2260', U'\u00A3', U'\u00B7',
};

// The length of the UTF-8 sequence that `lead` starts, or 0 when it starts none (a continuation
// byte, an overlong lead, or beyond U+10FFFF).
size_t sequenceLength(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF) {
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        return 4;
    }
    return 0;
}

// Whether `b` may follow `lead` as the second byte: the ranges that exclude overlong forms,
// surrogates and values beyond U+10FFFF.
bool validSecond(unsigned char lead, unsigned char b) {
    switch (lead) {
        case 0xE0: return b >= 0xA0 && b <= 0xBF;
        case 0xED: return b >= 0x80 && b <= 0x9F;
        case 0xF0: return b >= 0x90 && b <= 0xBF;
        case 0xF4: return b >= 0x80 && b <= 0x8F;
        default: return (b & 0xC0) == 0x80;
    }
}

}  // namespace

Parser::Parser(terminal::Screen& screen) : screen_(screen) { osc_.reserve(maxOSC); }

bool Parser::TakeBell() { return std::exchange(bell_, false); }

size_t Parser::Write(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        switch (state_) {
            case ground: {
                // Runs of printable ASCII go to the current row in one call: plain output is
                // almost all of what a terminal sees.
                const auto* q = npartial_ == 0 && screen_.Charsets().Active() == CharsetASCII
                                    ? printableRun(p, end)
                                    : p;
                if (q != p) {
                    screen_.WriteASCII(
                        std::string_view(reinterpret_cast<const char*>(p), size_t(q - p)));
                    p = q;
                } else {
                    groundByte(*p++);
                }
                break;
            }
            case afterEscape: escapeByte(*p++); break;
            case inCSI: p = csiRun(p, end); break;
            case inOSC:
            case inOSCEscape: oscByte(*p++); break;
            case ignoring:
                ++p;
                state_ = ground;
                break;
            case designating:
                screen_.DesignateCharset(designate_,
                                         *p++ == '0' ? CharsetDECGraphics : CharsetASCII);
                state_ = ground;
                break;
        }
    }
    return bytes.size();
}

void Parser::groundByte(unsigned char b) {
    if (npartial_ != 0 && b < 0x80) {
        // A character cut short: each of its bytes shows as a replacement at once.
        for (size_t i = 0; i < npartial_; ++i) {
            writeRune(utf8::RuneError);
        }
        npartial_ = 0;
    }
    switch (b) {
        case bell: bell_ = true; break;
        case backspace: screen_.Backspace(); break;
        case tab: screen_.Tab(); break;
        case lineFeed:
        case verticalTab:
        case formFeed: screen_.LineFeed(); break;
        case carriageReturn: screen_.CarriageReturn(); break;
        case shiftOut: screen_.ShiftCharset(1); break;
        case shiftIn: screen_.ShiftCharset(0); break;
        case escape: beginEscape(); break;
        case del: break;
        default:
            // Other controls have no effect; written as characters they would reach the real
            // terminal through the editor's own output.
            if (b >= 0x20) {
                text(b);
            }
            break;
    }
}

void Parser::text(unsigned char b) {
    if (b < 0x80) {
        if (b >= 0x60 && screen_.Charsets().Active() == CharsetDECGraphics) {
            writeRune(decGraphics[b - 0x60]);
        } else {
            writeRune(b);
        }
        return;
    }
    if (npartial_ == 0) {
        nexpected_ = sequenceLength(b);
        if (nexpected_ == 0) {
            writeRune(utf8::RuneError);
            return;
        }
        partial_[0] = static_cast<char>(b);
        npartial_ = 1;
        return;
    }
    auto lead = static_cast<unsigned char>(partial_[0]);
    bool fits = npartial_ == 1 ? validSecond(lead, b) : (b & 0xC0) == 0x80;
    if (!fits) {
        // The bytes so far were a bad start; this byte begins afresh.
        for (size_t i = 0; i < npartial_; ++i) {
            writeRune(utf8::RuneError);
        }
        npartial_ = 0;
        text(b);
        return;
    }
    partial_[npartial_++] = static_cast<char>(b);
    if (npartial_ == nexpected_) {
        auto d = utf8::DecodeRune(std::string_view(partial_.data(), npartial_));
        npartial_ = 0;
        writeRune(d.rune);
    }
}

void Parser::writeRune(char32_t r) {
    // C1 controls encoded in UTF-8 are controls, not text: the real terminal would obey them.
    if (r >= 0x80 && r < 0xA0) {
        return;
    }
    screen_.WriteRune(r);
}

void Parser::reply(std::string_view bytes) {
    if (OnReply) {
        OnReply(bytes);
    }
}

void Parser::beginEscape() {
    state_ = afterEscape;
    nparams_ = 0;
    nsubs_ = 0;
    inSub_ = false;
    private_ = 0;
    intermediate_ = 0;
}

void Parser::escapeByte(unsigned char b) {
    switch (b) {
        case '(':
        case ')':
            state_ = designating;
            designate_ = b == '(' ? 0 : 1;
            return;
        case ' ':
        case '#':
        case '%':
        case '*':
        case '+': state_ = ignoring; return;
        case 'P':
        case 'X':
        case ']':
        case '^':
        case '_':
            state_ = inOSC;
            osc_.clear();
            oscOverflow_ = false;
            return;
        case '[': state_ = inCSI; return;
        default: break;
    }
    state_ = ground;
    switch (b) {
        case '7': screen_.SaveCursor(); break;
        case '8': screen_.RestoreCursor(); break;
        case 'D': screen_.LineFeed(); break;
        case 'E':
            screen_.CarriageReturn();
            screen_.LineFeed();
            break;
        case 'M': screen_.ReverseLineFeed(); break;
        case 'c': screen_.Reset(); break;
        default: break;
    }
}

void Parser::startParam() {
    subStart_[static_cast<size_t>(nparams_)] = static_cast<uint8_t>(nsubs_);
    subCount_[static_cast<size_t>(nparams_)] = 0;
    params_[static_cast<size_t>(nparams_++)] = 0;
}

// The bytes of a CSI sequence. Parameters are most of the bytes of the sequences colourful output
// is made of (38;2;r;g;b): their digits and separators are taken here, a number at a time, and
// only the other bytes go to csiByte.
const unsigned char* Parser::csiRun(const unsigned char* p, const unsigned char* end) {
    auto isDigit = [](unsigned char b) { return static_cast<unsigned char>(b - '0') <= 9; };
    while (p < end) {
        unsigned char b = *p++;
        if (isDigit(b)) {
            // A whole number at once, into the parameter or sub-parameter being read. It
            // saturates: an absurdly long number still reaches the screen as some integer,
            // which the screen clamps.
            if (nparams_ == 0) {
                startParam();
            }
            int& v = inSub_ && nsubs_ > 0 ? subs_[static_cast<size_t>(nsubs_ - 1)]
                                          : params_[static_cast<size_t>(nparams_ - 1)];
            int acc = v;
            for (;;) {
                int d = b - '0';
                // Below 10^8 no digit can overflow; only longer numbers need the exact test.
                acc = acc < 100'000'000          ? acc * 10 + d
                      : acc > (INT_MAX - d) / 10 ? INT_MAX
                                                 : acc * 10 + d;
                if (p == end || !isDigit(*p)) {
                    break;
                }
                b = *p++;
            }
            v = acc;
            continue;
        }
        if (b == ';') {
            if (nparams_ == 0) {
                startParam();
            }
            inSub_ = false;
            if (nparams_ < maxParams) {
                startParam();
            }
            continue;
        }
        csiByte(b);
        if (state_ != inCSI) {
            break;
        }
    }
    return p;
}

// A byte of a CSI sequence other than a digit or ';' (csiRun takes those).
void Parser::csiByte(unsigned char b) {
    if (b >= 0x20 && b <= 0x2F) {
        intermediate_ = b;
    } else if (b == ':') {
        // A sub-parameter of the parameter before it (38:2::r:g:b, 4:3).
        if (nparams_ == 0) {
            startParam();
        }
        inSub_ = true;
        if (nsubs_ < maxSubParams) {
            subs_[static_cast<size_t>(nsubs_++)] = 0;
            ++subCount_[static_cast<size_t>(nparams_ - 1)];
        }
    } else if (b >= '<' && b <= '?') {
        private_ = b;
    } else if (b >= 0x40 && b <= 0x7E) {
        state_ = ground;
        dispatch(b);
    } else if (b == cancel || b == substitute) {
        state_ = ground;
    } else {
        // Controls take effect inside a sequence, which then continues; ESC starts a new one.
        groundByte(b);
    }
}

void Parser::oscByte(unsigned char b) {
    if (state_ == inOSCEscape) {
        if (b == '\\') {
            endString();
        } else {
            osc_.clear();
            beginEscape();
            escapeByte(b);
        }
        return;
    }
    if (b == bell) {
        endString();
    } else if (b == escape) {
        state_ = inOSCEscape;
    } else if (b == cancel || b == substitute) {
        osc_.clear();
        state_ = ground;
    } else if (osc_.size() < maxOSC) {
        osc_.push_back(static_cast<char>(b));
    } else {
        // Too long for anything this terminal uses (images, clipboard data): the rest is read
        // to the string's end and dropped with it, never shown as text.
        oscOverflow_ = true;
    }
}

void Parser::endString() {
    state_ = ground;
    std::string_view s = osc_;
    if (!oscOverflow_ && (s.starts_with("0;") || s.starts_with("2;"))) {
        // The title is drawn by the editor on its own terminal: controls (C0, DEL, C1) would
        // reach that terminal as commands, so they are left out, and bad UTF-8 is replaced.
        title_.clear();
        for (std::string_view rest = s.substr(2); !rest.empty();) {
            auto d = utf8::DecodeRune(rest);
            rest.remove_prefix(d.size);
            if (d.rune >= 0x20 && !(d.rune >= 0x7F && d.rune < 0xA0)) {
                utf8::AppendRune(title_, d.rune);
            }
        }
    }
    osc_.clear();
}

void Parser::dispatch(unsigned char final) {
    // An intermediate byte or a private marker makes a different sequence: one not understood
    // here is ignored whole, never carried out as its plain namesake.
    if (intermediate_ != 0) {
        return;
    }
    if (private_ == '?') {
        if (final == 'h' || final == 'l') {
            setModes(final == 'h');
        }
        return;
    }
    if (private_ == '>') {
        if (final == 'c' && arg(0, 0) == 0) {
            reply("\033[>0;100;0c");  // secondary device attributes
        }
        return;
    }
    if (private_ != 0) {
        return;
    }
    terminal::Screen& s = screen_;
    int n = arg(0, 1);
    switch (final) {
        case 'b': s.Repeat(n); break;
        case 'c':
            if (arg(0, 0) == 0) {
                reply("\033[?1;2c");  // a VT100 with advanced video
            }
            break;
        case 'n':
            if (arg(0, 0) == 5) {
                reply("\033[0n");
            } else if (arg(0, 0) == 6) {
                reply(fmt::format("\033[{};{}R", s.Cursor().Row + 1, s.Cursor().Col + 1));
            }
            break;
        case '@': s.InsertChars(n); break;
        case 'A': s.MoveBy(-n, 0); break;
        case 'B': s.MoveBy(n, 0); break;
        case 'C': s.MoveBy(0, n); break;
        case 'D': s.MoveBy(0, -n); break;
        case 'E':
            s.MoveBy(n, 0);
            s.CarriageReturn();
            break;
        case 'F':
            s.MoveBy(-n, 0);
            s.CarriageReturn();
            break;
        case 'G': s.MoveTo(s.Cursor().Row, n - 1); break;
        case 'H':
        case 'f': s.MoveTo(n - 1, arg(1, 1) - 1); break;
        case 'd': s.MoveTo(n - 1, s.Cursor().Col); break;
        case 'J':
        case 'K': {
            int p = nparams_ > 0 ? params_[0] : 0;
            EraseMode mode = p == 1 ? EraseToStart : (p == 2 || p == 3) ? EraseAll : EraseToEnd;
            if (final == 'J') {
                s.EraseDisplay(mode);
            } else {
                s.EraseLine(mode);
            }
            break;
        }
        case 'L': s.InsertLines(n); break;
        case 'M': s.DeleteLines(n); break;
        case 'P': s.DeleteChars(n); break;
        case 'S': s.ScrollUp(n); break;
        case 'T': s.ScrollDown(n); break;
        case 'X': s.EraseChars(n); break;
        case 'm': selectGraphicRendition(); break;
        case 'r': s.SetScrollRegion(n - 1, arg(1, s.Height()) - 1); break;
        case 's': s.SaveCursor(); break;
        case 'u': s.RestoreCursor(); break;
        default: break;
    }
}

void Parser::setModes(bool on) {
    // A sequence without parameters counts as one parameter 0, which names no mode.
    int count = nparams_ == 0 ? 1 : nparams_;
    for (int i = 0; i < count; ++i) {
        switch (nparams_ == 0 ? 0 : params_[static_cast<size_t>(i)]) {
            case modeApplicationCursor: screen_.SetApplicationCursor(on); break;
            case modeAutoWrap: screen_.SetAutoWrap(on); break;
            case modeCursorVisible: screen_.SetCursorVisible(on); break;
            case modeAlternate47:
            case modeAlternate1047: screen_.UseAlternate(on); break;
            case modeSaveCursor1048:
                if (on) {
                    screen_.SaveCursor();
                } else {
                    screen_.RestoreCursor();
                }
                break;
            case modeAlternate1049:
                if (on) {
                    screen_.SaveCursor();
                    screen_.UseAlternate(true);
                } else {
                    screen_.UseAlternate(false);
                    screen_.RestoreCursor();
                }
                break;
            case modeBracketedPaste: screen_.SetBracketedPaste(on); break;
            default: break;
        }
    }
}

void Parser::selectGraphicRendition() {
    using platform::Color;
    if (nparams_ == 0) {
        screen_.SetStyle({});
        return;
    }
    platform::Style st = screen_.Style();
    auto at = [&](int i) { return params_[static_cast<size_t>(i)]; };
    for (int i = 0; i < nparams_; ++i) {
        int p = at(i);
        if (auto sub = subs(i); !sub.empty()) {
            // The colon forms: 38:5:n, 38:2:id:r:g:b (also without the colour-space id), 4:n.
            if (p == 38 || p == 48) {
                Color& target = p == 38 ? st.Fg : st.Bg;
                auto byte = [](int v) { return static_cast<uint8_t>(v % 256); };
                if (sub[0] == 5 && sub.size() >= 2) {
                    target = Color::Palette(sub[1] % 256);
                } else if (sub[0] == 2 && sub.size() >= 5) {
                    target = Color::RGB(byte(sub[2]), byte(sub[3]), byte(sub[4]));
                } else if (sub[0] == 2 && sub.size() == 4) {
                    target = Color::RGB(byte(sub[1]), byte(sub[2]), byte(sub[3]));
                }
            } else if (p == 4) {
                st = sub[0] == 0 ? st.Without(platform::AttrUnderline)
                                 : st.With(platform::AttrUnderline);
            }
            // Any other parameter means what it means alone: its sub-parameters add nothing
            // this terminal shows.
            if (p == 38 || p == 48 || p == 4 || p == 58) {
                continue;
            }
        }
        switch (p) {
            case 0: st = {}; break;
            case 1: st = st.With(platform::AttrBold); break;
            case 2: st = st.With(platform::AttrDim); break;
            case 3: st = st.With(platform::AttrItalic); break;
            case 4: st = st.With(platform::AttrUnderline); break;
            case 5:
            case 6: st = st.With(platform::AttrBlink); break;
            case 7: st = st.With(platform::AttrReverse); break;
            case 9: st = st.With(platform::AttrStrikethrough); break;
            case 22: st = st.Without(platform::AttrBold | platform::AttrDim); break;
            case 23: st = st.Without(platform::AttrItalic); break;
            case 24: st = st.Without(platform::AttrUnderline); break;
            case 25: st = st.Without(platform::AttrBlink); break;
            case 27: st = st.Without(platform::AttrReverse); break;
            case 29: st = st.Without(platform::AttrStrikethrough); break;
            case 39: st.Fg = Color::Default(); break;
            case 49: st.Bg = Color::Default(); break;
            case 38:
            case 48:
            case 58: {
                // 58 is the underline colour, which cells do not keep; its parameters are
                // consumed all the same.
                Color ignored;
                Color& target = p == 38 ? st.Fg : p == 48 ? st.Bg : ignored;
                if (i + 1 >= nparams_) {
                    break;
                }
                int kind = at(i + 1);
                if (kind == 5) {
                    if (i + 2 >= nparams_) {
                        i = nparams_;
                        break;
                    }
                    target = Color::Palette(at(i + 2) % 256);
                    i += 2;
                } else if (kind == 2) {
                    if (i + 4 >= nparams_) {
                        i = nparams_;
                        break;
                    }
                    target = Color::RGB(static_cast<uint8_t>(at(i + 2) % 256),
                                        static_cast<uint8_t>(at(i + 3) % 256),
                                        static_cast<uint8_t>(at(i + 4) % 256));
                    i += 4;
                } else {
                    i += 1;
                }
                break;
            }
            default:
                if (p >= 30 && p <= 37) {
                    st.Fg = Color::Palette(p - 30);
                } else if (p >= 40 && p <= 47) {
                    st.Bg = Color::Palette(p - 40);
                } else if (p >= 90 && p <= 97) {
                    st.Fg = Color::Palette(p - 90 + 8);
                } else if (p >= 100 && p <= 107) {
                    st.Bg = Color::Palette(p - 100 + 8);
                }
                break;
        }
    }
    screen_.SetStyle(st);
}

}  // namespace tavrin::terminal
