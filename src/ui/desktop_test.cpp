/*
 * Exercises the desktop's window handling through Desktop and Window: drawing and covering, the
 * title row at various widths, mouse routing for raising, moving, resizing and the close and
 * maximise boxes, stacking numbers and focus, tiling, cascading and following the terminal size.
 * Each test builds a Fixture that keeps the windows alive in unique_ptrs while the desktop is
 * given only raw pointers, so taking a window off the desktop and destroying it are separate
 * steps. Probe content records every event that reaches it, which lets a test check where routing
 * delivered input. Mouse input is a sequence of testkit presses and releases; a second press
 * without a release in between is handled as the held button moving, which the drag tests rely on.
 */
#include "ui/desktop.hpp"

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
using testkit::Lines;
using testkit::press;
using testkit::release;

// Content that records what reaches it.
struct Probe final : FocusBox {
    // Every mouse event delivered to the content, in arrival order, with its screen coordinates.
    std::vector<MouseEvent> mice;
    // Every key delivered to the content, in arrival order.
    std::vector<KeyEvent> keys;
    void Draw(const Painter&, const theme::Theme&) override {}
    // Returning true claims each key, so the desktop sees it as used.
    bool HandleKey(const KeyEvent& k) override {
        keys.push_back(k);
        return true;
    }
    bool HandleMouse(const MouseEvent& m) override {
        mice.push_back(m);
        return true;
    }
};

// Windows owned by the test, as the application owns them, on a desktop below a menu row.
struct Fixture {
    // The desktop under test; its bounds are set in the constructor before any window is added.
    std::unique_ptr<Desktop> desk = NewDesktop();
    // Keeps the windows alive; the desktop only holds the raw pointers passed to Add.
    std::vector<std::unique_ptr<Window>> owned;

    // The default area starts at row 1, leaving row 0 for a menu row, and spans 80 columns and 23
    // rows.
    explicit Fixture(Rect area = {0, 1, 80, 23}) { desk->SetBounds(area); }

    // Bounds are set before the window goes onto the desktop; each added window lands on top and
    // becomes active, as StackingNumbersAndFocus checks. Content may be null, giving an empty
    // interior.
    Window* add(std::string title, Rect r, std::unique_ptr<Widget> content = nullptr) {
        owned.push_back(NewWindow(std::move(title), std::move(content)));
        Window* w = owned.back().get();
        w->SetBounds(r);
        desk->Add(w);
        return w;
    }
    // Only valid for a window created with Probe content; the static_cast checks nothing.
    Probe* probe(Window* w) { return static_cast<Probe*>(w->Content()); }
    // Returned in creation order, not stacking order, so a restack shows up as a changed sequence.
    std::vector<int> numbers() {
        std::vector<int> n;
        for (auto& w : owned) {
            n.push_back(w->Number());
        }
        return n;
    }
};

// The older window gets a single-line frame and the active top window a double-line one, drawn
// over it. The list box holds five items in four rows, so it shows a scroll bar.
TEST(Window, DrawsFrameBoxesTitleNumberAndContentOverOtherWindows) {
    Canvas c(30, 12);
    Fixture f({0, 1, 30, 10});
    f.add("one", {1, 2, 16, 5});
    f.add("main.go", {10, 4, 20, 6}, NewListBox({"alpha", "beta", "gamma", "delta", "eps"}));
    f.desk->Draw(c.Painter(), c.theme);
    EXPECT_EQ(c.Chars(0, 1, 30, 10), Lines({
                                         "░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░",
                                         "░┌─[x] one 1─[■]┐░░░░░░░░░░░░░",
                                         "░│              │░░░░░░░░░░░░░",
                                         "░│        ╔═[x] main.go 2═[■]╗",
                                         "░│        ║alpha            ▲║",
                                         "░└────────║beta             ▓║",
                                         "░░░░░░░░░░║gamma            ░║",
                                         "░░░░░░░░░░║delta            ▼║",
                                         "░░░░░░░░░░╚══════════════════╝",
                                         "░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░",
                                     }));
    EXPECT_EQ(c.Styles(0, 1, 30, 10), Lines({
                                          "DDDDDDDDDDDDDDDDDDDDDDDDDDDDDD",
                                          "DffffftttttffffffDDDDDDDDDDDDD",
                                          "DfbbbbbbbbbbbbbbfssDDDDDDDDDDD",
                                          "DfbbbbbbbbFFFFFTTTTTTTTTFFFFFF",
                                          "DfbbbbbbbbFSSSSSSSSSSSSSSSSSxF",
                                          "DfffffffffFlllllllllllllllllxF",
                                          "DDDsssssssFlllllllllllllllllrF",
                                          "DDDDDDDDDDFlllllllllllllllllxF",
                                          "DDDDDDDDDDFFFFFFFFFFFFFFFFFFFF",
                                          "DDDDDDDDDDDDssssssssssssssssss",
                                      }));
    // Nothing outside the desktop was touched.
    EXPECT_EQ(c.Styles(0, 0, 30, 1), std::string(30, '_'));
    // Rows 0 and 11 lie outside the desktop bounds {0, 1, 30, 10} and keep the canvas's untouched
    // style.
    EXPECT_EQ(c.Styles(0, 11, 30, 1), std::string(30, '_'));
}

// Drawing skips what a window covering the whole desktop hides, and a window skips its
// background under content that paints every cell; nothing of an older frame may show through.
TEST(Desktop, ACoveringWindowLeavesNothingOfWhatIsBelowIt) {
    // Content that reports itself opaque and writes 'o' into every cell of its bounds.
    struct Solid final : Box {
        bool Opaque() const override { return true; }
        void Draw(const Painter& parent, const theme::Theme&) override {
            parent.Sub(bounds).Fill(parent.Sub(bounds).Size(), U'o', platform::Style{});
        }
    };
    Canvas c(12, 6);
    Fixture f({0, 1, 12, 4});
    f.add("one", {1, 1, 8, 3});
    Window* top = f.add("two", {0, 1, 12, 4}, std::make_unique<Solid>());
    // Pre-filling with 'X' makes any cell the desktop fails to repaint visible in the result.
    c.Painter().Fill({0, 0, 12, 6}, U'X', platform::Style{});
    f.desk->Draw(c.Painter(), c.theme);
    // No 'X' remains and nothing of window "one" shows; at width 12 the title does not fit,
    // leaving only the boxes and the number.
    EXPECT_EQ(c.Chars(0, 1, 12, 4), Lines({
                                        "╔═[x]═2═[■]╗",
                                        "║oooooooooo║",
                                        "║oooooooooo║",
                                        "╚══════════╝",
                                    }));
    // Smaller again: the pattern and the lower window come back.
    top->SetBounds({4, 2, 8, 3});
    // Redrawn over the same canvas: the uncovered cells must be repainted with the desktop pattern
    // and the lower window, not left with the old 'o' cells.
    f.desk->Draw(c.Painter(), c.theme);
    EXPECT_EQ(c.Chars(0, 1, 12, 4), Lines({
                                        "░┌─[x]──┐░░░",
                                        "░│  ╔═[x]══╗",
                                        "░└──║oooooo║",
                                        "░░░░╚══════╝",
                                    }));
}

// Each case fixes a window width, title and number and gives the expected top row. The maximise
// box is dropped at width 9; at width 10 the number takes the close box's closing bracket; titles
// are centred or cut with an ellipsis by cell width; a cut through a wide character leaves a blank
// cell before the ellipsis; numbers above nine are not drawn.
TEST(Window, TopRowAtItsNarrowestAndWithALongTitle) {
    struct Case {
        std::string_view name;
        int width;
        std::string title;
        int number;
        std::string_view top;
    };
    const Case cases[] = {
        {"too narrow for the maximise box", 9, "x", 1, "╔═[x]═══╗"},
        {"number over the close box", 10, "x", 3, "╔═[x3═[■]╗"},
        {"title cut with an ellipsis", 30, "abcdefghijklmnopqrstuvwxyz0123", 1,
         "╔═[x] abcdefghijklmnop… 1═[■]╗"},
        {"title fits", 30, "main.go", 2, "╔═[x]═════ main.go ═════2═[■]╗"},
        {"a wide title fits by its cells", 30, "中文.go", 2, "╔═[x]═════ 中文.go ═════2═[■]╗"},
        {"a wide title cut", 30, "中文中文中文中文中文中文", 1, "╔═[x] 中文中文中文中文… 1═[■]╗"},
        {"a cut through a wide character", 30, "a中文中文中文中文中文", 1,
         "╔═[x] a中文中文中文中 … 1═[■]╗"},
        {"a number past nine is not shown", 16, "", 10, "╔═[x]═══════[■]╗"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Canvas c(k.width, 4);
        // The desktop area equals the window's bounds so nothing pushes or cuts the window before
        // drawing.
        Fixture f({0, 0, k.width, 4});
        Window* w = f.add(k.title, {0, 0, k.width, 4});
        w->SetNumber(k.number);
        w->Draw(c.Painter(), c.theme);
        EXPECT_EQ(c.Chars(0, 0, k.width, 1), k.top);
    }
    // A window one column wide draws nothing at all: the whole first row keeps the untouched
    // style.
    Canvas c(4, 4);
    Fixture f({0, 0, 4, 4});
    f.add("x", {0, 0, 1, 3})->Draw(c.Painter(), c.theme);
    EXPECT_EQ(c.Styles(0, 0, 4, 1), "____");
}

// Per the top-row cases, width 7 has no close box and width 9 no maximise box, so clicks on those
// cells fall on plain title row and start a drag instead.
TEST(Window, BoxesThatAreNotDrawnCannotBeClicked) {
    Fixture f;
    Window* narrow = f.add("n", {0, 1, 7, 4});
    int closes = 0;
    // Counting first makes any firing of the close box visible; the true return lets it close.
    narrow->OnClose = [&] { return ++closes > 0; };
    EXPECT_TRUE(f.desk->HandleMouse(press(3, 1)));  // where a close box would be
    EXPECT_TRUE(f.desk->HandleMouse(release(3, 1)));
    EXPECT_EQ(closes, 0);

    Window* nine = f.add("9", {20, 1, 9, 4});
    EXPECT_TRUE(f.desk->HandleMouse(press(25, 1)));  // where a maximise box would be
    EXPECT_TRUE(nine->Dragging());
    EXPECT_TRUE(f.desk->HandleMouse(release(25, 1)));
    EXPECT_FALSE(nine->Maximized());
}

// Numbers follow the stacking order from the bottom: after Next the order {c, a, b} renumbers c, a
// and b as 1, 2 and 3, which read in creation order is {2, 3, 1}.
TEST(Desktop, StackingNumbersAndFocus) {
    Fixture f;
    Window* a = f.add("a", {0, 1, 20, 8}, std::make_unique<Probe>());
    Window* b = f.add("b", {5, 3, 20, 8}, std::make_unique<Probe>());
    Window* c = f.add("c", {10, 5, 20, 8}, std::make_unique<Probe>());
    EXPECT_EQ(f.numbers(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(f.desk->Active(), c);
    EXPECT_TRUE(c->Active());
    EXPECT_FALSE(b->Active());
    EXPECT_TRUE(f.probe(c)->Focused());
    EXPECT_FALSE(f.probe(a)->Focused());

    f.desk->Next();  // c goes to the bottom, b comes up
    EXPECT_EQ(f.desk->Windows(), (std::vector<Window*>{c, a, b}));
    EXPECT_EQ(f.numbers(), (std::vector<int>{2, 3, 1}));
    EXPECT_TRUE(f.probe(b)->Focused());
    EXPECT_FALSE(f.probe(c)->Focused());

    // Number 1 is the bottom window c, which becomes active; 0 and 4 lie outside 1 to Count and
    // are refused.
    EXPECT_TRUE(f.desk->FocusNumber(1));
    EXPECT_EQ(f.desk->Active(), c);
    EXPECT_FALSE(f.desk->FocusNumber(4));
    EXPECT_FALSE(f.desk->FocusNumber(0));

    // Keys go to the active window's content.
    EXPECT_TRUE(f.desk->HandleKey({Key::Rune, U'k', 0}));
    EXPECT_EQ(f.probe(c)->keys.size(), 1u);

    // Removing the active window hands the focus to the new top window b; a second Remove, or
    // Focus on a window no longer there, returns false.
    EXPECT_TRUE(f.desk->Remove(c));
    EXPECT_EQ(f.desk->Active(), b);
    EXPECT_FALSE(c->Active());
    EXPECT_FALSE(f.desk->Remove(c));
    EXPECT_FALSE(f.desk->Focus(c));
    EXPECT_EQ(f.desk->Count(), 2);

    // With no windows left the desktop has no active window and refuses keys; Next, Tile and
    // Cascade are called on an empty desktop with nothing to check but that they return.
    f.desk->Remove(a);
    f.desk->Remove(b);
    EXPECT_EQ(f.desk->Active(), nullptr);
    EXPECT_FALSE(f.desk->HandleKey({Key::Rune, U'k', 0}));
    f.desk->Next();
    f.desk->Tile();
    f.desk->Cascade();
}

// A click where no window lies is not used. A click inside both windows goes to the top one, and
// its content receives press and release with unchanged screen coordinates.
TEST(Desktop, ClickRaisesTheWindowAndInteriorClicksReachItsContent) {
    Fixture f;
    Window* a = f.add("a", {0, 1, 20, 8}, std::make_unique<Probe>());
    Window* b = f.add("b", {10, 3, 20, 8}, std::make_unique<Probe>());
    EXPECT_FALSE(f.desk->HandleMouse(press(50, 20)));  // no window there
    EXPECT_FALSE(f.desk->HandleMouse(release(50, 20)));
    EXPECT_TRUE(f.desk->HandleMouse(press(12, 5)));  // inside both: the top one takes it
    EXPECT_TRUE(f.desk->HandleMouse(release(12, 5)));
    EXPECT_EQ(f.desk->Active(), b);
    EXPECT_EQ(f.probe(b)->mice, (std::vector<MouseEvent>{press(12, 5), release(12, 5)}));

    // A click on a's visible part raises and activates it, and a's content gets the press; b's
    // content receives nothing more.
    EXPECT_TRUE(f.desk->HandleMouse(press(3, 4)));
    EXPECT_EQ(f.desk->Active(), a);
    EXPECT_EQ(f.probe(a)->mice, (std::vector<MouseEvent>{press(3, 4)}));
    EXPECT_EQ(f.probe(b)->mice.size(), 2u);
}

// Pressing the title row starts a move; later positions move the window by the pointer's change.
// From (15, 5) to (45, 9) adds 30 and 4, giving {40, 9}; on to (-2, 30) gives {-7, 30}; the
// release at (-3, 30) moves one more column to {-8, 30} and ends the drag.
TEST(Desktop, DragTheTopRowToMove) {
    Fixture f;
    Window* a = f.add("a", {10, 5, 20, 8});
    Window* b = f.add("b", {40, 5, 20, 8});
    EXPECT_TRUE(f.desk->HandleMouse(press(15, 5)));  // a's title row
    EXPECT_EQ(f.desk->Active(), a);
    EXPECT_TRUE(a->Dragging());
    EXPECT_TRUE(f.desk->HandleMouse(press(45, 9)));  // over b: the drag still owns it
    EXPECT_EQ(a->Bounds(), (Rect{40, 9, 20, 8}));
    // Past the desktop's edge: a window may be dragged partly off it.
    EXPECT_TRUE(f.desk->HandleMouse(press(-2, 30)));
    EXPECT_TRUE(f.desk->HandleMouse(release(-3, 30)));
    EXPECT_EQ(a->Bounds(), (Rect{-8, 30, 20, 8}));
    EXPECT_FALSE(a->Dragging());
    // With no drag and no window under (0, 2), the release is not used and neither window moves.
    EXPECT_FALSE(f.desk->HandleMouse(release(0, 2)));
    EXPECT_EQ(a->Bounds(), (Rect{-8, 30, 20, 8}));
    EXPECT_EQ(b->Bounds(), (Rect{40, 5, 20, 8}));
}

// (39, 14) is the bottom-right frame cell of {10, 5, 30, 10}. Dragging it to (44, 16) adds 5
// columns and 2 rows, giving 35 x 12, and the content keeps the interior inset one cell from each
// side: {11, 6, 33, 10}.
TEST(Desktop, DragTheCornerToResizeDownToTheMinimum) {
    Fixture f;
    Window* w = f.add("w", {10, 5, 30, 10}, std::make_unique<Probe>());
    EXPECT_TRUE(f.desk->HandleMouse(press(39, 14)));
    f.desk->HandleMouse(press(44, 16));
    EXPECT_EQ(w->Bounds(), (Rect{10, 5, 35, 12}));
    EXPECT_EQ(w->Content()->Bounds(), (Rect{11, 6, 33, 10}));
    // Dragging far past the top-left stops at the minimum size, which the last check shows to be
    // 12 x 4; the left and top edges stay put.
    f.desk->HandleMouse(press(0, 1));  // far up and left
    f.desk->HandleMouse(release(0, 1));
    EXPECT_EQ(w->Bounds(), (Rect{10, 5, MinWindowWidth, MinWindowHeight}));
    EXPECT_TRUE(f.probe(w)->mice.empty());

    // Other frame cells do nothing.
    EXPECT_TRUE(f.desk->HandleMouse(press(10, 7)));
    EXPECT_TRUE(f.desk->HandleMouse(release(10, 7)));
    EXPECT_FALSE(w->Dragging());
    EXPECT_EQ(w->Bounds(), (Rect{10, 5, 12, 4}));
}

// The close callback removes and destroys the window from inside the click, so the desktop must
// cope with the window vanishing during its own handling.
TEST(Desktop, CloseAndMaximiseBoxes) {
    Fixture f;
    Window* a = f.add("a", {0, 1, 20, 8});
    Window* w = f.add("w", {10, 5, 30, 10});
    int closes = 0;
    w->OnClose = [&] {
        ++closes;
        // The owner decides, and may destroy the window right here.
        f.desk->Remove(w);
        std::erase_if(f.owned, [&](auto& p) { return p.get() == w; });
        return true;
    };
    // On a window at x 10 and 30 wide, box columns 26 to 28 are screen columns 36 to 38. The
    // window maximises on the press, before the release, filling the desktop {0, 1, 80, 23}.
    EXPECT_TRUE(f.desk->HandleMouse(press(36, 5)));  // maximise box: columns 26 to 28
    EXPECT_TRUE(w->Maximized());
    EXPECT_EQ(w->Bounds(), (Rect{0, 1, 80, 23}));
    f.desk->HandleMouse(release(36, 5));
    // Maximised, the box sits at columns 76 to 78 of the top row; pressing it again restores the
    // bounds held before maximising.
    EXPECT_TRUE(f.desk->HandleMouse(press(77, 1)));  // the box, now at the desktop's edge
    f.desk->HandleMouse(release(77, 1));
    EXPECT_FALSE(w->Maximized());
    EXPECT_EQ(w->Bounds(), (Rect{10, 5, 30, 10}));

    // ToggleMaximize also works on a window that is not active, and leaves the stacking and focus
    // alone.
    f.desk->ToggleMaximize(a);
    EXPECT_TRUE(a->Maximized());
    EXPECT_EQ(f.desk->Active(), w);  // maximising does not raise
    f.desk->ToggleMaximize(a);
    EXPECT_EQ(a->Bounds(), (Rect{0, 1, 20, 8}));

    // Close box columns 2 to 4 of w are screen columns 12 to 14; after the callback only a
    // remains, and it becomes active.
    EXPECT_TRUE(f.desk->HandleMouse(press(13, 5)));  // close box: columns 12 to 14
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(f.owned.size(), 1u);
    EXPECT_EQ(f.desk->Active(), a);
}

// A drag that began in b's content passes over a's maximise and close boxes and into a's content.
// The boxes do not fire, no move starts and b stays active, while a's content still receives the
// moving press and the release under the pointer, hence two events.
TEST(Desktop, AHeldButtonPassingOverAFrameDoesNotPressIt) {
    Fixture f;
    Window* a = f.add("a", {0, 1, 30, 10}, std::make_unique<Probe>());
    Window* b = f.add("b", {40, 1, 30, 10}, std::make_unique<Probe>());
    int maximised = 0;
    a->OnMaximize = [&] { ++maximised; };
    EXPECT_TRUE(f.desk->HandleMouse(press(50, 5)));  // selecting in b's content...
    f.desk->HandleMouse(press(26, 1));               // ...and sliding across a's boxes
    f.desk->HandleMouse(press(3, 1));
    EXPECT_FALSE(a->Dragging());
    f.desk->HandleMouse(press(10, 5));  // into a's content: it still sees the drag
    f.desk->HandleMouse(release(10, 5));
    EXPECT_EQ(maximised, 0);
    EXPECT_EQ(f.desk->Active(), b);
    EXPECT_EQ(f.owned.size(), 2u);
    EXPECT_EQ(f.probe(a)->mice.size(), 2u);
}

// Tiling also un-maximises the fifth window. 80 columns over three columns give 26 each, 23 rows
// over two rows give 11 each, and the windows fill the cells in creation order.
TEST(Desktop, TileFiveWindows) {
    Fixture f({0, 1, 80, 23});
    for (int i = 0; i < 5; ++i) {
        f.add(std::string(1, static_cast<char>('a' + i)), {i, i + 1, 20, 8});
    }
    f.desk->ToggleMaximize(f.owned[4].get());
    f.desk->Tile();
    // Three columns of 26 and two rows of 11; the last row leaves its third cell empty.
    const Rect want[] = {
        {0, 1, 26, 11}, {26, 1, 26, 11}, {52, 1, 26, 11}, {0, 12, 26, 11}, {26, 12, 26, 11}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(f.owned[static_cast<size_t>(i)]->Bounds(), want[i]) << i;
    }
    EXPECT_FALSE(f.owned[4]->Maximized());

    // The unused sixth cell, from column 52 on rows 12 and 13, shows only the desktop pattern.
    Canvas c(80, 25);
    f.desk->Draw(c.Painter(), c.theme);
    EXPECT_EQ(c.Chars(52, 12, 28, 2), Lines({
                                          "░░░░░░░░░░░░░░░░░░░░░░░░░░░░",
                                          "░░░░░░░░░░░░░░░░░░░░░░░░░░░░",
                                      }));

    // Cells never get smaller than the minimum, even when the desktop is; they overlap rather
    // than leave it.
    Fixture tiny({0, 0, 20, 5});
    for (int i = 0; i < 4; ++i) {
        tiny.add("t", {0, 0, 12, 4});
    }
    tiny.desk->Tile();
    EXPECT_EQ(tiny.owned[3]->Bounds(), (Rect{8, 1, 12, 4}));
}

// Three windows on a 100 x 30 desktop with the third maximised: cascading un-maximises it and the
// windows step down and right. The first at {0, 1, 98, 28} and the third at {4, 5, 94, 24} both
// end at column 98 and row 29.
TEST(Desktop, Cascade) {
    Fixture f({0, 1, 100, 30});
    for (int i = 0; i < 3; ++i) {
        f.add("w", {50, 20, 20, 5});
    }
    f.desk->ToggleMaximize(f.owned[2].get());
    f.desk->Cascade();
    EXPECT_EQ(f.owned[0]->Bounds(), (Rect{0, 1, 98, 28}));
    EXPECT_EQ(f.owned[2]->Bounds(), (Rect{4, 5, 94, 24}));
    EXPECT_FALSE(f.owned[2]->Maximized());

    // On 14 x 6, three minimum-size windows must still fit: the third ends exactly at the right
    // and bottom edges, at {2, 2, 12, 4}.
    Fixture small({0, 0, 14, 6});
    for (int i = 0; i < 3; ++i) {
        small.add("w", {0, 0, 12, 4});
    }
    small.desk->Cascade();
    EXPECT_EQ(small.owned[2]->Bounds(), (Rect{2, 2, 12, 4}));
}

// The desktop starts with zero size, so the first SetBounds is the first layout the windows see.
TEST(Desktop, WindowsFollowTheTerminalSize) {
    Fixture f({0, 0, 0, 0});
    Window* right = f.add("right", {50, 5, 30, 10});  // reaches the right edge of 80
    Window* left = f.add("left", {0, 1, 40, 22});
    Window* fixed = f.add("fixed", {70, 20, 20, 8});
    fixed->SetGrow(GrowNone);
    Window* big = f.add("big", {0, 1, 80, 23});
    big->Maximize({0, 1, 80, 23});

    // The first layout only pushes windows inside.
    f.desk->SetBounds({0, 1, 80, 23});
    EXPECT_EQ(right->Bounds(), (Rect{50, 5, 30, 10}));
    // fixed, {70, 20, 20, 8}, overhangs 80 x 23 at row 1 and is pushed in to x 80 - 20 = 60 and y
    // 24 - 8 = 16.
    EXPECT_EQ(fixed->Bounds(), (Rect{60, 16, 20, 8}));

    // Shrinking pulls every window inside and cuts those too large.
    f.desk->SetBounds({0, 1, 60, 15});
    // From 80 x 23 to 60 x 15 the desktop loses 20 columns and 8 rows. left, filling from the
    // top-left, loses the same: 40 x 22 becomes 20 x 14. right, on the right edge, would drop to
    // 10 columns, is held at the minimum 12 and placed at x 60 - 12 = 48. fixed, with GrowNone,
    // keeps its size and moves to x 40, y 16 - 8 = 8. big stays maximised over the new area.
    EXPECT_EQ(right->Bounds(), (Rect{48, 5, 12, 4}));
    EXPECT_EQ(left->Bounds(), (Rect{0, 1, 20, 14}));
    EXPECT_EQ(fixed->Bounds(), (Rect{40, 8, 20, 8}));
    EXPECT_EQ(big->Bounds(), (Rect{0, 1, 60, 15}));

    // Enlarging again gives every window back the size and place it had.
    f.desk->SetBounds({0, 1, 80, 23});
    EXPECT_EQ(big->Bounds(), (Rect{0, 1, 80, 23}));
    EXPECT_EQ(right->Bounds(), (Rect{50, 5, 30, 10}));
    EXPECT_EQ(left->Bounds(), (Rect{0, 1, 40, 22}));
    EXPECT_EQ(fixed->Bounds(), (Rect{60, 16, 20, 8}));
    // big was maximised from {0, 1, 80, 23}, so un-maximising it gives the same rectangle.
    f.desk->ToggleMaximize(big);
    EXPECT_EQ(big->Bounds(), (Rect{0, 1, 80, 23}));

    // A desktop smaller than the minimum window cuts windows to its size.
    f.desk->SetBounds({0, 1, 10, 3});
    EXPECT_EQ(left->Bounds(), (Rect{0, 1, 10, 3}));
}

TEST(Desktop, ATinyTerminalGivesEveryWindowBackWhenItGrows) {
    Fixture f;
    Window* a = f.add("a", {10, 3, 40, 15});
    Window* b = f.add("b", {30, 8, 50, 16});  // reaches the right and bottom edges
    Window* m = f.add("m", {5, 5, 20, 8});
    f.desk->ToggleMaximize(m);
    for (Rect tiny : {Rect{0, 1, 80, 2}, Rect{0, 1, 5, 23}, Rect{0, 1, 3, 1}}) {
        // Identifies the case by width and height, for instance 8002 for 80 x 2.
        SCOPED_TRACE(tiny.W * 100 + tiny.H);
        f.desk->SetBounds(tiny);
        for (Window* w : {a, b, m}) {
            // Intersecting with the tiny desktop changes nothing only if the window lies wholly
            // inside it.
            EXPECT_EQ(w->Bounds().Intersect(tiny), w->Bounds());
        }
        f.desk->SetBounds({0, 1, 80, 23});
        EXPECT_EQ(a->Bounds(), (Rect{10, 3, 40, 15}));
        EXPECT_EQ(b->Bounds(), (Rect{30, 8, 50, 16}));
        EXPECT_EQ(m->Bounds(), (Rect{0, 1, 80, 23}));
    }
    // Moved while small, a window keeps its new place when the terminal grows.
    f.desk->SetBounds({0, 1, 40, 10});
    a->SetBounds({2, 2, 20, 6});
    f.desk->SetBounds({0, 1, 80, 23});
    EXPECT_EQ(a->Bounds(), (Rect{2, 2, 60, 19}));
    f.desk->ToggleMaximize(m);
    EXPECT_EQ(m->Bounds(), (Rect{5, 5, 20, 8}));

    // Tiling or cascading on a desktop too small for the least window size stays inside it.
    f.desk->SetBounds({0, 1, 20, 6});
    // Runs both arrangements through one loop by pointer to member function.
    for (auto arrange : {&Desktop::Tile, &Desktop::Cascade}) {
        (f.desk.get()->*arrange)();
        for (Window* w : {a, b, m}) {
            EXPECT_EQ(w->Bounds().Intersect(f.desk->Bounds()), w->Bounds());
        }
    }
}

}  // namespace
}  // namespace tavrin::ui
