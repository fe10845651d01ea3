/*
 * Tests Dialog through a FindDialog fixture: a label, an input line and two buttons that count
 * their presses and close the dialog. The tests check drawing, the focus ring with its skipping of
 * the label, the key chain from hook to hot letter, mouse hit order and the one-press rule for a
 * held button, and CenterIn on short and roomy screens. Each test builds its own fixture, so
 * results never carry over between tests.
 */
#include "ui/dialog.hpp"

#include <gtest/gtest.h>

#include "testkit/events.hpp"
#include "ui/controls.hpp"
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
using testkit::release;
using testkit::rune;

// "Find" at (1, 1), 24 x 8: a label and an input line on row 2, OK (default) and Cancel on
// row 5. The buttons close the dialog and count their presses.
struct FindDialog {
    // The dialog, owning every control; the raw pointers below stay valid while it lives.
    std::unique_ptr<Dialog> d = NewDialog("Find");
    InputLine* input = nullptr;
    Button* ok = nullptr;
    Button* cancel = nullptr;
    // Press counts, to tell which button an event reached.
    int oks = 0;
    int cancels = 0;

    FindDialog() {
        d->SetBounds({1, 1, 24, 8});
        // The label comes first and cannot take the focus, so the input line added next gets it.
        d->Add(NewLabel("Text:"))->SetBounds(d->Layout(2, 2, 5, 1));
        input = d->Add(NewInputLine(""));
        // Layout offsets are from the dialog's corner at (1, 1), so the input starts at screen (9,
        // 3).
        input->SetBounds(d->Layout(8, 2, 14, 1));
        ok = d->Add(NewButton("~O~K", [this] {
            ++oks;
            d->Close(ResultOK);
        }));
        // Marking OK as default makes Enter press it when the focused control does not use Enter.
        ok->Default = true;
        ok->SetBounds(d->Layout(4, 5, ButtonWidth("~O~K"), 1));
        cancel = d->Add(NewButton("~C~ancel", [this] {
            ++cancels;
            d->Close(ResultCancel);
        }));
        cancel->SetBounds(d->Layout(12, 5, ButtonWidth("~C~ancel"), 1));
    }
};

// The canvas is pre-filled with the desktop pattern so any cell the dialog leaves untouched shows
// it.
TEST(Dialog, DrawsFrameTitleShadowAndControls) {
    Canvas c(28, 10);
    Painter p = c.Painter();
    p.Fill(p.Size(), U'░', c.theme.Style("desktop"));
    FindDialog f;
    f.d->Draw(p, c.theme);
    EXPECT_EQ(c.Chars(), Lines({
                             "░░░░░░░░░░░░░░░░░░░░░░░░░░░░",
                             "░╔════════ Find ════════╗░░░",
                             "░║                      ║░░░",
                             "░║ Text:                ║░░░",
                             "░║                      ║░░░",
                             "░║                      ║░░░",
                             "░║   ► OK      Cancel   ║░░░",
                             "░║                      ║░░░",
                             "░╚══════════════════════╝░░░",
                             "░░░░░░░░░░░░░░░░░░░░░░░░░░░░",
                         }));
    EXPECT_EQ(c.Styles(), Lines({
                              "DDDDDDDDDDDDDDDDDDDDDDDDDDDD",
                              "DRRRRRRRRRHHHHHHRRRRRRRRRDDD",
                              "DRBBBBBBBBBBBBBBBBBBBBBBRssD",
                              "DRBLLLLLBIIIIIIIIIIIIIIBRssD",
                              "DRBBBBBBBBBBBBBBBBBBBBBBRssD",
                              "DRBBBBBBBBBBBBBBBBBBBBBBRssD",
                              "DRBBBuukuuuBBuukuuuuuuuBRssD",
                              "DRBBBBBBBBBBBBBBBBBBBBBBRssD",
                              "DRRRRRRRRRRRRRRRRRRRRRRRRssD",
                              "DDDssssssssssssssssssssssssD",
                          }));
    // The cursor sits at the start of the empty, focused input line: Layout(8, 2) from (1, 1)
    // gives (9, 3).
    EXPECT_TRUE(c.screen.CursorVisible());
    EXPECT_EQ(c.screen.CursorX(), 9);
    EXPECT_EQ(c.screen.CursorY(), 3);
}

// " A rather long title " is 21 cells in a 10-wide dialog: x = max(1, (10 - 21) / 2) = 1, and the
// text overwrites the right corner and stops at the dialog's last column.
TEST(Dialog, LongTitleStartsAtColumnOneAndIsCutByTheFrameEdge) {
    Canvas c(12, 4);
    auto d = NewDialog("A rather long title");
    d->SetBounds({0, 0, 10, 3});
    d->Draw(c.Painter(), c.theme);
    EXPECT_EQ(c.Chars(0, 0, 12, 1), "╔ A rather  ");
}

// Each step also counts the focus flags over all controls, which must be exactly one.
TEST(Dialog, FocusRingSkipsTheLabel) {
    FindDialog f;
    EXPECT_EQ(f.d->Focused(), f.input);
    EXPECT_TRUE(f.input->Focused());
    const struct {
        Key k;
        Focusable* want;
    } steps[] = {
        {Key::Tab, f.ok},         {Key::Tab, f.cancel},  {Key::Tab, f.input},
        {Key::Backtab, f.cancel}, {Key::Backtab, f.ok},  {Key::Backtab, f.input},
        {Key::Down, f.ok},        {Key::Down, f.cancel}, {Key::Up, f.ok},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(platform::KeyName(key(s.k)));
        EXPECT_TRUE(f.d->HandleKey(key(s.k)));
        EXPECT_EQ(f.d->Focused(), s.want);
        int flags = 0;
        for (const auto& c : f.d->Controls()) {
            flags += c->Focused();
        }
        EXPECT_EQ(flags, 1);
    }
    // Index 0 is the label, so the call is ignored and the focus stays on OK.
    f.d->SetFocus(0);  // the label cannot take it
    EXPECT_EQ(f.d->Focused(), f.ok);
}

// The input line does not use Enter, so the chain reaches the default button; the typed text
// stays.
TEST(Dialog, EnterPressesTheDefaultButtonUnlessAButtonHasTheFocus) {
    FindDialog typed;
    typed.d->HandleKey(rune(U'x'));
    EXPECT_TRUE(typed.d->HandleKey(key(Key::Enter)));
    EXPECT_EQ(typed.oks, 1);
    EXPECT_EQ(typed.d->Result(), ResultOK);
    EXPECT_EQ(typed.input->Text(), "x");

    // Two Tabs put the focus on Cancel, and Enter reaches the focused button before the default.
    FindDialog onCancel;
    onCancel.d->HandleKey(key(Key::Tab));
    onCancel.d->HandleKey(key(Key::Tab));
    onCancel.d->HandleKey(key(Key::Enter));
    EXPECT_EQ(onCancel.oks, 0);
    EXPECT_EQ(onCancel.cancels, 1);
    EXPECT_EQ(onCancel.d->Result(), ResultCancel);
}

TEST(Dialog, AltHotLetterPressesAndFocusesTheButton) {
    FindDialog f;
    // Without Alt, and with PlainHotKeys off, the letter goes to the focused input line as text.
    EXPECT_TRUE(f.d->HandleKey(rune(U'c')));  // typed into the input line
    EXPECT_EQ(f.input->Text(), "c");
    EXPECT_EQ(f.cancels, 0);
    EXPECT_TRUE(f.d->HandleKey(rune(U'z', platform::ModAlt)));  // no such hot key: still used
    EXPECT_EQ(f.d->Focused(), f.input);
    EXPECT_TRUE(f.d->HandleKey(rune(U'C', platform::ModAlt)));
    EXPECT_EQ(f.cancels, 1);
    EXPECT_EQ(f.d->Focused(), f.cancel);
}

// An empty-titled dialog with no controls still claims keys it cannot use, until Esc closes it.
TEST(Dialog, EscCancelsAndAClosedDialogDoesNothing) {
    auto d = NewDialog("");
    d->SetBounds({0, 0, 10, 4});
    EXPECT_TRUE(d->HandleKey(rune(U'q')));  // nothing uses it, nothing gets past
    EXPECT_FALSE(d->Done());
    EXPECT_TRUE(d->HandleKey(key(Key::Esc)));
    EXPECT_TRUE(d->Done());
    EXPECT_EQ(d->Result(), ResultCancel);
    // Once closed it refuses every event and draws nothing.
    EXPECT_FALSE(d->HandleKey(key(Key::Esc)));
    EXPECT_FALSE(d->HandleMouse(press(1, 1)));
    Canvas c(12, 5);
    d->Draw(c.Painter(), c.theme);
    EXPECT_EQ(c.Styles(0, 0, 12, 1), "____________");
}

// Down reaches the focused list before the ring, moving the selection from 0 to 2; Up from the
// button is not used by it and moves the focus back.
TEST(Dialog, ListBoxKeepsUpAndDown) {
    auto d = NewDialog("Open");
    d->SetBounds({0, 0, 20, 8});
    auto* list = d->Add(NewListBox({"a.go", "b.go", "c.go"}));
    list->SetBounds(d->Layout(1, 1, 10, 4));
    auto* ok = d->Add(NewButton("OK", nullptr));
    d->HandleKey(key(Key::Down));
    d->HandleKey(key(Key::Down));
    EXPECT_EQ(list->Selected(), 2);
    EXPECT_EQ(d->Focused(), list);
    d->HandleKey(key(Key::Tab));
    EXPECT_EQ(d->Focused(), ok);
    d->HandleKey(key(Key::Up));
    EXPECT_EQ(d->Focused(), list);
}

// The hook takes Tab, so the focus does not move; it refuses Esc, which then cancels the dialog.
TEST(Dialog, OwnKeyHookComesFirst) {
    FindDialog f;
    std::vector<Key> seen;
    f.d->OnKey = [&](const KeyEvent& k) {
        seen.push_back(k.Code);
        return k.Code == Key::Tab;
    };
    f.d->HandleKey(key(Key::Tab));
    EXPECT_EQ(f.d->Focused(), f.input);
    f.d->HandleKey(key(Key::Esc));
    EXPECT_EQ(seen, (std::vector<Key>{Key::Tab, Key::Esc}));
    EXPECT_EQ(f.d->Result(), ResultCancel);
}

// The checkbox's Layout(2, 3) from (1, 1) places it at screen (3, 4), 10 columns wide.
TEST(Dialog, MouseFocusesTheControlItHitsAndIsAlwaysUsed) {
    FindDialog f;
    auto* wrap = f.d->Add(NewCheckBox("~W~rap", false));
    wrap->SetBounds(f.d->Layout(2, 3, 10, 1));
    int toggles = 0;
    wrap->OnToggle = [&](bool) { ++toggles; };

    // Frame, body, the label and outside the dialog: used, nothing changes.
    for (MouseEvent m : {press(1, 1), press(5, 2), press(4, 3), press(27, 9)}) {
        EXPECT_TRUE(f.d->HandleMouse(m));
        EXPECT_TRUE(f.d->HandleMouse(release(m.X, m.Y)));
    }
    EXPECT_EQ(f.d->Focused(), f.input);
    EXPECT_FALSE(f.d->Done());

    EXPECT_TRUE(f.d->HandleMouse(press(4, 4)));
    EXPECT_EQ(f.d->Focused(), wrap);
    EXPECT_EQ(toggles, 1);
    // The held button moving along the box is one press, not several.
    EXPECT_TRUE(f.d->HandleMouse(press(5, 4)));
    EXPECT_TRUE(f.d->HandleMouse(press(6, 4)));
    EXPECT_TRUE(f.d->HandleMouse(release(6, 4)));
    EXPECT_EQ(toggles, 1);
    // After a release, a new press toggles again.
    EXPECT_TRUE(f.d->HandleMouse(press(6, 4)));
    EXPECT_EQ(toggles, 2);

    EXPECT_TRUE(f.d->HandleMouse(release(6, 4)));
    // Cancel spans screen columns 13 onwards on row 6; the press focuses it and presses it.
    EXPECT_TRUE(f.d->HandleMouse(press(14, 6)));  // Cancel
    EXPECT_EQ(f.cancels, 1);
    EXPECT_EQ(f.d->Focused(), f.cancel);
}

TEST(Dialog, OnlyTheFocusedButtonCarriesTheMarkerAndArrowsMoveBetweenButtons) {
    Canvas c(30, 12);
    FindDialog f;
    // The marker is at each button's first cell, row 6: OK at column 5, Cancel at 13.
    auto markers = [&] {
        f.d->Draw(c.Painter(), c.theme);
        return c.Chars(5, 6, 1, 1) + c.Chars(13, 6, 1, 1);
    };
    EXPECT_EQ(markers(), "► ");  // the input has the focus: Enter presses the default
    f.d->HandleKey(key(Key::Tab));
    EXPECT_EQ(markers(), "► ");
    f.d->HandleKey(key(Key::Tab));
    EXPECT_EQ(markers(), " ►");
    EXPECT_EQ(f.d->Focused(), f.cancel);

    // Left and Right move the focus only because a button has it.
    f.d->HandleKey(key(Key::Left));
    EXPECT_EQ(f.d->Focused(), f.ok);
    f.d->HandleKey(key(Key::Right));
    EXPECT_EQ(f.d->Focused(), f.cancel);
    f.d->HandleKey(key(Key::Up));
    EXPECT_EQ(markers(), "► ");
    // In the input line Left and Right move the text cursor, not the focus.
    f.d->HandleKey(key(Key::Up));
    ASSERT_EQ(f.d->Focused(), f.input);
    f.d->HandleKey(rune(U'a'));
    // In the input line Left moves the cursor before 'a', so 'b' is inserted ahead of it.
    f.d->HandleKey(key(Key::Left));
    f.d->HandleKey(rune(U'b'));
    EXPECT_EQ(f.d->Focused(), f.input);
    EXPECT_EQ(f.input->Text(), "ba");
}

// No input field here, so a plain letter has nowhere else to go. Ctrl+n never presses, plain n
// presses No only with PlainHotKeys, and Alt+Y presses Yes either way.
TEST(Dialog, PlainHotLettersPressButtonsOnlyWhereAsked) {
    for (bool plain : {false, true}) {
        SCOPED_TRACE(plain);
        auto d = NewDialog("Save?");
        d->SetBounds({0, 0, 30, 6});
        d->PlainHotKeys = plain;
        int yes = 0;
        int no = 0;
        d->Add(NewButton("~Y~es", [&] { ++yes; }))->SetBounds(d->Layout(2, 3, 7, 1));
        d->Add(NewButton("~N~o", [&] { ++no; }))->SetBounds(d->Layout(12, 3, 6, 1));
        EXPECT_TRUE(d->HandleKey(rune(U'n')));
        EXPECT_TRUE(d->HandleKey(rune(U'n', platform::ModCtrl)));
        EXPECT_EQ(no, plain ? 1 : 0);
        EXPECT_TRUE(d->HandleKey(rune(U'Y', platform::ModAlt)));
        EXPECT_EQ(yes, 1);
    }
}

TEST(Dialog, OnAShortScreenItGoesToTheTopAndKeepsItsButtons) {
    FindDialog f;
    // The 8-row dialog loses 3 rows to fit 5; x = (40 - 24) / 2 = 8 and y = 0. OK moves by 7
    // columns and from row 6 to row 2, to x 12, while the input keeps its row and moves to x 16.
    f.d->CenterIn({0, 0, 40, 5});
    EXPECT_EQ(f.d->Bounds(), (Rect{8, 0, 24, 5}));
    EXPECT_EQ(f.ok->Bounds(), (Rect{12, 2, ButtonWidth("~O~K"), 1}));
    EXPECT_EQ(f.input->Bounds(), (Rect{16, 2, 14, 1}));
    Canvas c(40, 5);
    f.d->Draw(c.Painter(), c.theme);
    EXPECT_EQ(c.Chars(8, 4, 24, 1), "╚══════════════════════╝");
    EXPECT_NE(c.Chars(8, 2, 24, 1).find("Cancel"), std::string::npos);
    // Where a button lies over the input line, the click is the button's.
    EXPECT_TRUE(f.d->HandleMouse(press(17, 2)));
    EXPECT_EQ(f.oks, 1);

    // Room again: the dialog is whole and centred.
    FindDialog g;
    g.d->CenterIn({0, 0, 40, 5});
    g.d->CenterIn({0, 1, 80, 23});
    EXPECT_EQ(g.d->Bounds(), (Rect{28, 8, 24, 8}));
    EXPECT_EQ(g.cancel->Bounds(), (Rect{40, 13, 10, 1}));
}

// Every control moves with the dialog: Cancel at offset (12, 5) lands at (40, 13), and Layout now
// counts from (28, 8).
TEST(Dialog, CenterInMovesTheControlsAlong) {
    FindDialog f;
    f.d->CenterIn({0, 1, 80, 23});
    EXPECT_EQ(f.d->Bounds(), (Rect{28, 8, 24, 8}));
    EXPECT_EQ(f.input->Bounds(), (Rect{36, 10, 14, 1}));
    EXPECT_EQ(f.cancel->Bounds(), (Rect{40, 13, 10, 1}));
    EXPECT_EQ(f.d->Layout(1, 1, 2, 1), (Rect{29, 9, 2, 1}));
}

}  // namespace
}  // namespace tavrin::ui
