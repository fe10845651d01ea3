#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "terminal/screen.hpp"

namespace tavrin::terminal {

// Room for the numeric parameters of one CSI sequence; further ones are never stored.
inline constexpr int maxParams = 32;
// Room for the sub-parameters (after ":") of one CSI sequence, all parameters together.
inline constexpr int maxSubParams = 32;
// Longest OSC (or DCS, SOS, PM, APC) string collected; the rest of a longer one is read to its
// end and dropped with it.
inline constexpr size_t maxOSC = 4096;

// Named control codes.
inline constexpr unsigned char bell = 7, backspace = 8, tab = 9, lineFeed = 10, verticalTab = 11,
                               formFeed = 12, carriageReturn = 13, shiftOut = 14, shiftIn = 15,
                               cancel = 24, substitute = 26, escape = 27, del = 127;

// Named private modes (CSI ? n h / l).
inline constexpr int modeApplicationCursor = 1, modeAutoWrap = 7, modeCursorVisible = 25,
                     modeAlternate47 = 47, modeAlternate1047 = 1047, modeSaveCursor1048 = 1048,
                     modeAlternate1049 = 1049, modeBracketedPaste = 2004;

// Parser turns the bytes a program writes to its terminal into operations on a Screen: the
// xterm subset that line editors, pagers and full-screen programs use with TERM=xterm-256color.
// Sequences it does not understand are ignored whole. It answers the cursor-position, status and
// device-attribute queries through OnReply. All its state survives between calls, so a sequence
// may arrive split across any number of writes. The caller serialises every call.
class Parser {
public:
    // The screen is not owned and must outlive the parser.
    explicit Parser(terminal::Screen& screen);

    // Feeds every byte to the state machine. Malformed input is never an error: the whole length
    // is always consumed.
    size_t Write(std::string_view bytes);

    // The last title an OSC 0 or 2 string set; empty at first.
    const std::string& Title() const { return title_; }
    // Whether a BEL arrived since the last call; clears the flag.
    bool TakeBell();
    terminal::Screen& Screen() { return screen_; }

    // Receives the answers to queries, to be sent to the program as its input. Called during
    // Write, so it must not call back into the parser; unset, answers are dropped.
    std::function<void(std::string_view)> OnReply;

private:
    enum State : uint8_t {
        ground,
        afterEscape,
        inCSI,
        inOSC,
        inOSCEscape,
        ignoring,
        designating,  // after ESC ( or ESC ): the next byte names the set
    };

    void groundByte(unsigned char b);
    void text(unsigned char b);
    void writeRune(char32_t r);
    void reply(std::string_view bytes);
    void beginEscape();
    void escapeByte(unsigned char b);
    // Feeds the bytes of a CSI sequence from p on until the sequence ends or the input does;
    // returns where it stopped.
    const unsigned char* csiRun(const unsigned char* p, const unsigned char* end);
    void csiByte(unsigned char b);
    void startParam();
    void oscByte(unsigned char b);
    void endString();
    void dispatch(unsigned char final);
    void setModes(bool on);
    void selectGraphicRendition();
    // Parameter i when present and not 0, else `def`.
    int arg(int i, int def) const { return i < nparams_ && params_[i] != 0 ? params_[i] : def; }
    // The sub-parameters that follow parameter i after colons.
    std::span<const int> subs(int i) const {
        return std::span<const int>(subs_).subspan(subStart_[i], subCount_[i]);
    }

    terminal::Screen& screen_;  // outlives the parser (see the constructor)
    State state_ = ground;
    std::array<int, maxParams> params_{};
    int nparams_ = 0;
    std::array<int, maxSubParams> subs_{};
    std::array<uint8_t, maxParams> subStart_{};
    std::array<uint8_t, maxParams> subCount_{};
    int nsubs_ = 0;
    bool inSub_ = false;  // the digits being read belong to a sub-parameter
    unsigned char private_ = 0;
    unsigned char intermediate_ = 0;
    std::string osc_;
    bool oscOverflow_ = false;       // the string outgrew maxOSC: read to its end, then dropped
    int designate_ = 0;              // which set ESC ( or ESC ) designates
    std::array<char, 4> partial_{};  // an incomplete UTF-8 sequence
    size_t npartial_ = 0;
    size_t nexpected_ = 0;  // the length of the sequence partial_ starts
    std::string title_;
    bool bell_ = false;
};

}  // namespace tavrin::terminal
