/*
 * Drives an editor View through its key, mouse, snippet, completion and command entry points on a
 * Fixture that bundles a buffer, a screen, a clipboard and a clock. It then checks the buffer's
 * cursor, selection, text and revision, the view's scroll position, and how many callbacks fired.
 * Table-driven tests build a fresh Fixture per case, so no state carries from one case to the
 * next. Calls is built after the setup moves, so its counts cover only the input under test. Mouse
 * tests advance f.now to join presses into double clicks or keep them apart.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "editor/test_support.hpp"
#include "testkit/events.hpp"

namespace tavrin::editor {
namespace {

using buffer::Position;
using buffer::Range;
using platform::Key;
using platform::KeyEvent;
using platform::ModAlt;
using platform::ModCtrl;
using platform::ModNone;
using platform::ModShift;
using testhelp::Fixture;
using Strings = std::vector<std::string>;

using testkit::key;
using testkit::rune;

// Counts the view's callbacks.
struct Calls {
    int change = 0;
    int cursor = 0;
    int completion = 0;

    // The lambdas capture this, so each counter lives in this object, which must stay alive while
    // the view can call back. Building it replaces whatever handlers the view had.
    explicit Calls(View& v) {
        v.OnChange = [this] { ++change; };
        v.OnCursorMove = [this] { ++cursor; };
        v.OnCompletionRequest = [this] { ++completion; };
    }
};

TEST(Keys, MovementMovesOrExtendsTheSelection) {
    struct Case {
        const char* name;
        const char* text;
        Position from;
        std::vector<KeyEvent> keys;
        Position cursor;
        std::optional<Range> selection;
    };
    const KeyEvent shiftRight = key(Key::Right, ModShift);
    // Plain Left after a selection moves one left from the cursor (5 to 4), not to the selection's
    // start. Two Ctrl-Right and one Ctrl-Left from column 5 in "foo bar baz" end at 8, the start
    // of "baz".
    const Case cases[] = {
        {"Shift-Right three times selects from the start column",
         "abcdefgh",
         {0, 2},
         {shiftRight, shiftRight, shiftRight},
         {0, 5},
         Range{{0, 2}, {0, 5}}},
        {"Left without Shift then drops the selection and moves one left",
         "abcdefgh",
         {0, 2},
         {shiftRight, shiftRight, shiftRight, key(Key::Left)},
         {0, 4},
         std::nullopt},
        {"Ctrl-Shift-End selects to the end of the buffer",
         "ab\ncd\nef",
         {1, 1},
         {key(Key::End, ModCtrl | ModShift)},
         {2, 2},
         Range{{1, 1}, {2, 2}}},
        {"Shift-Up keeps the anchor where the selection began",
         "ab\ncd\nef",
         {2, 1},
         {key(Key::Left, ModShift), key(Key::Up, ModShift)},
         {1, 0},
         Range{{1, 0}, {2, 1}}},
        {"Ctrl-Left and Ctrl-Right move by words",
         "foo bar baz",
         {0, 5},
         {key(Key::Right, ModCtrl), key(Key::Right, ModCtrl), key(Key::Left, ModCtrl)},
         {0, 8},
         std::nullopt},
        {"Home and End stay on the line, Ctrl-Home goes to the start",
         "ab\ncd",
         {1, 1},
         {key(Key::End), key(Key::Home), key(Key::Down), key(Key::Home, ModCtrl)},
         {0, 0},
         std::nullopt},
        {"Alt changes nothing about a move",
         "ab\ncd",
         {0, 1},
         {key(Key::Down, ModAlt)},
         {1, 1},
         std::nullopt},
    };
    // Each key must be consumed and fire OnCursorMove once, and none may fire OnChange. In the
    // first case three Shift-Right steps from (0,2) end at (0,5) with the anchor left at (0,2). In
    // the fourth, Shift-Left from (2,1) reaches (2,0) and Shift-Up reaches (1,0), and the range is
    // reported start first as (1,0) to (2,1).
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(c.text);
        f.buf.SetCursor(c.from);
        Calls calls(*f.view);
        for (const KeyEvent& k : c.keys) {
            EXPECT_TRUE(f.view->HandleKey(k));
        }
        EXPECT_EQ(f.buf.Cursor(), c.cursor);
        EXPECT_EQ(f.buf.Selection(), c.selection);
        EXPECT_EQ(calls.cursor, static_cast<int>(c.keys.size()));
        EXPECT_EQ(calls.change, 0);
    }
}

TEST(Keys, PageMovesCursorAndViewTogether) {
    std::string text = "0";
    for (int i = 1; i < 30; ++i) {
        text += "\n" + std::to_string(i);
    }
    Fixture f(text, 10, 6);  // five text rows
    f.buf.SetCursor({2, 1});
    f.Draw();
    f.Key(Key::PgDn);
    f.Draw();
    EXPECT_EQ(f.buf.Cursor(), (Position{7, 1}));
    EXPECT_EQ(f.view->TopLine(), 5);
    EXPECT_EQ(f.screen.CursorY(), 2);

    // Shift-PgUp goes back five lines to (2,1) with the anchor left at (7,1), and the top line
    // returns to 0.
    f.Key(Key::PgUp, ModShift);
    EXPECT_EQ(f.buf.Selection(), (Range{{2, 1}, {7, 1}}));
    EXPECT_EQ(f.view->TopLine(), 0);

    f.Key(Key::PgUp);
    EXPECT_EQ(f.buf.Cursor(), (Position{0, 0}));  // above the first line clamps to the start
    f.buf.SetCursor({27, 0});
    f.Key(Key::PgDn);
    EXPECT_EQ(f.buf.Cursor(), (Position{29, 2}));  // below the last line: the end of the text
}

TEST(Keys, ClipboardEditingAndCommandKeys) {
    struct Case {
        const char* name;
        KeyEvent key;
        Strings lines;
        std::string clipboard;
        Position cursor;
        bool changed = true;  // whether OnChange ran
    };
    // Each case starts from "ab" / "cd" / "ef" with "b\nc" selected (cursor after the c) and
    // "XY" in the clipboard.
    const Case cases[] = {
        {"Ctrl-C copies", key(Key::CtrlC), {"ab", "cd", "ef"}, "b\nc", {1, 1}, false},
        {"Ctrl-Insert copies",
         key(Key::Insert, ModCtrl),
         {"ab", "cd", "ef"},
         "b\nc",
         {1, 1},
         false},
        {"Ctrl-C as a rune with Ctrl copies",
         rune('c', ModCtrl),
         {"ab", "cd", "ef"},
         "b\nc",
         {1, 1},
         false},
        {"Ctrl-X cuts", key(Key::CtrlX), {"ad", "ef"}, "b\nc", {0, 1}},
        {"Shift-Delete cuts", key(Key::Delete, ModShift), {"ad", "ef"}, "b\nc", {0, 1}},
        {"Ctrl-V pastes over the selection", key(Key::CtrlV), {"aXYd", "ef"}, "XY", {0, 3}},
        {"Shift-Insert pastes", key(Key::Insert, ModShift), {"aXYd", "ef"}, "XY", {0, 3}},
        {"Backspace deletes the selection", key(Key::Backspace), {"ad", "ef"}, "XY", {0, 1}},
        {"Ctrl-H is Backspace", key(Key::CtrlH), {"ad", "ef"}, "XY", {0, 1}},
        {"Delete deletes the selection", key(Key::Delete), {"ad", "ef"}, "XY", {0, 1}},
        {"Enter replaces the selection by a line break",
         key(Key::Enter),
         {"a", "d", "ef"},
         "XY",
         {1, 0}},
        {"Ctrl-N opens a line above", key(Key::CtrlN), {"ab", "", "cd", "ef"}, "XY", {2, 1}},
        {"Ctrl-Y deletes the line", key(Key::CtrlY), {"ab", "ef"}, "XY", {1, 1}},
        {"typing replaces the selection", rune(U'é'), {"aéd", "ef"}, "XY", {0, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f("ab\ncd\nef");
        f.clipboard.SetText("XY");
        f.buf.SetCursor({0, 1});
        // The anchor is after the "a" and the cursor after the "c", so the selection is "b\nc".
        // Cutting it joins "a" and "d" into "ad" with the cursor at (0,1); pasting "XY" there
        // gives "aXYd" with the cursor at 1 + 2 = 3.
        f.buf.SetCursorKeepingSelection({1, 1});
        Calls calls(*f.view);
        EXPECT_TRUE(f.view->HandleKey(c.key));
        EXPECT_EQ(f.Lines(), c.lines);
        // Copying changes no text, so the copy cases expect no OnChange; each other key runs it
        // exactly once.
        EXPECT_EQ(calls.change, c.changed ? 1 : 0);
        EXPECT_EQ(f.clipboard.Text(), c.clipboard);
        EXPECT_EQ(f.buf.Cursor(), c.cursor);
    }
}

TEST(Keys, UndoRedoAndSelectAll) {
    Fixture f("x");
    f.buf.SetCursor({0, 1});
    Calls calls(*f.view);
    f.Type(U"yz");
    // The two typed runes undo as one step: a single Ctrl-Z goes from "xyz" back to "x".
    EXPECT_TRUE(f.Key(Key::CtrlZ));
    EXPECT_EQ(f.buf.Text(), "x");
    EXPECT_TRUE(f.Key(Key::CtrlR));
    EXPECT_EQ(f.buf.Text(), "xyz");
    // After Ctrl-R there is nothing left to redo, so Redo reports false and adds no OnChange to
    // the count of 4.
    EXPECT_FALSE(f.view->Redo());
    EXPECT_EQ(calls.change, 4);  // two runes, one undo, one redo

    // Select-all only sets the selection, so the change count stays 4.
    EXPECT_TRUE(f.Key(Key::CtrlA));
    EXPECT_EQ(f.view->SelectedText(), "xyz");
    EXPECT_EQ(calls.change, 4);
}

TEST(Keys, KeysTheViewDoesNotUse) {
    Fixture f("ab");
    // None of these is handled, including plain Insert, a letter with Alt, Ctrl-C with Alt, and
    // the escape character sent as a rune; Insert with Ctrl or Shift is used in the clipboard
    // cases.
    for (const KeyEvent& k : {key(Key::F5), key(Key::Esc), rune('x', ModAlt), key(Key::CtrlQ),
                              key(Key::CtrlC, ModAlt), key(Key::Insert), rune(0x1b)}) {
        SCOPED_TRACE(platform::KeyName(k));
        EXPECT_FALSE(f.view->HandleKey(k));
    }
    EXPECT_EQ(f.buf.Text(), "ab");
    // A fresh buffer is at revision 1 here, so 1 afterwards means none of the keys edited it.
    EXPECT_EQ(f.buf.Revision(), 1);
}

TEST(Keys, TypingAFullStopRequestsCompletionOnce) {
    Fixture f("fmt");
    f.buf.SetCursor({0, 3});
    Calls calls(*f.view);
    // A typed full stop is inserted and asks for completion once, and the next letter does not ask
    // again. Ctrl-Space asks without changing the text, so the change count stays 2.
    EXPECT_TRUE(f.Rune('.'));
    EXPECT_EQ(f.buf.Text(), "fmt.");
    EXPECT_EQ(calls.change, 1);
    EXPECT_EQ(calls.completion, 1);
    f.Rune('P');
    EXPECT_EQ(calls.completion, 1);
    EXPECT_TRUE(f.Key(Key::CtrlSpace));
    EXPECT_EQ(calls.completion, 2);
    EXPECT_EQ(calls.change, 2);
}

TEST(Indent, TabPrefixesEveryLineOfTheSelectionInOneStep) {
    Fixture f("zero\none two\nthree\nfour\nfive");
    f.buf.SetCursor({1, 4});
    f.buf.SetCursorKeepingSelection({3, 0});
    int64_t before = f.buf.Revision();
    Calls calls(*f.view);
    // All three lines change in one edit: the revision goes up by one and a single Undo restores
    // the text. The cursor ends at (3,5), the end of "\tfour", and the selection is dropped.
    EXPECT_TRUE(f.Key(Key::Tab));
    EXPECT_EQ(f.Lines(), (Strings{"zero", "\tone two", "\tthree", "\tfour", "five"}));
    EXPECT_EQ(f.buf.Cursor(), (Position{3, 5}));
    EXPECT_EQ(f.buf.Selection(), std::nullopt);
    EXPECT_EQ(calls.change, 1);
    EXPECT_EQ(f.buf.Revision(), before + 1);
    EXPECT_TRUE(f.view->Undo());
    EXPECT_EQ(f.buf.Text(), "zero\none two\nthree\nfour\nfive");

    f.buf.SetCursor({0, 2});
    f.Key(Key::Tab);  // no selection: a tab at the cursor
    EXPECT_EQ(f.buf.Line(0), "ze\tro");
}

TEST(Indent, ShiftTabTakesOffOneLevel) {
    struct Case {
        const char* name;
        std::string line, want;
    };
    // One level is eight columns of spaces: ten spaces lose eight, and three lose all three. A
    // leading tab is a level of its own, and two spaces before a tab are removed while the tab is
    // kept.
    const Case cases[] = {
        {"ten spaces lose eight", "          x", "  x"},
        {"three spaces lose three", "   x", "x"},
        {"a tab and spaces lose the tab", "\t  x", "  x"},
        {"spaces then a tab lose the spaces", "  \tx", "\tx"},
        {"an unindented line stays", "x", "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(c.line + "\nnext");
        auto revision = f.buf.Revision();
        EXPECT_TRUE(f.Key(Key::Backtab));
        EXPECT_EQ(f.Lines(), (Strings{c.want, "next"}));
        // A changed line is replaced: the cursor ends up at its end. One that stays the same is
        // left alone: no edit, no undo step, the cursor where it was.
        bool changes = c.want != c.line;
        // Here want.size() is a column count because the cases hold only ASCII and tabs.
        EXPECT_EQ(f.buf.Cursor(), (Position{0, changes ? static_cast<int>(c.want.size()) : 0}));
        // No edit at all for a line that stays: no revision, no undo step, modified unchanged.
        EXPECT_EQ(f.buf.Revision() != revision, changes);
    }

    Fixture f("\ta\n    b\nc");
    f.buf.SetCursor({0, 1});
    f.buf.SetCursorKeepingSelection({2, 0});
    f.view->Unindent();
    EXPECT_EQ(f.Lines(), (Strings{"a", "b", "c"}));
}

TEST(Snippets, ContinuationLinesTakeTheIndentationOfTheCursorLine) {
    struct Case {
        const char* name;
        std::string line;
        Position cursor;
        std::string snippet;
        Strings want;
        Position end;
    };
    // Each non-empty continuation line gets the cursor line's whole leading run; empty ones stay
    // empty. In the second case the run "  \t " is four characters though the cursor sits at
    // column 1, so the second line is that run, then "b", then the rest " \t y", and the cursor
    // ends at 4 + 1 = 5.
    const Case cases[] = {
        {"two tabs, an empty third line",
         "\t\tx",
         {0, 3},
         "if {\nbody\n\n}",
         {"\t\txif {", "\t\tbody", "", "\t\t}"},
         {3, 3}},
        {"the whole leading run, wherever the cursor is",
         "  \t y",
         {0, 1},
         "a\nb",
         {" a", "  \t b \t y"},
         {1, 5}},
        {"no indentation", "x", {0, 1}, "a\n  b", {"xa", "  b"}, {1, 3}},
        {"an empty snippet", "x", {0, 1}, "", {"x"}, {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(c.line);
        f.buf.SetCursor(c.cursor);
        Calls calls(*f.view);
        f.view->InsertSnippet(c.snippet);
        EXPECT_EQ(f.Lines(), c.want);
        EXPECT_EQ(f.buf.Cursor(), c.end);
        // An empty snippet is no edit: there is no OnChange and the cursor stays.
        EXPECT_EQ(calls.change, c.snippet.empty() ? 0 : 1);
    }
}

TEST(Completion, WordBeforeCursorAndItsReplacement) {
    struct Case {
        const char* name;
        std::string line;
        int col;
        std::string word;
    };
    // Columns count characters: "x := wörld" is ten characters though ö takes two bytes, so column
    // 10 is its end. Only the part of the word before the cursor counts, so column 3 in "Println"
    // gives "Pri". A full stop or the line start gives an empty word.
    const Case cases[] = {
        {"after a selector", "fmt.Pri", 7, "Pri"},
        {"in the middle of a word", "Println", 3, "Pri"},
        {"letters beyond ASCII", "x := wörld", 10, "wörld"},
        {"after a full stop", "fmt.", 4, ""},
        {"at the start of the line", "abc", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(c.line);
        f.buf.SetCursor({0, c.col});
        EXPECT_EQ(f.view->WordBeforeCursor(), c.word);
    }

    Fixture f("fmt.Pri(x)");
    f.buf.SetCursor({0, 7});
    Calls calls(*f.view);
    // Only the three letters "Pri" before the cursor are replaced, keeping "(x)". The cursor lands
    // at 4 + 7 = 11, and the edit is one OnChange and one undo step.
    f.view->ReplaceWordBeforeCursor("Println");
    EXPECT_EQ(f.buf.Text(), "fmt.Println(x)");
    EXPECT_EQ(f.buf.Cursor(), (Position{0, 11}));
    EXPECT_EQ(calls.change, 1);
    f.view->Undo();
    EXPECT_EQ(f.buf.Text(), "fmt.Pri(x)");
}

TEST(Commands, GoToLineClampsAndScrolls) {
    std::string text = "0";
    for (int i = 1; i < 30; ++i) {
        text += "\nline " + std::to_string(i);
    }
    struct Case {
        int n;
        Position want;
    };
    for (const Case& c :
         {Case{0, {0, 0}}, Case{-4, {0, 0}}, Case{21, {20, 0}}, Case{99, {29, 7}}}) {
        SCOPED_TRACE(c.n);
        Fixture f(text, 10, 6);
        f.buf.SetCursor({3, 1});
        f.buf.SetCursorKeepingSelection({4, 1});
        f.view->GoToLine(c.n);
        EXPECT_EQ(f.buf.Cursor(), c.want);
        EXPECT_EQ(f.buf.Selection(), std::nullopt);
        // The target line must fall within the visible rows, and the selection set up before is
        // dropped.
        EXPECT_LE(f.view->TopLine(), c.want.Line);
        EXPECT_GT(f.view->TopLine() + f.view->VisibleLines(), c.want.Line);
    }
}

TEST(Commands, ClipboardWithoutASelectionOrText) {
    Fixture f("abc");
    std::vector<std::string> exported;
    f.clipboard.OnSet = [&](const std::string& t) { exported.push_back(t); };
    f.clipboard.SetText("kept");
    Calls calls(*f.view);

    // Without a selection, Copy and Cut return false and leave the clipboard as it was.
    EXPECT_FALSE(f.view->Copy());
    EXPECT_FALSE(f.view->Cut());
    EXPECT_EQ(f.clipboard.Text(), "kept");

    f.clipboard.SetText("");
    EXPECT_FALSE(f.view->Paste());
    EXPECT_EQ(f.buf.Text(), "abc");
    EXPECT_EQ(calls.change, 0);

    f.buf.SetCursor({0, 1});
    f.buf.SetCursorKeepingSelection({0, 3});
    EXPECT_TRUE(f.view->Copy());
    // OnSet saw the test's two SetText calls and then the view's copy of "bc"; the failed Copy and
    // Cut exported nothing.
    EXPECT_EQ(exported, (Strings{"kept", "", "bc"}));
}

TEST(Mouse, PressesPlaceTheCursorAndQuickPairsSelectAWord) {
    struct Case {
        const char* name;
        int gapMs;
        std::optional<Range> selection;
    };
    // The gutter takes two screen columns, so x = 2 + 6 is column 6, inside "hello". A second
    // press 400 ms later still makes a double click that selects (0,4) to (0,9). A press 500 ms
    // later is a fresh single click.
    const Case cases[] = {
        {"300 ms apart: a double click", 300, Range{{0, 4}, {0, 9}}},
        {"400 ms apart: still one", 400, Range{{0, 4}, {0, 9}}},
        {"500 ms apart: two single clicks", 500, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f("foo hello bar");
        f.Click(2 + 6, 0);
        EXPECT_EQ(f.buf.Cursor(), (Position{0, 6}));
        f.now += std::chrono::milliseconds(c.gapMs);
        f.Click(2 + 6, 0);
        EXPECT_EQ(f.buf.Selection(), c.selection);
    }

    Fixture f("foo hello bar");
    f.Click(8, 0);
    f.Click(8, 0);
    f.Click(8, 0);  // a third quick click selects the word again
    EXPECT_EQ(f.buf.Selection(), (Range{{0, 4}, {0, 9}}));
    f.Click(9, 0);  // elsewhere: a new series
    EXPECT_EQ(f.buf.Selection(), std::nullopt);
    // Screen column 9 minus the two-column gutter is column 7, where the new series puts the
    // cursor without selecting.
    EXPECT_EQ(f.buf.Cursor(), (Position{0, 7}));
}

TEST(Mouse, PositionsUnderThePointer) {
    struct Case {
        const char* name;
        int x, y;
        Position want;
    };
    // Text starts at screen column 2, after the gutter.
    const Case cases[] = {
        {"a character", 3, 1, {1, 1}},
        {"the gutter gives column 0", 0, 1, {1, 0}},
        {"inside a tab lands before it", 2 + 5, 0, {0, 1}},
        {"after the tab", 2 + 8, 0, {0, 2}},
        {"past the end of the line", 15, 1, {1, 3}},
        {"below the last line", 4, 4, {3, 1}},
        {"the left half of a wide character", 2 + 1, 3, {3, 1}},
        {"its right half", 2 + 2, 3, {3, 1}},
        {"a letter with an accent", 2 + 3, 3, {3, 2}},
        {"the character after them", 2 + 4, 3, {3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f("a\tb\nxyz\nqq\nx中e\u0301y", 20, 6);
        Calls calls(*f.view);
        EXPECT_TRUE(f.Mouse(c.x, c.y, platform::Button1));
        EXPECT_EQ(f.buf.Cursor(), c.want);
        EXPECT_EQ(calls.cursor, 1);
    }
}

TEST(Mouse, DraggingSelectsUntilTheButtonIsReleased) {
    Fixture f("abcdef\nghijkl\nmnop", 20, 6);
    f.Mouse(2 + 1, 0, platform::Button1);
    f.Mouse(2 + 3, 1, platform::Button1);
    // The press point (0,1) becomes the anchor, and dragging to (1,3) moves the cursor.
    EXPECT_EQ(f.buf.Selection(), (Range{{0, 1}, {1, 3}}));
    f.Mouse(2 + 0, 0, platform::Button1);  // back above where the press began
    // Dragging above the anchor keeps it and puts the cursor first, so the range is (0,0) to
    // (0,1).
    EXPECT_EQ(f.buf.Selection(), (Range{{0, 0}, {0, 1}}));
    EXPECT_FALSE(f.Mouse(2 + 0, 0, platform::ButtonNone));

    // A second apart, so the next press is not joined into a double click.
    f.now += std::chrono::seconds(1);
    f.Mouse(2 + 2, 2, platform::Button1);  // a new press starts afresh
    EXPECT_EQ(f.buf.Selection(), std::nullopt);
    EXPECT_EQ(f.buf.Cursor(), (Position{2, 2}));
    // Released outside the view: the next press still drags.
    f.now += std::chrono::seconds(1);
    // No release came after the press at (2,2), so this Button1 extends from it, and the range is
    // reported start first.
    f.Mouse(2 + 4, 1, platform::Button1);
    EXPECT_EQ(f.buf.Selection(), (Range{{1, 4}, {2, 2}}));
}

TEST(Mouse, WheelScrollsAndOtherButtonsAreLeftAlone) {
    std::string text = "0";
    for (int i = 1; i < 30; ++i) {
        text += "\n" + std::to_string(i);
    }
    Fixture f(text, 10, 6);
    f.buf.SetCursor({4, 0});
    EXPECT_TRUE(f.Mouse(3, 3, platform::WheelDown));
    EXPECT_EQ(f.view->TopLine(), 3);
    EXPECT_TRUE(f.Mouse(3, 3, platform::WheelUp));
    EXPECT_EQ(f.view->TopLine(), 0);
    EXPECT_FALSE(f.Mouse(3, 3, platform::Button3));
    EXPECT_EQ(f.buf.Cursor(), (Position{4, 0}));
}

TEST(Mouse, WheelReadsThroughTheFileAndTheCursorFollowsKeepingTheAnchor) {
    std::string text = "0";
    for (int i = 1; i < 30; ++i) {
        text += "\n" + std::to_string(i);
    }
    Fixture f(text, 10, 6);  // five text rows
    f.buf.SetCursor({0, 0});
    f.buf.SetCursorKeepingSelection({1, 0});
    for (int i = 0; i < 3; ++i) {
        f.Mouse(3, 3, platform::WheelDown);
        f.Draw();  // drawing keeps the cursor in sight; it must not pull the view back
    }
    // Three steps of three lines put the top at 9. The cursor, left above the view, is moved onto
    // the top line each time while the anchor stays at (0,0).
    EXPECT_EQ(f.view->TopLine(), 9);
    EXPECT_EQ(f.buf.Selection(), (Range{{0, 0}, {9, 0}}));
    f.buf.SetCursor({12, 1});
    f.Mouse(3, 3, platform::WheelUp);
    f.Draw();
    EXPECT_EQ(f.view->TopLine(), 6);
    EXPECT_EQ(f.buf.Cursor(), (Position{10, 1}));  // the last visible row, same column
    EXPECT_EQ(f.buf.Selection(), std::nullopt);
}

TEST(Mouse, ScrollBarArrowsStepAndTheTrackPages) {
    std::string text = "0";
    for (int i = 1; i < 30; ++i) {
        // Line i holds i followed by i x's, so lower lines grow wide enough to need horizontal
        // scrolling.
        text += "\n" + std::to_string(i) + std::string(static_cast<size_t>(i), 'x');
    }
    // 10×6: the text area is 5 rows; the vertical bar is column 9, rows 0..4; the horizontal
    // bar is row 5.
    Fixture f(text, 10, 6);
    f.Draw();
    // A release follows each press so that the next press starts anew instead of extending a drag,
    // and Draw then redraws the bars at the new position.
    auto press = [&](int x, int y) {
        f.Mouse(x, y, platform::Button1);
        f.Mouse(x, y, platform::ButtonNone);
        f.Draw();
    };
    press(9, 4);  // down arrow
    EXPECT_EQ(f.view->TopLine(), 1);
    EXPECT_EQ(f.buf.Cursor().Line, 1);
    press(9, 3);  // track below the thumb: a page down
    // A page is five rows: 1 becomes 6, two more pages give 16, the page up gives 11, and the up
    // arrow gives 10.
    EXPECT_EQ(f.view->TopLine(), 6);
    press(9, 1);  // the thumb itself, still at the top of the track: nothing
    EXPECT_EQ(f.view->TopLine(), 6);
    press(9, 3);
    press(9, 3);
    EXPECT_EQ(f.view->TopLine(), 16);  // the thumb has moved down to row 2
    press(9, 1);                       // track above the thumb: a page up
    EXPECT_EQ(f.view->TopLine(), 11);
    press(9, 0);  // up arrow
    EXPECT_EQ(f.view->TopLine(), 10);
    EXPECT_FALSE(f.buf.Selection());

    f.buf.SetCursor({20, 0});
    f.Draw();
    press(9, 5);  // right arrow: one column right, and the view follows the cursor
    EXPECT_EQ(f.buf.Cursor(), (Position{20, 1}));
    press(7, 5);  // track right of the thumb: a screen's width
    // The right track moves the cursor by six columns, from 1 to 7, and the view scrolls right to
    // keep it in sight.
    EXPECT_EQ(f.buf.Cursor().Col, 1 + 6);
    EXPECT_GT(f.view->LeftColumn(), 0);
}

}  // namespace
}  // namespace tavrin::editor
