/*
 * Tests for the Label, Button, InputLine, CheckBox and ListBox controls. Each test either draws a
 * control into a Canvas and compares the text and style code of every cell, or feeds it key and
 * mouse events made with the testkit helpers. Event tests check the return value, which is true
 * when the control used the event, and then the resulting state and callbacks. In the expected
 * style strings, '_' marks a cell the control did not paint, and a letter's case separates the
 * focused look from the unfocused one.
 */
#include "ui/controls.hpp"

#include <gtest/gtest.h>

#include "testkit/events.hpp"
#include "ui/test_theme.hpp"

namespace tavrin::ui {
namespace {

using platform::Key;
using platform::KeyEvent;
using platform::MouseEvent;
using testhelp::Canvas;
using testkit::key;
using testkit::Lines;
using testkit::press;
using testkit::rune;

// The 12-rune text must fit 8 cells at x = 1, so 7 runes are kept and the eighth cell becomes '…'.
// The tildes are printed as written: a label marks no hot letter.
TEST(Label, DrawsPlainTextCutToItsWidthAndNeverTakesFocus) {
    Canvas c(10, 1);
    auto l = NewLabel("~Name~: long");
    l->SetBounds({1, 0, 8, 1});
    l->Draw(c.Painter(), c.theme);
    EXPECT_EQ(c.Chars(), " ~Name~:… ");
    EXPECT_EQ(c.Styles(), "_LLLLLLLL_");
    EXPECT_FALSE(l->CanFocus());
}

// The button is ButtonWidth("~O~K") cells wide, which fills the 6-cell canvas. The marker shows in
// the first cell when the button is focused or is the default. 'k' in the styles is the cell of
// the hot letter O.
TEST(Button, MarkerForFocusOrDefaultAndHotLetter) {
    struct Case {
        std::string_view name;
        bool focused, isDefault;
        std::string_view chars, styles;
    };
    const Case cases[] = {
        {"focused", true, false, "► OK  ", "UUkUUU"},
        {"default, not focused", false, true, "► OK  ", "uukuuu"},
        {"plain", false, false, "  OK  ", "uukuuu"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Canvas c(6, 1);
        auto b = NewButton("~O~K", nullptr);
        // Bounds start at x = 0, so the canvas cells line up one-to-one with the button's cells.
        b->SetBounds({0, 0, ButtonWidth("~O~K"), 1});
        b->SetFocused(k.focused);
        b->Default = k.isDefault;
        b->Draw(c.Painter(), c.theme);
        EXPECT_EQ(c.Chars(), k.chars);
        EXPECT_EQ(c.Styles(), k.styles);
    }
}

// With bounds {2, 1, 6, 1} the button covers x = 2 to 7 on row 1. Only Enter and Space press it,
// and only while it is focused. Its own hot letter is not used here, so it passes on to whatever
// routes hot letters.
TEST(Button, PressedByEnterSpaceAndClickOnlyWhenItShould) {
    int pressed = 0;
    auto b = NewButton("~O~K", [&] { ++pressed; });
    b->SetBounds({2, 1, 6, 1});
    EXPECT_FALSE(b->HandleKey(key(Key::Enter)));  // not focused
    b->SetFocused(true);
    EXPECT_TRUE(b->HandleKey(key(Key::Enter)));
    EXPECT_TRUE(b->HandleKey(rune(U' ')));
    EXPECT_FALSE(b->HandleKey(rune(U'o')));
    EXPECT_FALSE(b->HandleKey(key(Key::Tab)));
    EXPECT_EQ(pressed, 2);

    // x = 1 is just left of the button, so the click is not used.
    EXPECT_FALSE(b->HandleMouse(press(1, 1)));
    // Any mouse event inside the button is used, but only the primary button presses it.
    EXPECT_TRUE(b->HandleMouse({3, 1, platform::Button3, 0}));  // used, no effect
    EXPECT_EQ(pressed, 2);
    // x = 7 is the last column inside the bounds.
    EXPECT_TRUE(b->HandleMouse(press(7, 1)));
    EXPECT_EQ(pressed, 3);
}

// The cursor needs a cell of its own after the last rune. With 25 runes in a 10-cell field, the
// view therefore starts at rune 16 ('q'): 9 runes plus the cursor cell. The cursor is then at
// screen x = 1 + 9 = 10.
TEST(InputLine, ScrollsToKeepTheCursorInView) {
    Canvas c(12, 1);
    auto in = NewInputLine("abcdefghijklmnopqrstuvwxy");  // 25 runes, cursor at the end
    in->SetBounds({1, 0, 10, 1});
    in->SetFocused(true);
    in->Draw(c.Painter(), c.theme);
    EXPECT_EQ(c.Chars(), " qrstuvwxy  ");
    EXPECT_EQ(c.Styles(), "_IIIIIIIIII_");
    EXPECT_TRUE(c.screen.CursorVisible());
    EXPECT_EQ(c.screen.CursorX(), 10);

    in->HandleKey(key(Key::Home));
    in->Draw(c.Painter(), c.theme);
    // After Home the view starts at rune 0 and shows the first 10 runes. The cursor is at the
    // field's left edge, x = 1.
    EXPECT_EQ(c.Chars(), " abcdefghij ");
    EXPECT_EQ(c.screen.CursorX(), 1);

    // A click lands on the rune shown there, or at the end when past the text.
    in->HandleKey(key(Key::End));
    in->Draw(c.Painter(), c.theme);
    // After End the view again starts at rune 16. x = 3 is cell 2 of the field, so the cursor
    // lands at rune 16 + 2 = 18.
    EXPECT_TRUE(in->HandleMouse(press(3, 0)));
    EXPECT_EQ(in->Cursor(), 18);
    in->SetText("ab");
    // A click past the end of the two-rune text puts the cursor at the end.
    EXPECT_TRUE(in->HandleMouse(press(9, 0)));
    EXPECT_EQ(in->Cursor(), 2);
    // x = 11 is past the field, which spans x = 1 to 10, so the click is not used.
    EXPECT_FALSE(in->HandleMouse(press(11, 0)));

    in->SetFocused(false);
    in->Draw(c.Painter(), c.theme);
    // Unfocused, the same cells take the lowercase style.
    EXPECT_EQ(c.Styles(), "_iiiiiiiiii_");
}

// Cursor positions count runes, but the scrolling and mouse mapping count cells. A wide character
// takes two cells, and a combining accent takes none and moves with its letter.
TEST(InputLine, WideAndCombiningCharactersMoveScrollAndDeleteWhole) {
    Canvas c(7, 1);
    auto in = NewInputLine("a中e\u0301文");  // 5 runes, 6 cells, cursor at the end
    in->SetBounds({1, 0, 5, 1});
    in->SetFocused(true);
    in->Draw(c.Painter(), c.theme);
    // The cursor needs the last cell: the text scrolls by a whole wide character.
    EXPECT_EQ(c.Chars(), " e\u0301文   ");
    // The text plus the cursor cell need 7 cells in a 5-cell field. Dropping 'a' alone leaves 6,
    // so 中 goes as well. That leaves e + accent (1 cell), 文 (2 cells) and the cursor cell, with
    // the cursor at x = 1 + 3 = 4.
    EXPECT_EQ(c.screen.CursorX(), 4);

    in->HandleKey(key(Key::Left));
    EXPECT_EQ(in->Cursor(), 4);
    in->HandleKey(key(Key::Left));  // over the accent and its letter at once
    EXPECT_EQ(in->Cursor(), 2);
    in->HandleKey(key(Key::Left));
    in->Draw(c.Painter(), c.theme);
    // With the cursor before 中 (rune 1), the view starts there. The cursor sits at the field's
    // left edge and the final cell stays blank.
    EXPECT_EQ(c.Chars(), " 中e\u0301文 ");
    EXPECT_EQ(c.screen.CursorX(), 1);
    in->HandleKey(key(Key::Right));
    // Right steps over 中 as one unit, from rune 1 to rune 2.
    EXPECT_EQ(in->Cursor(), 2);

    // Either half of a wide character puts the cursor before it.
    in->HandleMouse(press(2, 0));
    // 中 fills x = 1 and 2. A click on its right half still gives rune 1.
    EXPECT_EQ(in->Cursor(), 1);
    in->HandleMouse(press(5, 0));
    // 文 fills x = 4 and 5, so the right half maps to rune 4. A click on the accented e at x = 3
    // maps to rune 2.
    EXPECT_EQ(in->Cursor(), 4);
    in->HandleMouse(press(3, 0));
    EXPECT_EQ(in->Cursor(), 2);

    // Delete takes a letter with its accent; Backspace one rune, so a typed accent can go.
    in->HandleKey(key(Key::Delete));
    EXPECT_EQ(in->Text(), "a中文");
    in->HandleKey(rune(U'o'));
    in->HandleKey(rune(U'\u0308'));
    in->HandleKey(key(Key::Backspace));
    EXPECT_EQ(in->Text(), "a中o文");
}

// Each step gives a key, whether the line must use it, and the text and cursor (in runes)
// afterwards. Keys at the edges of the text are still used but change nothing, and they do not
// call OnChange. Keys the line does not use (Enter, Tab, Esc, Up, Down, Ctrl and Alt combinations)
// stay free for the dialog around it. CtrlU clears the whole line.
TEST(InputLine, Editing) {
    auto in = NewInputLine("héllo");
    std::vector<std::string> changes;
    in->OnChange = [&](const std::string& t) { changes.push_back(t); };
    in->SetFocused(true);

    struct Step {
        KeyEvent k;
        bool used;
        std::string_view text;
        int cursor;
    };
    const Step steps[] = {
        {key(Key::Left), true, "héllo", 4},
        {key(Key::Backspace), true, "hélo", 3},
        {rune(U'L'), true, "hélLo", 4},
        {key(Key::Home), true, "hélLo", 0},
        {key(Key::Backspace), true, "hélLo", 0},  // nothing before the cursor
        {key(Key::Left), true, "hélLo", 0},
        {key(Key::Delete), true, "élLo", 0},
        {key(Key::End), true, "élLo", 4},
        {key(Key::Delete), true, "élLo", 4},  // nothing at the cursor
        {key(Key::Right), true, "élLo", 4},
        {rune(U'!', platform::ModShift), true, "élLo!", 5},
        {key(Key::CtrlX), false, "élLo!", 5},
        {rune(U'x', platform::ModAlt), false, "élLo!", 5},
        {key(Key::Enter), false, "élLo!", 5},
        {key(Key::Tab), false, "élLo!", 5},
        {key(Key::Esc), false, "élLo!", 5},
        {key(Key::Up), false, "élLo!", 5},
        {key(Key::Down), false, "élLo!", 5},
        {key(Key::CtrlU), true, "", 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(platform::KeyName(s.k));
        EXPECT_EQ(in->HandleKey(s.k), s.used);
        EXPECT_EQ(in->Text(), s.text);
        EXPECT_EQ(in->Cursor(), s.cursor);
    }
    // OnChange fires once for each step that actually changed the text, with the new text. The
    // last call is the empty text left by CtrlU.
    EXPECT_EQ(changes, (std::vector<std::string>{"hélo", "hélLo", "élLo", "élLo!", ""}));

    in->SetFocused(false);
    // An unfocused line neither uses typed runes nor inserts them.
    EXPECT_FALSE(in->HandleKey(rune(U'a')));
    EXPECT_EQ(in->Text(), "");
}

// The box is 11 cells wide on a 12-cell canvas, so the last cell stays '_'.
TEST(CheckBox, DrawsAndToggles) {
    Canvas c(12, 1);
    auto cb = NewCheckBox("~W~rap", true);
    cb->SetBounds({0, 0, 11, 1});
    cb->Draw(c.Painter(), c.theme);
    EXPECT_EQ(c.Chars(), "[×] Wrap    ");
    EXPECT_EQ(c.Styles(), "ccccccccccc_");

    std::vector<bool> toggles;
    cb->OnToggle = [&](bool on) { toggles.push_back(on); };
    // SetChecked sets the state directly. The expected toggles start from false: Enter gives true,
    // Space gives false, and the click gives true again.
    cb->SetChecked(false);                         // no callback
    EXPECT_FALSE(cb->HandleKey(key(Key::Enter)));  // not focused
    cb->SetFocused(true);
    EXPECT_TRUE(cb->HandleKey(key(Key::Enter)));
    EXPECT_TRUE(cb->HandleKey(rune(U' ')));
    EXPECT_FALSE(cb->HandleKey(rune(U'w')));
    // x = 8 falls inside the bounds, which cover x = 0 to 10. The click at x = 11 is just outside.
    EXPECT_TRUE(cb->HandleMouse(press(8, 0)));
    EXPECT_FALSE(cb->HandleMouse(press(11, 0)));
    EXPECT_EQ(toggles, (std::vector<bool>{true, false, true}));
    EXPECT_TRUE(cb->Checked());

    cb->Draw(c.Painter(), c.theme);
    EXPECT_EQ(c.Chars(), "[×] Wrap    ");
    // Focused, every cell takes the uppercase style.
    EXPECT_EQ(c.Styles(), "CCCCCCCCCCC_");
}

// Four rows show seven items. Selecting index 5 ("six") scrolls until it is the bottom row, so the
// view starts at "three". The last column holds the scroll bar: arrows at both ends and the thumb
// among the track cells. Item text is padded to the 6 cells left of the bar.
TEST(ListBox, DrawsSelectionAndScrollBar) {
    Canvas c(7, 5);
    auto lb = NewListBox({"one", "two", "three", "four", "five", "six", "seven"});
    lb->SetBounds({0, 0, 7, 4});
    lb->Select(5);
    lb->SetFocused(true);
    lb->Draw(c.Painter(), c.theme);
    EXPECT_EQ(c.Chars(0, 0, 7, 4), Lines({"three ▲", "four  ▓", "five  ░", "six   ▼"}));
    EXPECT_EQ(c.Styles(0, 0, 7, 4), Lines({"llllllx", "llllllx", "llllllr", "SSSSSSx"}));

    lb->SetFocused(false);
    lb->Draw(c.Painter(), c.theme);
    // Unfocused, only the selected row's style changes. The scroll-bar cell keeps its own style.
    EXPECT_EQ(c.Styles(0, 3, 7, 1), "nnnnnnx");

    // Everything fits: top stays 0 and the thumb sits at the top.
    Canvas small(6, 5);
    auto few = NewListBox({"a", "b", "c"});
    few->SetBounds({0, 0, 6, 5});
    few->Select(2);
    few->Draw(small.Painter(), small.theme);
    EXPECT_EQ(small.Chars(), Lines({"a    ▲", "b    ▓", "c    ░", "     ░", "     ▼"}));
}

// The list shows 3 rows, so PgDn and PgUp move by 3 and clamp to the item range: 1 → 4 → 7, then 7
// → 4. Every navigation key is used even when the selection cannot move.
TEST(ListBox, KeysAndSelectCallbacks) {
    auto lb = NewListBox({"a", "b", "c", "d", "e", "f", "g", "h"});
    lb->SetBounds({0, 0, 5, 3});
    std::vector<int> selected;
    std::vector<int> chosen;
    lb->OnSelect = [&](int i) { selected.push_back(i); };
    lb->OnChoose = [&](int i) { chosen.push_back(i); };
    EXPECT_FALSE(lb->HandleKey(key(Key::Down)));  // not focused
    lb->SetFocused(true);
    struct Step {
        Key k;
        int selected;
    };
    const Step steps[] = {
        {Key::Up, 0},   {Key::Down, 1}, {Key::PgDn, 4}, {Key::PgDn, 7},
        {Key::Down, 7}, {Key::PgUp, 4}, {Key::Home, 0}, {Key::End, 7},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(platform::KeyName(key(s.k)));
        EXPECT_TRUE(lb->HandleKey(key(s.k)));
        EXPECT_EQ(lb->Selected(), s.selected);
    }
    // Only moves call OnSelect.
    EXPECT_EQ(selected, (std::vector<int>{1, 4, 7, 4, 0, 7}));
    EXPECT_TRUE(lb->HandleKey(key(Key::Enter)));
    EXPECT_EQ(chosen, (std::vector<int>{7}));
    EXPECT_EQ(lb->SelectedItem(), "h");
    EXPECT_FALSE(lb->HandleKey(rune(U'a')));

    selected.clear();
    // With no items the selection is -1. Choose and the navigation keys then call nothing, though
    // Down is still used.
    lb->SetItems({});
    EXPECT_EQ(lb->Selected(), -1);
    EXPECT_EQ(lb->SelectedItem(), "");
    lb->Choose();
    EXPECT_TRUE(lb->HandleKey(key(Key::Down)));
    EXPECT_EQ(lb->Selected(), -1);
    EXPECT_TRUE(selected.empty());
    EXPECT_EQ(chosen.size(), 1u);

    lb->SetItems({"x", "y"});
    // New items reset the selection to the first one.
    EXPECT_EQ(lb->Selected(), 0);
}

// The list occupies x = 2 to 7 and y = 1 to 3. After Select(4) and a draw, the view starts at
// index 2.
TEST(ListBox, MouseSelectsThenChooses) {
    auto lb = NewListBox({"a", "b", "c", "d", "e"});
    lb->SetBounds({2, 1, 6, 3});
    std::vector<int> chosen;
    lb->OnChoose = [&](int i) { chosen.push_back(i); };
    Canvas c(10, 5);
    lb->Select(4);
    lb->Draw(c.Painter(), c.theme);  // scrolls: rows show c, d, e

    EXPECT_TRUE(lb->HandleMouse(press(3, 1)));
    // The first press on a row only selects it. Row 0 of the view is index 2.
    EXPECT_EQ(lb->Selected(), 2);
    EXPECT_TRUE(chosen.empty());
    EXPECT_TRUE(lb->HandleMouse({3, 1, platform::ButtonNone, 0}));
    // A press on the row that is already selected chooses it. The earlier release event
    // (ButtonNone) is used but does nothing.
    EXPECT_TRUE(lb->HandleMouse(press(7, 1)));  // the scroll-bar column counts as the row
    EXPECT_EQ(chosen, (std::vector<int>{2}));

    EXPECT_TRUE(lb->HandleMouse({4, 2, platform::WheelDown, 0}));
    EXPECT_EQ(lb->Selected(), 3);
    EXPECT_TRUE(lb->HandleMouse({4, 2, platform::WheelUp, 0}));
    EXPECT_EQ(lb->Selected(), 2);
    // x = 8 is past the list's right edge, so the press is not used.
    EXPECT_FALSE(lb->HandleMouse(press(8, 1)));

    // Choosing may replace the items, as a file list entering a directory does; the click must
    // not then select its row in the new list.
    lb->OnChoose = [&](int) { lb->SetItems({"x", "y", "z", "w"}); };
    lb->Select(3);
    // Index 3 shows on row y = 2, so this press chooses it, and OnChoose swaps in four new items.
    // The selection must then be the reset 0, not the clicked row of the new list.
    lb->HandleMouse(press(3, 2));
    EXPECT_EQ(lb->Items().front(), "x");
    EXPECT_EQ(lb->Selected(), 0);

    // Below the last item: the selection is held on the last one.
    auto few = NewListBox({"a", "b"});
    few->SetBounds({0, 0, 5, 4});
    EXPECT_TRUE(few->HandleMouse(press(1, 3)));
    // Row 3 lies below the two items, so the press selects the last item.
    EXPECT_EQ(few->Selected(), 1);
}

}  // namespace
}  // namespace tavrin::ui
