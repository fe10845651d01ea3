#include "ui/status_bar.hpp"

#include <gtest/gtest.h>

#include "testkit/events.hpp"
#include "ui/test_theme.hpp"

namespace tavrin::ui {
namespace {

using platform::MouseEvent;
using testhelp::Canvas;
using testkit::press;
using testkit::release;

struct Fixture {
    std::vector<std::string> ran;
    std::unique_ptr<StatusBar> bar;

    Fixture() {
        auto item = [this](std::string k, std::string l) {
            return StatusItem{k, l, [this, k] { ran.push_back(k); }};
        };
        bar = NewStatusBar({item("F1", "Help"), item("F2", "Save"), StatusItem{"F3", "Open"},
                            item("F10", "Menu")});
        bar->SetBounds({0, 4, 40, 1});
        bar->SetExtra("Ln 1, Col1");
    }
};

TEST(StatusBar, HintsStopBeforeTheExtraText) {
    Canvas c(40, 5);
    Fixture f;
    f.bar->Draw(c.Painter(), c.theme);
    EXPECT_EQ(c.Chars(0, 4, 40, 1), " F1 Help  F2 Save  F3 Open   Ln 1, Col1 ");
    EXPECT_EQ(c.Styles(0, 4, 40, 1), "aKKaaaaaaaKKaaaaaaaKKaaaaaaaagggggggggga");

    // Wide characters take two cells each.
    f.bar->SetExtra("行 1, 列 1");
    f.bar->Draw(c.Painter(), c.theme);
    EXPECT_EQ(c.Chars(0, 4, 40, 1), " F1 Help  F2 Save  F3 Open   行 1, 列 1 ");

    // Extra text wider than the bar keeps a cell free at each end.
    f.bar->SetExtra(std::string(50, 'x'));
    f.bar->Draw(c.Painter(), c.theme);
    EXPECT_EQ(c.Chars(0, 4, 40, 1), " " + std::string(38, 'x') + " ");
}

TEST(StatusBar, MessageReplacesTheHintsAndTheirClicks) {
    Canvas c(40, 5);
    Fixture f;
    f.bar->SetMessage("main.go: 3 errors, the first on line 12 of 40");
    f.bar->Draw(c.Painter(), c.theme);
    EXPECT_EQ(c.Chars(0, 4, 40, 1), " main.go: 3 errors, the firs…Ln 1, Col1 ");
    EXPECT_TRUE(f.bar->HandleMouse(press(3, 4)));
    EXPECT_TRUE(f.bar->HandleMouse(release(3, 4)));
    EXPECT_TRUE(f.ran.empty());

    f.bar->SetMessage("");
    f.bar->Draw(c.Painter(), c.theme);
    EXPECT_EQ(c.Chars(0, 4, 10, 1), " F1 Help  ");
    EXPECT_TRUE(f.bar->HandleMouse(press(3, 4)));
    EXPECT_EQ(f.ran, (std::vector<std::string>{"F1"}));
}

TEST(StatusBar, ClicksFindTheHintUnderThePointer) {
    Fixture f;
    struct Case {
        int x;
        std::vector<std::string> ran;
    };
    const Case cases[] = {
        {0, {}},                 // left of the first hint
        {1, {"F1"}},             // its key
        {9, {"F1"}},             // its trailing spaces
        {10, {"F2"}},            // the next hint
        {20, {}},                // a hint without an action
        {28, {}},                // not drawn for lack of room: not there either
        {30, {}},     {39, {}},  // the extra text's free cell
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.x);
        f.ran.clear();
        EXPECT_TRUE(f.bar->HandleMouse(press(k.x, 4)));
        EXPECT_TRUE(f.bar->HandleMouse(release(k.x, 4)));
        EXPECT_EQ(f.ran, k.ran);
    }
    f.ran.clear();
    EXPECT_FALSE(f.bar->HandleMouse(press(3, 3)));  // above the bar
    EXPECT_TRUE(f.bar->HandleMouse(press(3, 4)));   // still held: no second press
    EXPECT_TRUE(f.bar->HandleMouse({3, 4, platform::Button3, 0}));
    EXPECT_TRUE(f.ran.empty());
}

}  // namespace
}  // namespace tavrin::ui
