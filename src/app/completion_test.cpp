/*
 * Exercises CompletionBox alone and inside App. The unit tests give hand-built items to Show,
 * drive SetPrefix, HandleKey and Draw, and check Matches, Selected, Top and Bounds. The
 * application tests type into a simulated 80×25 screen, open the box at the real cursor through
 * Fixture, and check the buffer after App::Run has handled keys and clicks.
 */
#include "app/completion.hpp"

#include <gtest/gtest.h>

#include "app/app.hpp"
#include "testkit/sim_screen.hpp"

namespace tavrin::app {
namespace {

using platform::Key;

lsp::CompletionItem item(std::string label, lsp::CompletionItemKind kind = lsp::KindFunction) {
    lsp::CompletionItem i;
    i.Label = std::move(label);
    i.Kind = kind;
    return i;
}

// Labels item100 onwards are all seven characters wide. For n = 30 they run to item129, so the
// prefix "item129" leaves exactly one match.
std::vector<lsp::CompletionItem> numbered(int n) {
    std::vector<lsp::CompletionItem> items;
    for (int i = 0; i < n; ++i) {
        items.push_back(item("item" + std::to_string(100 + i)));
    }
    return items;
}

// Maps match indices back to labels, in the order Matches holds them.
std::vector<std::string> labelsShown(const CompletionBox& box) {
    std::vector<std::string> labels;
    for (int i : box.Matches()) {
        labels.push_back(box.Items()[static_cast<size_t>(i)].Label);
    }
    return labels;
}

const ui::Rect screen{0, 0, 80, 25};

TEST(CompletionBox, FiltersByTheLabelsStartIgnoringCaseInTheServersOrder) {
    CompletionBox box;
    lsp::CompletionItem sprint = item("Sprint");
    sprint.FilterText = "Pri";  // only the label counts
    box.Show({item("Println"), sprint, item("printf")}, "Pri", 10, 5, screen);
    ASSERT_TRUE(box.Visible());
    EXPECT_EQ(labelsShown(box), (std::vector<std::string>{"Println", "printf"}));

    box.SetPrefix("");
    EXPECT_EQ(labelsShown(box).size(), 3U);
    // A word no label continues hides the box; a shorter word does not bring it back.
    box.SetPrefix("Prx");
    EXPECT_FALSE(box.Visible());
    box.SetPrefix("Pr");
    EXPECT_FALSE(box.Visible());

    box.Show({item("Println")}, "zz", 10, 5, screen);
    EXPECT_FALSE(box.Visible());
}

TEST(CompletionBox, ScrollsEightRowsAtATimeWithoutWrapping) {
    CompletionBox box;
    box.Show(numbered(30), "", 10, 5, screen);
    EXPECT_EQ(box.Bounds().H, completionMaxRows + 2);
    box.HandleKey({Key::Up});
    EXPECT_EQ(box.Selected(), 0);
    for (int i = 0; i < 8; ++i) {
        box.HandleKey({Key::Down});
    }
    // Eight Downs select index 8, one past the visible rows 0–7, so the list scrolls by one and
    // Top becomes 1.
    EXPECT_EQ(box.Selected(), 8);
    EXPECT_EQ(box.Top(), 1);

    box.Show(numbered(30), "", 10, 5, screen);
    box.HandleKey({Key::PgDn});
    EXPECT_EQ(box.Selected(), 8);
    EXPECT_EQ(box.Top(), 1);  // matches 2 to 9 shown
    // Each PgDn moves by completionMaxRows: 8, 16, 24, then 29, where it stops at the last match
    // without wrapping. Top becomes 29 − 8 + 1 = 22, keeping the selection on the bottom row.
    for (int i = 0; i < 5; ++i) {
        box.HandleKey({Key::PgDn});
    }
    EXPECT_EQ(box.Selected(), 29);
    EXPECT_EQ(box.Top(), 22);
    // Letters are not the box's: they go on to the editor.
    EXPECT_FALSE(box.HandleKey({Key::Rune, U'a'}));
}

TEST(CompletionBox, PlacesItselfUnderOrAboveTheCursorInsideTheScreen) {
    struct Case {
        std::string name;
        int x, y, items;
        ui::Rect want;
    };
    // Cursor (10,5) with 3 items: X 9 puts the frame one column left, so entries start in the
    // cursor's column; Y 6 is the next row; H is 3 rows plus 2 frame rows. At row 20 the box would
    // pass the 25th row, so it ends on row 19 with Y = 15. At column 75, 74 + 24 passes 80, so X =
    // 80 − 24 = 56.
    const Case cases[] = {
        {"under the cursor, entries in its column", 10, 5, 3, {9, 6, 24, 5}},
        {"column 0 stays on the screen", 0, 5, 3, {0, 6, 24, 5}},
        {"no room below: above, ending on the row above", 10, 20, 3, {9, 15, 24, 5}},
        {"at the right edge: pushed left", 75, 5, 3, {56, 6, 24, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CompletionBox box;
        box.Show(numbered(c.items), "", c.x, c.y, screen);
        EXPECT_EQ(box.Bounds(), c.want);
    }
}

TEST(CompletionBox, FitsItselfToTheMatchesAsTheWordGrows) {
    struct Case {
        std::string name;
        int y;
        ui::Rect all, one;
    };
    // Above the cursor the bottom edge stays on row 19 while H shrinks from 10 to 3, so Y moves
    // from 10 to 17.
    const Case cases[] = {
        {"under the cursor", 5, {9, 6, 24, 10}, {9, 6, 24, 3}},
        {"above the cursor: still ending on the row above", 20, {9, 10, 24, 10}, {9, 17, 24, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CompletionBox box;
        box.Show(numbered(30), "", 10, c.y, screen);
        EXPECT_EQ(box.Bounds(), c.all);
        box.SetPrefix("item129");
        EXPECT_EQ(box.Bounds(), c.one);
        box.SetPrefix("item1");
        EXPECT_EQ(box.Bounds(), c.all);
    }
}

TEST(CompletionBox, CutsALongLabelInsideItsFrameAndDropsTheKind) {
    testkit::SimScreen sim(80, 25);
    auto theme = theme::Default("");
    CompletionBox box;
    // Cursor (2,2) puts the frame on row 3 and the entries on rows 4 and 5. The 100-cell label is
    // capped at completionMaxWidth and cut with "…" against the frame, losing its kind, while the
    // short entry keeps "var".
    box.Show({item(std::string(100, 'x')), item("short", lsp::KindVariable)}, "", 2, 2,
             ui::Rect{0, 0, 80, 25});
    EXPECT_EQ(box.Bounds().W, completionMaxWidth);
    box.Draw(ui::NewPainter(sim), *theme);
    std::string first = sim.Row(4, false);
    std::string second = sim.Row(5, false);
    EXPECT_EQ(first.find("func"), std::string::npos) << first;
    EXPECT_NE(first.find("x…│"), std::string::npos) << first;
    EXPECT_NE(second.find("short"), std::string::npos);
    EXPECT_NE(second.find(" var│"), std::string::npos) << second;
}

// The box in the application: keys and clicks reach it before anything else.
struct Fixture {
    testkit::SimScreen screen{80, 25};
    App app{screen, "tavrin-classic", profile::Profile{}};

    Fixture() {
        app.NewFile();
        // Typing before Show lets the prefix ("Pr") come from the buffer and the box hang from the
        // real cursor.
        screen.InjectText("fmt.Pr");
        app.Run();
        editor::ScreenCell at = app.activeView()->CursorScreenPosition();
        app.Completion().Show({item("Println"), item("Printf")},
                              app.activeView()->WordBeforeCursor(), at.X, at.Y,
                              ui::Rect{0, 0, 80, 25});
    }
    std::string text() { return app.activeView()->Buffer().Text(); }
};

TEST(CompletionInTheApp, TypingFiltersEnterInsertsAndEscapeStaysWithTheBox) {
    {
        Fixture f;
        // The letters reach the editor, and the box filters again against the longer word, Printf,
        // leaving one match.
        f.screen.InjectText("intf");
        f.app.Run();
        ASSERT_TRUE(f.app.Completion().Visible());
        EXPECT_EQ(f.app.Completion().Matches().size(), 1U);
        // One entry, one row: the row that showed the other entry is the editor's again.
        ui::Rect b = f.app.Completion().Bounds();
        EXPECT_EQ(b.H, 3);
        EXPECT_NE(f.screen.Row(b.Y + 1, false).find("Printf"), std::string::npos);
        EXPECT_EQ(f.screen.Row(b.Y + 2, false).find("Println"), std::string::npos);
        EXPECT_EQ(f.screen.Row(b.Y + 3, false).find("Println"), std::string::npos);
        f.screen.InjectKey(Key::Enter);
        f.app.Run();
        EXPECT_EQ(f.text(), "fmt.Printf");  // replaced, and no line break
        EXPECT_FALSE(f.app.Completion().Visible());
    }
    {
        Fixture f;
        f.screen.InjectKey(Key::Esc);
        f.app.Run();
        EXPECT_FALSE(f.app.Completion().Visible());
        EXPECT_EQ(f.text(), "fmt.Pr");
        // Escape closes only the box: the text is unchanged and no modal is left open.
        EXPECT_EQ(f.app.ModalCount(), 0);
    }
}

TEST(CompletionInTheApp, AClickAcceptsAnEntryOrClosesTheBoxAndStillActs) {
    {
        Fixture f;
        ui::Rect b = f.app.Completion().Bounds();
        // Row b.Y is the top frame, so b.Y + 2 holds the second entry.
        f.screen.InjectClick(b.X + 3, b.Y + 2);  // the second entry
        f.app.Run();
        EXPECT_EQ(f.text(), "fmt.Printf");
    }
    {
        Fixture f;
        f.screen.InjectClick(2, 0);  // the File menu, outside the box
        f.app.Run();
        EXPECT_FALSE(f.app.Completion().Visible());
        EXPECT_TRUE(f.app.Menu().Open());
    }
}

}  // namespace
}  // namespace tavrin::app
