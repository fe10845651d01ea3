#include "terminal/parser.hpp"

#include <climits>
#include <cstdint>
#include <cstring>
#include <utility>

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
                const auto* q = printableRun(p, end);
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
            case inCSI: csiByte(*p++); break;
            case inOSC:
            case inOSCEscape: oscByte(*p++); break;
            case ignoring:
                ++p;
                state_ = ground;
                break;
        }
    }
    return bytes.size();
}

void Parser::groundByte(unsigned char b) {
    switch (b) {
        case bell: bell_ = true; break;
        case backspace: screen_.Backspace(); break;
        case tab: screen_.Tab(); break;
        case lineFeed:
        case verticalTab:
        case formFeed: screen_.LineFeed(); break;
        case carriageReturn: screen_.CarriageReturn(); break;
        case escape: beginEscape(); break;
        case del: break;
        default: text(b); break;
    }
}

void Parser::text(unsigned char b) {
    if (b < 0x80) {
        // Written at once even in the middle of a multi-byte character, which stays pending.
        screen_.WriteRune(b);
        return;
    }
    partial_[npartial_++] = static_cast<char>(b);
    auto d = utf8::DecodeRune(std::string_view(partial_.data(), npartial_));
    bool valid = !(d.rune == utf8::RuneError && d.size == 1);
    if (valid) {
        screen_.WriteRune(d.rune);
        npartial_ = 0;
    } else if (npartial_ == partial_.size()) {
        screen_.WriteRune(utf8::RuneError);
        npartial_ = 0;
    }
}

void Parser::beginEscape() {
    state_ = afterEscape;
    nparams_ = 0;
    private_ = 0;
    intermediate_ = 0;
    npartial_ = 0;
}

void Parser::escapeByte(unsigned char b) {
    switch (b) {
        case ' ':
        case '#':
        case '%':
        case '(':
        case ')':
        case '*':
        case '+': state_ = ignoring; return;
        case 'P':
        case 'X':
        case ']':
        case '^':
        case '_':
            state_ = inOSC;
            osc_.clear();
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

void Parser::csiByte(unsigned char b) {
    if (b >= 0x20 && b <= 0x2F) {
        intermediate_ = b;
    } else if (b >= '0' && b <= '9') {
        if (nparams_ == 0) {
            params_[0] = 0;
            nparams_ = 1;
        }
        // Saturates: an absurdly long number still reaches the screen as some integer, which
        // the screen clamps.
        int& p = params_[static_cast<size_t>(nparams_ - 1)];
        int d = b - '0';
        p = p > (INT_MAX - d) / 10 ? INT_MAX : p * 10 + d;
    } else if (b == ';') {
        if (nparams_ == 0) {
            params_[0] = 0;
            nparams_ = 1;
        }
        if (nparams_ < maxParams) {
            params_[static_cast<size_t>(nparams_++)] = 0;
        }
    } else if (b >= '<' && b <= '?') {
        private_ = b;
    } else if (b >= 0x40 && b <= 0x7E) {
        state_ = ground;
        dispatch(b);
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
    } else if (osc_.size() < maxOSC) {
        osc_.push_back(static_cast<char>(b));
    } else {
        // Too long to be a title: abandon it, and let the rest show as ordinary output.
        osc_.clear();
        state_ = ground;
    }
}

void Parser::endString() {
    state_ = ground;
    std::string_view s = osc_;
    if (s.starts_with("0;") || s.starts_with("2;")) {
        title_.assign(s.substr(2));
    }
    osc_.clear();
}

void Parser::dispatch(unsigned char final) {
    if (private_ == '?') {
        if (final == 'h' || final == 'l') {
            setModes(final == 'h');
        }
        return;
    }
    terminal::Screen& s = screen_;
    int n = arg(0, 1);
    switch (final) {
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
            case 48: {
                Color& target = p == 38 ? st.Fg : st.Bg;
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
