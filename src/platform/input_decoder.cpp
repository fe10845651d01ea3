#include "platform/input_decoder.hpp"

#include <algorithm>
#include <array>
#include <optional>

#include "base/utf8.hpp"

namespace tavrin::platform {

namespace {

// A sequence that has not ended after this many bytes is garbage; dropping it keeps a flood of
// parameter bytes from being buffered (and rescanned) without end.
constexpr size_t maxSequence = 64;

constexpr std::string_view pasteEndMarker = "\x1b[201~";

constexpr unsigned char esc = 0x1b;

KeyEvent named(Key k, uint8_t mods = ModNone) { return KeyEvent{k, 0, mods}; }
KeyEvent rune(char32_t r, uint8_t mods = ModNone) { return KeyEvent{Key::Rune, r, mods}; }

bool isPrintableAscii(unsigned char b) { return b >= 0x20 && b < 0x7f; }

// The key of a C0 control byte or DEL. Terminals send the same byte for Ctrl-H and Backspace,
// Ctrl-I and Tab, Ctrl-M and Enter, so those arrive as the named keys.
KeyEvent controlKey(unsigned char b) {
    switch (b) {
        case 0x00: return named(Key::CtrlSpace);
        case 0x08:
        case 0x7f: return named(Key::Backspace);
        case 0x09: return named(Key::Tab);
        case 0x0d: return named(Key::Enter);
        case 0x1b: return named(Key::Esc);
        case 0x1c: return rune('\\', ModCtrl);
        case 0x1d: return rune(']', ModCtrl);
        case 0x1e: return rune('^', ModCtrl);
        case 0x1f: return rune('_', ModCtrl);
        default: return named(CtrlKey(static_cast<char>('a' + b - 1)));
    }
}

// xterm's modifier parameter: 1 + (Shift 1 | Alt 2 | Ctrl 4 | Meta 8); Meta counts as Alt.
uint8_t modsFromParam(int p) {
    if (p < 2) {
        return ModNone;
    }
    int m = p - 1;
    uint8_t mods = ModNone;
    if (m & 1) {
        mods |= ModShift;
    }
    if (m & (2 | 8)) {
        mods |= ModAlt;
    }
    if (m & 4) {
        mods |= ModCtrl;
    }
    return mods;
}

// Numeric parameters of a sequence: `-1` for an empty field. Returns false for anything that is
// not digits and semicolons, or for more fields than a key or mouse report ever has.
struct Params {
    std::array<int, 4> v{-1, -1, -1, -1};
    size_t n = 0;
    int at(size_t i, int def) const { return i < n && v[i] >= 0 ? v[i] : def; }
};

bool parseParams(std::string_view s, Params& p) {
    if (s.empty()) {
        return true;
    }
    p.n = 1;
    for (char c : s) {
        if (c == ';') {
            if (p.n == p.v.size()) {
                return false;
            }
            ++p.n;
        } else if (c >= '0' && c <= '9') {
            int& x = p.v[p.n - 1];
            x = std::min((x < 0 ? 0 : x) * 10 + (c - '0'), 1'000'000);
        } else {
            return false;
        }
    }
    return true;
}

// Keys of "CSI <n> ~".
std::optional<Key> tildeKey(int n) {
    switch (n) {
        case 1:
        case 7: return Key::Home;
        case 2: return Key::Insert;
        case 3: return Key::Delete;
        case 4:
        case 8: return Key::End;
        case 5: return Key::PgUp;
        case 6: return Key::PgDn;
        case 11: return Key::F1;
        case 12: return Key::F2;
        case 13: return Key::F3;
        case 14: return Key::F4;
        case 15: return Key::F5;
        case 17: return Key::F6;
        case 18: return Key::F7;
        case 19: return Key::F8;
        case 20: return Key::F9;
        case 21: return Key::F10;
        case 23: return Key::F11;
        case 24: return Key::F12;
        default: return std::nullopt;
    }
}

// Keys that end a CSI or SS3 sequence with a letter: cursor keys and F1-F4.
std::optional<Key> letterKey(char f) {
    switch (f) {
        case 'A': return Key::Up;
        case 'B': return Key::Down;
        case 'C': return Key::Right;
        case 'D': return Key::Left;
        case 'H': return Key::Home;
        case 'F': return Key::End;
        case 'P': return Key::F1;
        case 'Q': return Key::F2;
        case 'R': return Key::F3;
        case 'S': return Key::F4;
        default: return std::nullopt;
    }
}

void sgrMouse(std::string_view params, char final, std::vector<Event>& out) {
    Params p;
    if (!parseParams(params, p) || p.n != 3) {
        return;
    }
    int b = p.at(0, 0);
    MouseEvent m;
    m.X = std::max(p.at(1, 1) - 1, 0);
    m.Y = std::max(p.at(2, 1) - 1, 0);
    if (b & 4) {
        m.Mods |= ModShift;
    }
    if (b & 8) {
        m.Mods |= ModAlt;
    }
    if (b & 16) {
        m.Mods |= ModCtrl;
    }
    if (b & 128) {
        return;  // buttons 8-11: nothing here uses them
    }
    if (b & 64) {
        static constexpr std::array<uint8_t, 4> wheels{WheelUp, WheelDown, WheelLeft, WheelRight};
        if (final == 'm') {
            return;  // wheels have no release
        }
        m.Buttons = wheels[b & 3];
    } else if (final == 'm') {
        m.Buttons = ButtonNone;
    } else {
        static constexpr std::array<uint8_t, 4> buttons{Button1, Button2, Button3, ButtonNone};
        m.Buttons = buttons[b & 3];
    }
    out.push_back(m);
}

// The legacy mouse report "CSI M b x y", each value a byte offset by 32, for terminals that do
// not know the SGR encoding.
void x10Mouse(std::string_view s, std::vector<Event>& out) {
    int b = static_cast<unsigned char>(s[0]) - 32;
    MouseEvent m;
    m.X = std::max(static_cast<unsigned char>(s[1]) - 33, 0);
    m.Y = std::max(static_cast<unsigned char>(s[2]) - 33, 0);
    if (b < 0 || (b & 128)) {
        return;
    }
    if (b & 4) {
        m.Mods |= ModShift;
    }
    if (b & 8) {
        m.Mods |= ModAlt;
    }
    if (b & 16) {
        m.Mods |= ModCtrl;
    }
    if (b & 64) {
        static constexpr std::array<uint8_t, 4> wheels{WheelUp, WheelDown, WheelLeft, WheelRight};
        m.Buttons = wheels[b & 3];
    } else {
        static constexpr std::array<uint8_t, 4> buttons{Button1, Button2, Button3, ButtonNone};
        m.Buttons = buttons[b & 3];
    }
    out.push_back(m);
}

// Interprets a complete CSI sequence; unknown ones give nothing.
void interpretCSI(std::string_view params, std::string_view inter, char final, uint8_t extraMods,
                  DecoderState& st, std::vector<Event>& out) {
    if (!inter.empty()) {
        return;
    }
    if (!params.empty() && params[0] == '<') {
        if (final == 'M' || final == 'm') {
            sgrMouse(params.substr(1), final, out);
        }
        return;
    }
    Params p;
    if (!parseParams(params, p)) {
        return;  // private modes, sub-parameters and reports nothing here asked for
    }
    if (final == '~') {
        int code = p.at(0, 0);
        if (code == 200 || code == 201) {
            st.inPaste = code == 200;
            out.push_back(PasteEvent{code == 200});
            return;
        }
        if (p.n > 2) {
            return;
        }
        if (auto k = tildeKey(code)) {
            out.push_back(named(*k, modsFromParam(p.at(1, 1)) | extraMods));
        }
        return;
    }
    // Letter keys carry their modifiers as "1;<mods>"; a lone parameter is no key.
    if (p.n > 2 || (p.n >= 1 && p.at(0, 1) != 1)) {
        return;
    }
    uint8_t mods = modsFromParam(p.at(1, 1)) | extraMods;
    if (final == 'Z') {
        out.push_back(named(Key::Backtab, mods & static_cast<uint8_t>(~ModShift)));
    } else if (auto k = letterKey(final)) {
        out.push_back(named(*k, mods));
    }
}

// Keypad keys in application keypad mode ("SS3 j" .. "SS3 y", "SS3 X", "SS3 M").
std::optional<KeyEvent> keypadKey(char f) {
    if (f == 'M') {
        return named(Key::Enter);
    }
    if (f == 'X') {
        return rune('=');
    }
    static constexpr std::string_view keypad = "*+,-./0123456789";
    if (f >= 'j' && f <= 'y') {
        return rune(static_cast<char32_t>(keypad[static_cast<size_t>(f - 'j')]));
    }
    return std::nullopt;
}

// The outcome of decoding at one position: bytes used, 0 when the input there is incomplete.
using Used = size_t;

// One key that is not an escape sequence: a control byte, ASCII, or a UTF-8 character.
Used decodeText(std::string_view s, bool final, uint8_t mods, std::vector<Event>& out) {
    auto b = static_cast<unsigned char>(s[0]);
    if (b < 0x20 || b == 0x7f) {
        KeyEvent k = controlKey(b);
        k.Mods |= mods;
        out.push_back(k);
        return 1;
    }
    if (b < 0x80) {
        out.push_back(rune(b, mods));
        return 1;
    }
    size_t need = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
    if (s.size() < need && b >= 0xC2 && b <= 0xF4 &&
        std::all_of(s.begin() + 1, s.end(),
                    [](char c) { return !utf8::IsRuneStart(static_cast<unsigned char>(c)); })) {
        if (!final) {
            return 0;  // the rest of the character is still on its way
        }
        out.push_back(rune(utf8::RuneError, mods));  // it never came: one broken character
        return s.size();
    }
    auto [r, n] = utf8::DecodeRune(s);
    out.push_back(rune(r, mods));
    return n;
}

// "ESC [ ...": `s` starts with ESC. A timed-out "ESC [" alone was Alt-[.
// What to do with a CSI or SS3 sequence whose parameters end at `i`, when there is no final
// byte there to interpret: too long (skip it), not complete yet (wait for more), or cut off by
// the timeout or a stray byte. A lone introducer that timed out or was broken off was Alt with
// the introducer's letter. Nothing when s[i] is a proper final byte.
std::optional<Used> unfinished(std::string_view s, size_t i, bool final, char introducer,
                               uint8_t extraMods, DecoderState& st, std::vector<Event>& out) {
    if (i == maxSequence) {
        st.skipping = true;
        return i;
    }
    if (i == s.size()) {
        if (!final) {
            return 0;
        }
        if (s.size() == 2) {
            out.push_back(rune(static_cast<char32_t>(introducer), ModAlt | extraMods));
            return 2;
        }
        return s.size();
    }
    auto f = static_cast<unsigned char>(s[i]);
    if (f < 0x40 || f > 0x7e) {
        if (i == 2) {
            out.push_back(rune(static_cast<char32_t>(introducer), ModAlt | extraMods));
            return 2;
        }
        return i;  // broken off by a stray byte: drop what came before it
    }
    return std::nullopt;
}

Used decodeCSI(std::string_view s, bool final, uint8_t extraMods, DecoderState& st,
               std::vector<Event>& out) {
    size_t limit = std::min(s.size(), maxSequence);
    size_t i = 2;
    while (i < limit && s[i] >= 0x30 && s[i] <= 0x3f) {
        ++i;
    }
    size_t paramEnd = i;
    while (i < limit && s[i] >= 0x20 && s[i] <= 0x2f) {
        ++i;
    }
    if (auto done = unfinished(s, i, final, '[', extraMods, st, out)) {
        return *done;
    }
    auto f = static_cast<unsigned char>(s[i]);
    std::string_view params = s.substr(2, paramEnd - 2);
    std::string_view inter = s.substr(paramEnd, i - paramEnd);
    size_t used = i + 1;
    if (params.empty() && inter.empty() && f == 'M') {
        if (s.size() < used + 3) {
            return final ? s.size() : 0;
        }
        x10Mouse(s.substr(used, 3), out);
        return used + 3;
    }
    if (params.empty() && inter.empty() && f == '[') {
        // The Linux console's F1-F5: "ESC [ [ A" .. "ESC [ [ E".
        if (s.size() < used + 1) {
            return final ? s.size() : 0;
        }
        char c = s[used];
        if (c >= 'A' && c <= 'E') {
            auto key = static_cast<Key>(static_cast<int>(Key::F1) + (c - 'A'));
            out.push_back(named(key, extraMods));
            return used + 1;
        }
        return used;
    }
    interpretCSI(params, inter, static_cast<char>(f), extraMods, st, out);
    return used;
}

// "ESC O ...": cursor and F1-F4 keys in application mode. A timed-out "ESC O" was Alt-O.
Used decodeSS3(std::string_view s, bool final, uint8_t extraMods, DecoderState& st,
               std::vector<Event>& out) {
    size_t limit = std::min(s.size(), maxSequence);
    size_t i = 2;
    while (i < limit && ((s[i] >= '0' && s[i] <= '9') || s[i] == ';')) {
        ++i;
    }
    if (auto done = unfinished(s, i, final, 'O', extraMods, st, out)) {
        return *done;
    }
    auto f = static_cast<unsigned char>(s[i]);
    // Some terminals put the modifier digit straight after the O ("ESC O 5 P").
    Params p;
    uint8_t mods = extraMods;
    if (parseParams(s.substr(2, i - 2), p) && p.n > 0) {
        mods |= modsFromParam(p.at(p.n - 1, 1));
    }
    if (auto k = letterKey(static_cast<char>(f))) {
        out.push_back(named(*k, mods));
    } else if (auto kp = keypadKey(static_cast<char>(f))) {
        kp->Mods |= mods;
        out.push_back(*kp);
    }
    return i + 1;
}

// At an ESC outside a paste: a lone Escape, Alt with a key, or an escape sequence.
Used decodeEscape(std::string_view s, bool final, DecoderState& st, std::vector<Event>& out) {
    if (s.size() == 1) {
        if (!final) {
            return 0;
        }
        out.push_back(named(Key::Esc));
        return 1;
    }
    auto b = static_cast<unsigned char>(s[1]);
    if (b == '[') {
        return decodeCSI(s, final, ModNone, st, out);
    }
    if (b == 'O') {
        return decodeSS3(s, final, ModNone, st, out);
    }
    if (b == esc) {
        // Some terminals send Alt with a cursor or function key as ESC before the key's sequence.
        if (s.size() == 2 || (final && s.size() == 3)) {
            if (!final) {
                return 0;
            }
            out.push_back(named(Key::Esc));
            return 1;
        }
        if (s[2] == '[' || s[2] == 'O') {
            Used n = s[2] == '[' ? decodeCSI(s.substr(1), final, ModAlt, st, out)
                                 : decodeSS3(s.substr(1), final, ModAlt, st, out);
            if (n == 0) {
                return 0;
            }
            return n + 1;
        }
        out.push_back(named(Key::Esc));
        return 1;
    }
    Used n = decodeText(s.substr(1), final, ModAlt, out);
    return n == 0 ? 0 : n + 1;
}

// At an ESC inside a paste: only the end marker means anything; every other ESC is pasted as the
// Escape key, so pasted text can never smuggle in a key sequence.
Used decodePasteEscape(std::string_view s, bool final, DecoderState& st, std::vector<Event>& out) {
    if (s.starts_with(pasteEndMarker)) {
        st.inPaste = false;
        out.push_back(PasteEvent{false});
        return pasteEndMarker.size();
    }
    if (!final && pasteEndMarker.starts_with(s)) {
        return 0;
    }
    out.push_back(named(Key::Esc));
    return 1;
}

}  // namespace

size_t InputDecoder::decode(std::string_view s, bool final, std::vector<Event>& out) {
    size_t i = 0;
    while (i < s.size()) {
        auto b = static_cast<unsigned char>(s[i]);
        if (state_.skipping) {
            // The tail of an overlong sequence: its parameters up to its final byte go too.
            if (b >= 0x20 && b <= 0x3f) {
                ++i;
                continue;
            }
            state_.skipping = false;
            if (b >= 0x40 && b <= 0x7e) {
                ++i;
                continue;
            }
        }
        if (isPrintableAscii(b)) {
            // Typed and pasted text is mostly plain ASCII: take the whole run at once.
            size_t end = i + 1;
            while (end < s.size() && isPrintableAscii(static_cast<unsigned char>(s[end]))) {
                ++end;
            }
            for (; i < end; ++i) {
                out.push_back(rune(static_cast<unsigned char>(s[i])));
            }
            continue;
        }
        Used n;
        if (b == esc) {
            n = state_.inPaste ? decodePasteEscape(s.substr(i), final, state_, out)
                               : decodeEscape(s.substr(i), final, state_, out);
        } else {
            n = decodeText(s.substr(i), final, ModNone, out);
        }
        if (n == 0) {
            break;
        }
        i += n;
    }
    return i;
}

void InputDecoder::Feed(std::string_view bytes, TimePoint now, std::vector<Event>& out) {
    // Bytes that waited past their deadline are resolved before anything newer joins them.
    Expire(now, out);
    if (pending_.empty()) {
        size_t n = decode(bytes, false, out);
        if (n < bytes.size()) {
            pending_.assign(bytes.substr(n));
            lastArrival_ = now;
        }
        return;
    }
    pending_.append(bytes);
    size_t n = decode(pending_, false, out);
    pending_.erase(0, n);
    if (!pending_.empty()) {
        lastArrival_ = now;
    }
}

std::optional<TimePoint> InputDecoder::Deadline() const {
    if (pending_.empty()) {
        return std::nullopt;
    }
    return lastArrival_ + std::chrono::duration_cast<TimePoint::duration>(escTimeout_);
}

void InputDecoder::Expire(TimePoint now, std::vector<Event>& out) {
    if (pending_.empty() || now < *Deadline()) {
        return;
    }
    size_t n = decode(pending_, true, out);
    pending_.erase(0, n);
}

}  // namespace tavrin::platform
