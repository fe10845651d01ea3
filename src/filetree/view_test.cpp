/*
 * Tests View on a 16×5 simulated screen. Fixture makes files in a temporary directory, and start
 * builds a patient tree and a focused view whose OnOpen and OnMessage append to vectors, so start
 * must come before keys or drawing. chars draws the view and returns the screen text, and styles
 * draws it and turns each cell's style into a letter from the legend. The tests drive the view
 * only through HandleKey, HandleMouse, Refresh and Draw, then check what was painted, the
 * selection, and what was opened or reported.
 */
#include "filetree/view.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "testkit/picture.hpp"
#include "testkit/sim_screen.hpp"
#include "testkit/temp_dir.hpp"
#include "ui/painter.hpp"

namespace tavrin::filetree {
namespace {

namespace fs = std::filesystem;
using platform::Color;
using platform::Key;
using platform::Style;
using testkit::Lines;

// Each index gives its own foreground and background, so each theme key the view asks for matches
// exactly one legend letter: '.' text, 'D' directory, 'S' selected, 'u' unfocused, 'r' scroll bar,
// 'x' thumb.
Style styleOf(int i) { return Style{Color::Palette(i), Color::Palette(100 + i)}; }

// A theme with a style of its own for each key the view asks for, and a letter for each.
const testkit::StyleLegend& legend() {
    static const testkit::StyleLegend l = {
        {'.', styleOf(1)}, {'D', styleOf(2)}, {'S', styleOf(3)},
        {'u', styleOf(4)}, {'r', styleOf(5)}, {'x', styleOf(6)},
    };
    return l;
}
theme::Theme testTheme() {
    return theme::Theme("test", "",
                        {{"default", styleOf(9)},
                         {"tree.text", styleOf(1)},
                         {"tree.directory", styleOf(2)},
                         {"tree.selected", styleOf(3)},
                         {"tree.unfocused", styleOf(4)},
                         {"scrollbar", styleOf(5)},
                         {"scrollbar.thumb", styleOf(6)}});
}

platform::KeyEvent key(Key k) { return {k, 0, platform::ModNone}; }
// A press holds Button1, and a release reports no button.
platform::MouseEvent press(int x, int y) { return {x, y, platform::Button1, 0}; }
platform::MouseEvent release(int x, int y) { return {x, y, platform::ButtonNone, 0}; }

// A focused view of a temporary directory filling a 16×5 screen, with what it opened and said.
struct Fixture {
    testkit::TempDir dir;
    testkit::SimScreen screen{16, 5};
    theme::Theme theme = testTheme();
    std::unique_ptr<View> view;
    std::vector<std::string> opened;
    std::vector<std::string> messages;

    explicit Fixture(std::initializer_list<std::string_view> files) {
        for (std::string_view f : files) {
            // A path ending in "/" makes an empty directory instead of a file.
            if (f.ends_with('/')) {
                fs::create_directories(dir.Join(f));
            } else {
                dir.WriteFile(f, "x");
            }
        }
    }
    View& start() {
        // Ten seconds of patience, so every read is taken in by the action that asked for it.
        auto t = New(dir.Path(), TreeOptions{{}, std::chrono::seconds(10)});
        EXPECT_TRUE(t);
        view = NewView(std::move(*t));
        // The view fills the screen, so rows get columns 0 to 14 and the scroll bar sits in column
        // 15.
        view->SetBounds(ui::Rect{0, 0, 16, 5});
        view->SetFocused(true);
        view->OnOpen = [this](const std::string& p) { opened.push_back(p); };
        view->OnMessage = [this](const std::string& m) { messages.push_back(m); };
        return *view;
    }
    void keys(std::initializer_list<Key> ks) {
        for (Key k : ks) {
            EXPECT_TRUE(view->HandleKey(key(k)));
        }
    }
    std::string chars() {
        view->Draw(ui::NewPainter(screen), theme);
        screen.Show();
        return screen.Region(0, 0, 16, 5);
    }
    std::string styles() {
        chars();
        return testkit::StylePicture(screen, 0, 0, 16, 5, legend());
    }
    std::string selected() { return view->Selected() ? view->Selected()->Name() : "(none)"; }
};

TEST(TreeView, DrawsRowsMarkersSelectionAndScrollBar) {
    Fixture f({"cmd/main.go", "cmd/util/u.go", "a.go", "b.go", "c.go"});
    View& v = f.start();
    // Right on the first row opens cmd, since it is a closed directory.
    v.HandleKey(key(Key::Right));  // open cmd
    // util is listed before main.go because directories come first, and the arrows take the top
    // and bottom cells of the last column.
    EXPECT_EQ(f.chars(), Lines({
                             "▼ cmd          ▲",
                             "  ▶ util       ▓",
                             "    main.go    ░",
                             "  a.go         ░",
                             "  b.go         ▼",
                         }));
    // The selected row is highlighted across all 15 columns. The directory style covers only the 8
    // cells of "  ▶ util", and the rest of that row keeps the text style it was cleared with.
    // Arrows and thumb use the thumb style, the track the scroll bar style.
    EXPECT_EQ(f.styles(), Lines({
                              "SSSSSSSSSSSSSSSx",
                              "DDDDDDDD.......x",
                              "...............r",
                              "...............r",
                              "...............x",
                          }));
    v.SetFocused(false);
    // Losing focus switches the selected row to the unfocused style.
    EXPECT_EQ(f.styles().substr(0, 16), "uuuuuuuuuuuuuuux");

    // The selection scrolls into view; long names are cut with an ellipsis.
    v.SetFocused(true);
    v.HandleKey(key(Key::End));
    EXPECT_EQ(f.chars(), Lines({
                             "  ▶ util       ▲",
                             "    main.go    ░",
                             "  a.go         ░",
                             "  b.go         ▓",
                             "  c.go         ▼",
                         }));
    // There are six rows, so End selects row 5, and a height of 5 makes row 1 the first one shown.
    EXPECT_EQ(v.Top(), 1);
    fs::rename(f.dir.Join("c.go"), f.dir.Join("a-very-long-name.go"));
    v.Refresh();
    f.chars();
    // "a-very-long-name.go" sorts before "a.go" because '-' (0x2D) is less than '.' (0x2E). That
    // puts it at row 3, which is screen row 2 with top 1, where it is cut to 15 columns ending in
    // "…".
    EXPECT_EQ(f.screen.Row(2), "  a-very-long-…░");
}

TEST(TreeView, Keys) {
    Fixture f({"a/b/c/deep.go", "a/b/file.go", "a/z.go", "top.go"});
    View& v = f.start();
    // The four presses open a, step to b, open b and step to c.
    f.keys({Key::Right, Key::Right, Key::Right, Key::Right});  // open a, down, open b, down
    EXPECT_EQ(f.selected(), "c");
    f.keys({Key::Down});
    EXPECT_EQ(f.selected(), "file.go");
    // Left on a file selects its directory, a second Left closes it, a third goes up again.
    f.keys({Key::Left});
    EXPECT_EQ(f.selected(), "b");
    EXPECT_TRUE(v.Selected()->Expanded());
    f.keys({Key::Left});
    EXPECT_FALSE(v.Selected()->Expanded());
    f.keys({Key::Left});
    EXPECT_EQ(f.selected(), "a");
    // Home selects a, and Left on an open directory closes it.
    f.keys({Key::Home, Key::Left});
    EXPECT_EQ(f.selected(), "a") << "closes a";
    // Left on a closed directory at depth 0 has no shallower row to go to.
    f.keys({Key::Left});
    EXPECT_EQ(v.SelectedRow(), 0) << "nothing above the first row";
    // Up clamps at row 0, and Enter toggles a open again.
    f.keys({Key::Up, Key::Enter});
    EXPECT_EQ(v.SelectedRow(), 0);
    EXPECT_TRUE(v.Selected()->Expanded()) << "Enter opens a directory";
    f.keys({Key::End});
    EXPECT_EQ(f.selected(), "top.go");
    // Down on the last row stays there, and Enter hands top.go to OnOpen.
    f.keys({Key::Down, Key::Enter});
    EXPECT_EQ(f.opened, (std::vector<std::string>{f.dir.Join("top.go")}));
    f.keys({Key::PgUp});
    EXPECT_EQ(v.SelectedRow(), 0);
    // b is closed, so the rows are a, b, z.go and top.go; 0 plus a page of 5 clamps to 3.
    f.keys({Key::PgDn});
    EXPECT_EQ(v.SelectedRow(), 3) << "a, b, z.go, top.go: the last row";
    EXPECT_FALSE(v.HandleKey(key(Key::Tab)));
    v.SetFocused(false);
    EXPECT_FALSE(v.HandleKey(key(Key::Down))) << "keys only while focused";
}

TEST(TreeView, Mouse) {
    Fixture f({"dir/in.go", "a.go", "b.go"});
    View& v = f.start();
    // A press selects; a second press on the selected row chooses it.
    EXPECT_TRUE(v.HandleMouse(press(3, 1)));
    // A release between presses makes the next press a new one rather than a held button, which
    // the tracker would report as a drag.
    v.HandleMouse(release(3, 1));
    EXPECT_EQ(f.selected(), "a.go");
    v.HandleMouse(press(3, 1));
    v.HandleMouse(release(3, 1));
    EXPECT_EQ(f.opened, (std::vector<std::string>{f.dir.Join("a.go")}));
    v.HandleMouse(press(3, 0));
    v.HandleMouse(release(3, 0));
    v.HandleMouse(press(3, 0));
    v.HandleMouse(release(3, 0));
    EXPECT_TRUE(v.Selected()->Expanded()) << "the second press unfolds a directory";
    v.HandleMouse(press(3, 0));
    v.HandleMouse(release(3, 0));
    EXPECT_FALSE(v.Selected()->Expanded()) << "and the next folds it";
    // Dragging over the rows selects without choosing.
    v.HandleMouse(press(3, 2));
    v.HandleMouse(press(3, 0));  // a terminal reports a drag as a held button
    v.HandleMouse(release(3, 0));
    EXPECT_EQ(f.selected(), "dir");
    EXPECT_FALSE(v.Selected()->Expanded());
    // Below the last row: the last row.
    v.HandleMouse(press(3, 4));
    v.HandleMouse(release(3, 4));
    EXPECT_EQ(f.selected(), "b.go");
    EXPECT_EQ(f.opened.size(), 1u);
    // The wheel moves up by 3 from row 2, which clamps to 0.
    EXPECT_TRUE(v.HandleMouse({3, 2, platform::WheelUp, 0}));
    EXPECT_EQ(v.SelectedRow(), 0);
    // x 20 is past the 16-column view, so the event is not taken.
    EXPECT_FALSE(v.HandleMouse(press(20, 2))) << "outside the view";
}

TEST(TreeView, RefreshKeepsTheSelectionOnItsPathOrAtItsRow) {
    Fixture f({"a.go", "b.go", "c.go"});
    View& v = f.start();
    f.keys({Key::Down, Key::Down});
    EXPECT_EQ(f.selected(), "c.go");
    // "0.go" sorts first because '0' is less than 'a', which pushes c.go down to row 3.
    f.dir.WriteFile("0.go", "x");
    v.Refresh();
    EXPECT_EQ(f.selected(), "c.go") << "follows its path";
    EXPECT_EQ(v.SelectedRow(), 3);
    fs::remove(f.dir.Join("c.go"));
    v.Refresh();
    // c.go is gone, so row 3 of three rows is clamped to 2, which is b.go.
    EXPECT_EQ(v.SelectedRow(), 2) << "gone: the row, limited to the rows";
    EXPECT_EQ(f.selected(), "b.go");
    // F5 refreshes once before the files are removed; CtrlR then refreshes into an empty tree.
    f.keys({Key::F5});
    fs::remove(f.dir.Join("b.go"));
    fs::remove(f.dir.Join("a.go"));
    fs::remove(f.dir.Join("0.go"));
    f.keys({Key::CtrlR});
    EXPECT_EQ(v.Selected(), nullptr);
    f.chars();
    // An empty tree draws blank rows, but the scroll bar's arrows are still drawn.
    EXPECT_EQ(f.screen.Row(0), "               ▲");
    // Each of these keys finds no row and leaves selected_ at 0.
    f.keys({Key::Enter, Key::Down, Key::End, Key::Left, Key::Right});
    EXPECT_EQ(v.SelectedRow(), 0) << "an empty tree takes keys harmlessly";
}

// A directory that cannot be read opens empty and says why in the status line; one that has
// disappeared since it was listed likewise, and the next refresh drops it.
TEST(TreeView, UnreadableDirectoryShowsEmptyWithAMessage) {
    Fixture f({"gone/x.go", "locked/secret.go"});
    // The superuser ignores the mode of 0, so for root locked opens normally and gives no message.
    bool root = ::geteuid() == 0;  // reads every directory
    ASSERT_EQ(::chmod(f.dir.Join("locked").c_str(), 0), 0);
    View& v = f.start();
    // gone was already listed, so the tree still shows it after it is removed from disk.
    fs::remove_all(f.dir.Join("gone"));
    // Enter on gone opens it; the failed read leaves it empty and sends a message.
    f.keys({Key::Enter});
    EXPECT_TRUE(v.Selected()->Expanded());
    f.chars();
    EXPECT_EQ(f.screen.Row(0), "▼ gone         ▲");
    EXPECT_EQ(f.screen.Row(1), "▶ locked       ▓");
    f.keys({Key::Down, Key::Enter});
    std::vector<std::string> want = {"reading " + f.dir.Join("gone") +
                                     ": no such file or directory"};
    if (!root) {
        want.push_back("reading " + f.dir.Join("locked") + ": permission denied");
        f.chars();
        EXPECT_EQ(f.screen.Row(1), "▼ locked       ▓");
        // The row below locked is blank because locked has no children.
        EXPECT_EQ(f.screen.Row(2), "               ░");
    }
    // Messages arrive in the order the directories were opened, each one passed through
    // DisplayName.
    EXPECT_EQ(f.messages, want);
    ::chmod(f.dir.Join("locked").c_str(), 0700);
    // The refresh drops gone, and the selection follows locked's path up to row 0.
    v.Refresh();
    EXPECT_EQ(f.selected(), "locked");
    EXPECT_EQ(v.SelectedRow(), 0) << "gone is dropped";
}

// A name made to act on the terminal is shown as harmless characters, and choosing it opens
// exactly the file on disk.
TEST(TreeView, HostileNamesShowSafelyAndOpenTheRightFile) {
    // The name holds raw ESC and BEL bytes.
    const std::string escape = "\x1b]0;pwned\x07\x1b[2J.go";
    const std::string invalid = "bad\xff\xfe.go";
    Fixture f({});
    f.dir.WriteFile(escape, "x");
    f.dir.WriteFile(invalid, "x");
    View& v = f.start();
    std::string shown = f.chars();
    // No raw ESC or BEL byte may reach the screen text.
    EXPECT_EQ(shown.find('\x1b'), std::string::npos);
    EXPECT_EQ(shown.find('\x07'), std::string::npos);
    // Every cell is checked for a C0 control, DEL or a C1 control.
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 16; ++x) {
            char32_t r = f.screen.CellAt(x, y).Rune;
            EXPECT_FALSE(r < 0x20 || (r >= 0x7f && r < 0xa0)) << "control at " << x << "," << y;
        }
    }
    // The ESC and BEL bytes appear as their control pictures instead.
    EXPECT_NE(shown.find("␛]0;pwned␇␛["), std::string::npos) << shown;
    EXPECT_NE(shown.find("bad\ufffd\ufffd.go"), std::string::npos) << shown;
    // The escape name sorts first because its ESC byte (0x1B) is less than 'b'. So Enter opens it,
    // Down moves to the second file, and Enter opens that one.
    f.keys({Key::Enter, Key::Down, Key::Enter});
    // The paths handed to OnOpen are the exact bytes on disk, not the names as shown.
    EXPECT_EQ(f.opened, (std::vector<std::string>{f.dir.Join(escape), f.dir.Join(invalid)}));
    // Title shows the root's name the same way the rows do, through DisplayName.
    EXPECT_EQ(v.Title(), DisplayName(fs::path(f.dir.Path()).filename().string()));
}

}  // namespace
}  // namespace tavrin::filetree
