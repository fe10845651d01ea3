/*
 * Tests for InputDecoder, driven by a table of byte strings and the event text each should
 * produce. Each string is decoded whole, split in two at every byte with 40 ms between the pieces,
 * and fed one byte at a time 10 ms apart. describe turns the events into one space-joined string,
 * so a whole decode is checked in one comparison. Further tests drive the Escape deadline, paste
 * tracking across feeds, and a large chunked paste, with explicit time points.
 */
#include "platform/input_decoder.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

namespace tavrin::platform {
namespace {

using std::chrono::milliseconds;
using namespace std::string_literals;

// A fixed point on the steady clock; every test adds offsets to it, so nothing depends on the real
// clock.
const TimePoint t0{std::chrono::seconds(1000)};

// Mouse events print their position, then Buttons and Mods as raw numbers. Any other event
// alternative prints as "?".
std::string describe(const Event& e) {
    if (auto* k = std::get_if<KeyEvent>(&e)) {
        return KeyName(*k);
    }
    if (auto* m = std::get_if<MouseEvent>(&e)) {
        return fmt::format("mouse({},{} b{} m{})", m->X, m->Y, m->Buttons, m->Mods);
    }
    if (auto* p = std::get_if<PasteEvent>(&e)) {
        return p->Start ? "paste-start" : "paste-end";
    }
    return "?";
}

// There is no leading space, and an empty vector gives an empty string, which is what a case
// expecting no events compares against.
std::string describe(const std::vector<Event>& events) {
    std::string s;
    for (const Event& e : events) {
        s += (s.empty() ? "" : " ") + describe(e);
    }
    return s;
}

// Feeds the pieces `gap` apart, then lets the timeout pass.
std::string decode(const std::vector<std::string>& pieces, milliseconds gap = milliseconds(0)) {
    InputDecoder d;
    std::vector<Event> out;
    TimePoint t = t0;
    for (const std::string& p : pieces) {
        d.Feed(p, t, out);
        t += gap;
    }
    // After the loop, t is one gap past the last feed, so adding the timeout always reaches the
    // deadline and resolves whatever is still pending.
    d.Expire(t + DefaultEscTimeout, out);
    EXPECT_FALSE(d.Deadline().has_value());
    return describe(out);
}

// name labels failures through SCOPED_TRACE; want is the describe text of the expected events.
struct Case {
    std::string_view name;
    std::string bytes;
    std::string_view want;
};

// The s suffix on "control letters" keeps its embedded NUL byte. The "invalid utf8" bytes are
// written as two adjacent literals because a hex escape would otherwise swallow the following 'a'.
const std::vector<Case> cases = {
    {"text", "aZ~ ", "a Z ~  "},
    {"utf8", "é€😀", "é € 😀"},
    {"enter tab backspace", "\r\t\x7f\x08", "Enter Tab Backspace Backspace"},
    {"control letters", "\x01\x1a\x0a\x00"s, "Ctrl+A Ctrl+Z Ctrl+J Ctrl+Space"},
    {"control punctuation", "\x1c\x1d\x1e\x1f", "Ctrl+\\ Ctrl+] Ctrl+^ Ctrl+_"},
    {"lone escape", "\x1b", "Esc"},
    {"two escapes", "\x1b\x1b", "Esc Esc"},
    {"alt letter", "\x1bx\x1bX", "Alt+x Alt+X"},
    {"alt control", "\x1b\x01\x1b\x7f\x1b\r", "Alt+Ctrl+A Alt+Backspace Alt+Enter"},
    {"alt utf8", "\x1b\xc3\xa9", "Alt+é"},
    {"alt bracket after timeout", "\x1b[", "Alt+["},
    {"alt O after timeout", "\x1bO", "Alt+O"},
    {"arrows", "\x1b[A\x1b[B\x1b[C\x1b[D", "Up Down Right Left"},
    {"application arrows", "\x1bOA\x1bOB\x1bOC\x1bOD", "Up Down Right Left"},
    {"home end", "\x1b[H\x1b[F\x1bOH\x1bOF\x1b[1~\x1b[4~\x1b[7~\x1b[8~",
     "Home End Home End Home End Home End"},
    {"editing keys", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", "Insert Delete PgUp PgDn"},
    {"modified arrows", "\x1b[1;2A\x1b[1;5D\x1b[1;3C\x1b[1;6B\x1b[1;9A",
     "Shift+Up Ctrl+Left Alt+Right Ctrl+Shift+Down Alt+Up"},
    {"modified application form", "\x1bO5D\x1bO2P", "Ctrl+Left Shift+F1"},
    {"modified home end page", "\x1b[1;2H\x1b[1;5F\x1b[5;5~\x1b[6;2~",
     "Shift+Home Ctrl+End Ctrl+PgUp Shift+PgDn"},
    {"modified insert delete", "\x1b[2;3~\x1b[3;5~\x1b[3;2~",
     "Alt+Insert Ctrl+Delete Shift+Delete"},
    {"f1-f4", "\x1bOP\x1bOQ\x1bOR\x1bOS\x1b[1;2P\x1b[1;5S", "F1 F2 F3 F4 Shift+F1 Ctrl+F4"},
    {"f5-f12", "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~",
     "F5 F6 F7 F8 F9 F10 F11 F12"},
    {"modified function keys", "\x1b[15;2~\x1b[24;5~\x1b[21;3~", "Shift+F5 Ctrl+F12 Alt+F10"},
    {"linux console f-keys", "\x1b[[A\x1b[[E", "F1 F5"},
    {"backtab", "\x1b[Z", "Backtab"},
    {"alt via double escape", "\x1b\x1b[A\x1b\x1bOP", "Alt+Up Alt+F1"},
    {"keypad", "\x1bOM\x1bOp\x1bOk", "Enter 0 +"},
    {"sequence then text", "\x1b[Ax", "Up x"},
    {"mouse press release", "\x1b[<0;5;3M\x1b[<0;5;3m", "mouse(4,2 b1 m0) mouse(4,2 b0 m0)"},
    {"mouse buttons", "\x1b[<1;1;1M\x1b[<2;10;20M", "mouse(0,0 b2 m0) mouse(9,19 b4 m0)"},
    {"mouse drag and motion", "\x1b[<32;6;3M\x1b[<35;7;4M", "mouse(5,2 b1 m0) mouse(6,3 b0 m0)"},
    {"mouse wheel", "\x1b[<64;1;1M\x1b[<65;1;1M", "mouse(0,0 b8 m0) mouse(0,0 b16 m0)"},
    {"mouse modifiers", "\x1b[<20;300;200M\x1b[<12;1;1M", "mouse(299,199 b1 m3) mouse(0,0 b1 m5)"},
    {"x10 mouse", "\x1b[M !!\x1b[M#\"#", "mouse(0,0 b1 m0) mouse(1,2 b0 m0)"},
    {"paste", "\x1b[200~hi\r\x1b[201~x", "paste-start h i Enter paste-end x"},
    {"paste keeps sequences as text", "\x1b[200~\x1b[A\x1b\x1b[201~",
     "paste-start Esc [ A Esc paste-end"},
    {"unknown sequences dropped", "\x1b[?1;2c\x1b[99~\x1b[I\x1b[1;2;3;4;5A\x1b[12:3A\x1b[>1u\x1bOz",
     ""},
    {"intermediate bytes dropped", "\x1b[1 q", ""},
    {"broken sequence drops its start", "\x1b[12\rx", "Enter x"},
    {"overlong sequence dropped whole", "a\x1b[" + std::string(100, '1') + "Ab", "a b"},
    {"invalid utf8",
     "\xff"
     "a\xc3",
     "\xef\xbf\xbd a \xef\xbf\xbd"},
};

TEST(InputDecoder, DecodesEachSequenceWholeAndSplitAtEveryByte) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decode({c.bytes}), c.want);
        // cut runs from 1 to size-1, so both pieces are non-empty.
        for (size_t cut = 1; cut < c.bytes.size(); ++cut) {
            SCOPED_TRACE(fmt::format("split at {}", cut));
            // Pieces arriving within the timeout of each other still make one key.
            EXPECT_EQ(decode({c.bytes.substr(0, cut), c.bytes.substr(cut)}, milliseconds(40)),
                      c.want);
        }
        std::vector<std::string> bytes;
        for (char ch : c.bytes) {
            bytes.emplace_back(1, ch);
        }
        // The deadline counts from the last feed that left bytes pending, so 10 ms gaps never let
        // a partial sequence expire.
        EXPECT_EQ(decode(bytes, milliseconds(10)), c.want);
    }
}

TEST(InputDecoder, LoneEscapeWaitsForTheTimeout) {
    InputDecoder d;
    std::vector<Event> out;
    d.Feed("\x1b", t0, out);
    EXPECT_TRUE(out.empty());
    ASSERT_TRUE(d.Deadline().has_value());
    EXPECT_EQ(*d.Deadline(), t0 + DefaultEscTimeout);
    // Expire returns early only while now is before the deadline, so 49 ms does nothing and
    // exactly 50 ms fires.
    d.Expire(t0 + milliseconds(49), out);
    EXPECT_TRUE(out.empty());
    d.Expire(t0 + milliseconds(50), out);
    EXPECT_EQ(describe(out), "Esc");
    EXPECT_FALSE(d.Deadline().has_value());
}

// Trace: the second feed at 40 ms comes before the 50 ms deadline and joins the ESC. Pending
// becomes "\x1b[1;" with its deadline moved to 90 ms, so Expire at 80 ms does nothing. "5D" at 85
// ms completes the sequence; parameter 5 is modifier bits 4, which is Ctrl.
TEST(InputDecoder, TimeoutCountsFromTheLastByteOfAnUnfinishedSequence) {
    InputDecoder d;
    std::vector<Event> out;
    d.Feed("\x1b", t0, out);
    d.Feed("[1;", t0 + milliseconds(40), out);
    d.Expire(t0 + milliseconds(80), out);
    d.Feed("5D", t0 + milliseconds(85), out);
    EXPECT_EQ(describe(out), "Ctrl+Left");
}

// Feed first calls Expire: the 50 ms deadline has passed, so the ESC becomes Esc on its own. "[A"
// then arrives as two plain characters.
TEST(InputDecoder, BytesAfterTheTimeoutAreNewKeys) {
    InputDecoder d;
    std::vector<Event> out;
    d.Feed("\x1b", t0, out);
    // The reader did not get round to expiring it; the late bytes must still not join it.
    d.Feed("[A", t0 + milliseconds(60), out);
    EXPECT_EQ(describe(out), "Esc [ A");
}

// The two bytes start a three-byte character and expire as one RuneError. The sequence fed at 100
// ms expires at its 150 ms deadline; being longer than ESC plus one byte, it is dropped without an
// event.
TEST(InputDecoder, UnfinishedCharacterAndSequenceAfterTimeout) {
    InputDecoder d;
    std::vector<Event> out;
    d.Feed("\xe2\x82", t0, out);
    d.Expire(t0 + DefaultEscTimeout, out);
    d.Feed("\x1b[1;5", t0 + milliseconds(100), out);
    d.Expire(t0 + milliseconds(200), out);
    d.Feed("x", t0 + milliseconds(300), out);
    EXPECT_EQ(describe(out), "\xef\xbf\xbd x");
}

// "\x1b[20" is a prefix of the paste end marker, so the decoder holds it and stays in paste mode
// until "1~" completes the marker.
TEST(InputDecoder, TracksPasteAcrossFeeds) {
    InputDecoder d;
    std::vector<Event> out;
    d.Feed("\x1b[200~a", t0, out);
    EXPECT_TRUE(d.InPaste());
    d.Feed("\x1b[20", t0, out);
    EXPECT_TRUE(d.InPaste());
    d.Feed("1~", t0, out);
    EXPECT_FALSE(d.InPaste());
    EXPECT_EQ(describe(out), "paste-start a paste-end");
}

TEST(InputDecoder, LargePasteDecodesEveryCharacter) {
    std::string text;
    for (int i = 0; i < 10000; ++i) {
        text += "line é\n";
    }
    InputDecoder d;
    std::vector<Event> out;
    std::string bytes = "\x1b[200~" + text + "\x1b[201~";
    // Each line is 8 bytes and 4093 leaves 5 over a multiple of 8, so across the chunks a boundary
    // falls at every offset within a line, including between the two bytes of é.
    for (size_t i = 0; i < bytes.size(); i += 4093) {
        d.Feed(std::string_view(bytes).substr(i, 4093), t0, out);
    }
    // The count is seven events per line (four letters, a space, é and the newline) plus the two
    // paste markers.
    ASSERT_EQ(out.size(), 2 + 7 * 10000u);
    EXPECT_EQ(out.front(), Event(PasteEvent{true}));
    EXPECT_EQ(out.back(), Event(PasteEvent{false}));
    EXPECT_EQ(out[6], Event(KeyEvent{Key::Rune, U'é', ModNone}));
    // Newline is the control byte for Ctrl-J, which controlKey reports as CtrlJ rather than Enter.
    EXPECT_EQ(out[7], Event(KeyEvent{Key::CtrlJ, 0, ModNone}));
}

}  // namespace
}  // namespace tavrin::platform
