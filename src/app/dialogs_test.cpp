/*
 * Tests for the dialog builders: message, confirm, prompt, choice, output, parameters, find and
 * file dialogs, plus the path helpers behind the file dialog. Each builder returns either a bare
 * dialog or a record that holds the dialog and pointers to its controls. The tests drive a dialog
 * only through HandleKey, HandleMouse and Draw, and then read its Result, its Bounds, its controls
 * or the record's accessors. Layout is checked in two ways: as drawn text cut from a simulated
 * screen, and as control rectangles taken relative to the dialog's corner. Some tests move the
 * dialog out of its record, as a modal stack would, to show that the record's accessors still read
 * the same controls.
 */
#include "app/dialogs.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/path.hpp"
#include "base/utf8.hpp"
#include "testkit/events.hpp"
#include "testkit/picture.hpp"
#include "testkit/sim_screen.hpp"
#include "testkit/temp_dir.hpp"
#include "theme/theme.hpp"
#include "ui/painter.hpp"

namespace tavrin::app {
namespace {

using platform::Key;
using platform::KeyEvent;
using testkit::Lines;
using ui::Rect;

// An 80 by 25 screen, the area most dialogs below are sized and centred in.
constexpr Rect screen80{0, 0, 80, 25};

using testkit::key;
// A rune with the Alt modifier, the form the dialogs take as a button's hot key.
KeyEvent alt(char32_t r) { return {Key::Rune, r, platform::ModAlt}; }
// A bare rune. Dialogs with buttons also take it as a hot key (plain n is No), but a focused text
// field takes it as text.
KeyEvent plain(char32_t r) { return {Key::Rune, r, platform::ModNone}; }

// Each byte becomes its own rune event, so callers pass ASCII text only; a multi-byte UTF-8
// character would arrive split into bytes.
void typeText(ui::Dialog& d, std::string_view text) {
    for (char c : text) {
        d.HandleKey({Key::Rune, static_cast<char32_t>(c), platform::ModNone});
    }
}

// A press followed by a release at one cell. Two calls in a row at the same cell are read as a
// double click by the file dialog's list, as the double-click test shows.
void click(ui::Dialog& d, int x, int y) {
    d.HandleMouse({x, y, platform::Button1, 0});
    d.HandleMouse({x, y, platform::ButtonNone, 0});
}

// The dialog's bounds, drawn on a fresh screen with the default theme, as rows of text.
std::string picture(ui::Dialog& d, int screenW, int screenH) {
    // A new screen for each call, so nothing drawn earlier can show up in the region read back.
    testkit::SimScreen screen(screenW, screenH);
    theme::ThemePtr theme = theme::Default("");
    d.Draw(ui::NewPainter(screen), *theme);
    screen.Show();
    // Only the dialog's own rectangle is cut out, so each expected picture starts at the frame's
    // top-left corner.
    Rect b = d.Bounds();
    return screen.Region(b.X, b.Y, b.W, b.H);
}

// Every control's bounds relative to the dialog's corner.
std::vector<Rect> controlPlaces(const ui::Dialog& d) {
    std::vector<Rect> places;
    for (const auto& c : d.Controls()) {
        // For a dialog at {16, 8}, a control at {19, 10, 42, 1} becomes {3, 2, 42, 1}.
        places.push_back(c->Bounds().Move(-d.Bounds().X, -d.Bounds().Y));
    }
    return places;
}

// Each newline starts a new label. A line wider than 42 cells, which is the width of 48 less two
// border columns and two margin columns on each side, wraps at a word boundary. The rows are a
// blank, four text rows, a blank, OK and a blank, which with the border make 10.
TEST(MessageDialog, DrawsOneLabelPerLineWrapsLongOnesAndCentresOK) {
    auto d = NewMessageDialog("Error",
                              "saving main.go failed:\npermission denied\n"
                              "a line far too long to fit into the width of a message box",
                              Rect{0, 0, 52, 12});
    // Centred in 52 by 12: x = (52 - 48) / 2 = 2 and y = (12 - 10) / 2 = 1.
    EXPECT_EQ(d->Bounds(), (Rect{2, 1, 48, 10}));
    EXPECT_EQ(picture(*d, 52, 12), Lines({"╔═══════════════════ Error ════════════════════╗",
                                          "║                                              ║",
                                          "║  saving main.go failed:                      ║",
                                          "║  permission denied                           ║",
                                          "║  a line far too long to fit into the width   ║",
                                          "║  of a message box                            ║",
                                          "║                                              ║",
                                          "║                    ► OK                      ║",
                                          "║                                              ║",
                                          "╚══════════════════════════════════════════════╝"}));
}

// Only four text rows fit in a 10-row screen, after the border, the blank rows and the button row.
// The 56-character path is broken at 42 cells. The 200 x's get one row: 41 of them and an ellipsis
// that marks the cut.
TEST(MessageDialog, TextLongerThanTheScreenIsCutVisiblyAndAWordLongerThanARowIsBroken) {
    std::string cause = "open /very/" + std::string(50, 'd') + "/main.go: permission denied; " +
                        std::string(200, 'x');
    auto d = NewMessageDialog("Error", cause, Rect{0, 0, 52, 10});
    // The dialog takes all 10 rows, so its top is at 0.
    EXPECT_EQ(d->Bounds(), (Rect{2, 0, 48, 10}));
    // Pads the text to 42 runes between the left border with its margin and the right margin with
    // its border.
    auto row = [](std::string text) {
        return "║  " + text + std::string(42 - utf8::RuneCount(text), ' ') + "  ║";
    };
    EXPECT_EQ(picture(*d, 52, 10),
              Lines({"╔═══════════════════ Error ════════════════════╗", row(""), row("open"),
                     row("/very/" + std::string(36, 'd')),
                     row(std::string(14, 'd') + "/main.go: permission denied;"),
                     row(std::string(41, 'x') + "…"), row(""),
                     "║                    ► OK                      ║", row(""),
                     "╚══════════════════════════════════════════════╝"}));
}

// Rows are measured in screen cells: a wide character takes two, so a row of them holds half as
// many and the frame stays where it is.
TEST(MessageDialog, WideCharactersWrapByTheirCells) {
    // The four wide characters take 8 cells, so the first row holds 8 + 34 = 42 cells. The
    // remaining 6 a's carry over with the space and the second wide word.
    auto d =
        NewMessageDialog("Error", "无法保存" + std::string(40, 'a') + " 文件", Rect{0, 0, 52, 10});
    auto row = [](std::string text) {
        return "║  " + text + std::string(42 - utf8::StringWidth(text), ' ') + "  ║";
    };
    std::string shown = picture(*d, 52, 10);
    EXPECT_NE(shown.find(row("无法保存" + std::string(34, 'a'))), std::string::npos) << shown;
    EXPECT_NE(shown.find(row(std::string(6, 'a') + " 文件")), std::string::npos) << shown;
}

// The check box shows × because the case flag passed in is true.
TEST(FindDialog, DrawsLabelNeedleCheckBoxAndButtons) {
    FindDialog f = NewFindDialog("needle", true, Rect{0, 0, 52, 12});
    EXPECT_EQ(picture(*f.dialog, 52, 12),
              Lines({"╔════════════════════ Find ════════════════════╗",
                     "║                                              ║",
                     "║  Text to find:                               ║",
                     "║  needle                                      ║",
                     "║                                              ║",
                     "║  [×] Case sensitive                          ║",
                     "║                                              ║",
                     "║                     ► OK        Cancel       ║",
                     "║                                              ║",
                     "╚══════════════════════════════════════════════╝"}));
}

// Each case gives the dialog's bounds on the 80 by 25 screen, every control's place relative to
// the dialog's corner in the order Controls returns them, and the index of the control that has
// the focus first.
TEST(Dialogs, SizesPositionsAndFirstFocus) {
    testkit::TempDir tmp;
    struct Case {
        std::string name;
        std::unique_ptr<ui::Dialog> dialog;
        Rect bounds;
        std::vector<Rect> controls;
        int focus;
    };
    std::vector<std::string> twenty(20, "item");
    std::vector<Case> cases;
    // Three labels and OK make four controls. Focus starts on OK at index 3, and the height is 2 +
    // 1 + 3 + 1 + 1 + 1 = 9, centred at y = 8.
    cases.push_back({"message of three lines",
                     NewMessageDialog("T", "a\nb\nc", screen80),
                     {16, 8, 48, 9},
                     {{3, 2, 42, 1}, {3, 3, 42, 1}, {3, 4, 42, 1}, {21, 6, 6, 1}},
                     3});
    // An empty message still gets one label row, so the height is 7 rather than 6.
    cases.push_back({"empty message",
                     NewMessageDialog("T", "", screen80),
                     {16, 9, 48, 7},
                     {{3, 2, 42, 1}, {21, 4, 6, 1}},
                     1});
    // Yes, No and Cancel are 7, 6 and 10 cells wide. Focus index 1 is Yes, the first button after
    // the message label.
    cases.push_back({"confirm",
                     NewConfirmDialog("T", "Save?", screen80),
                     {16, 8, 48, 8},
                     {{3, 2, 42, 1}, {6, 5, 7, 1}, {18, 5, 6, 1}, {29, 5, 10, 1}},
                     1});
    // The caption is at index 0 and the field at index 1, so typing goes to the field first.
    cases.push_back({"prompt",
                     NewPromptDialog("T", "Line number:", "", screen80).dialog,
                     {16, 8, 48, 8},
                     {{3, 2, 42, 1}, {3, 3, 42, 1}, {22, 5, 6, 1}, {32, 5, 10, 1}},
                     1});
    cases.push_back({"choice of three",
                     NewChoiceDialog("T", {"a", "b", "c"}, 0, screen80).dialog,
                     {18, 8, 44, 9},
                     {{3, 2, 38, 3}, {18, 6, 6, 1}, {28, 6, 10, 1}},
                     0});
    // With twenty items the list is 12 rows high rather than 20, and the dialog grows to 18 rows
    // at y = 3.
    cases.push_back({"choice of twenty",
                     NewChoiceDialog("T", twenty, 0, screen80).dialog,
                     {18, 3, 44, 18},
                     {{3, 2, 38, 12}, {18, 15, 6, 1}, {28, 15, 10, 1}},
                     0});
    cases.push_back({"output",
                     NewOutputDialog("T", {}, screen80).dialog,
                     {4, 3, 72, 19},
                     {{3, 2, 66, 13}, {31, 16, 9, 1}},
                     0});
    cases.push_back({"parameters",
                     NewParametersDialog("T", {"pkg", "test"}, {}, screen80).dialog,
                     {16, 7, 48, 10},
                     {{3, 2, 42, 1},
                      {3, 3, 42, 1},
                      {3, 4, 42, 1},
                      {3, 5, 42, 1},
                      {22, 7, 6, 1},
                      {32, 7, 10, 1}},
                     1});
    cases.push_back({"find",
                     NewFindDialog("", false, screen80).dialog,
                     {16, 7, 48, 10},
                     {{3, 2, 42, 1}, {3, 3, 42, 1}, {3, 5, 42, 1}, {22, 7, 6, 1}, {32, 7, 10, 1}},
                     1});
    // The controls are the caption, the name field, the directory list and the buttons. Focus 1
    // puts the cursor in the name field.
    cases.push_back({"file",
                     NewFileDialog("Open", tmp.Path(), screen80).dialog,
                     {12, 3, 56, 18},
                     {{3, 2, 10, 1}, {3, 3, 50, 1}, {3, 5, 50, 9}, {30, 15, 6, 1}, {40, 15, 10, 1}},
                     1});
    for (const Case& c : cases) {
        // Names the case in failure messages, since all cases share one loop.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.dialog->Bounds(), c.bounds);
        EXPECT_EQ(controlPlaces(*c.dialog), c.controls);
        EXPECT_EQ(c.dialog->FocusIndex(), c.focus);
    }
}

// The output dialog's width and height follow the screen between a minimum and a maximum. When the
// minimum exceeds the screen, the dialog sits at the top left and is cut.
TEST(OutputDialog, FollowsTheScreenWithinLimits) {
    struct Case {
        Rect screen;
        Rect bounds;
        int cut = 0;  // rows taken off a dialog taller than the screen
    };
    const Case cases[] = {
        {{0, 0, 60, 25}, {4, 3, 52, 19}},
        {{0, 0, 40, 10}, {0, 1, 40, 8}},       // fills the width; height at its minimum
        {{0, 0, 200, 60}, {50, 18, 100, 24}},  // both at their maximum
        // Larger than the screen: at its top left, cut to its height, the button raised.
        {{0, 0, 30, 5}, {0, 0, 40, 5}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen.W);
        OutputDialog o = NewOutputDialog("make", {"one", "two"}, c.screen);
        EXPECT_EQ(o.dialog->Bounds(), c.bounds);
        Rect list = o.list->Bounds();
        // The list is inset 3 columns on each side and 2 rows from the top, with 4 rows below it
        // for the button, its blank row and the bottom border. For 60 by 25 this gives {7, 5, 46,
        // 13}.
        EXPECT_EQ(list,
                  (Rect{c.bounds.X + 3, c.bounds.Y + 2, c.bounds.W - 6, c.bounds.H + c.cut - 6}));
        EXPECT_EQ(o.list->Items(), (std::vector<std::string>{"one", "two"}));
    }
}

// Each case builds a new dialog, sends its keys in order and checks the result. ResultNone means
// the dialog is still open.
TEST(Dialogs, KeysSetTheResultsOfTheirButtons) {
    using Build = std::function<std::unique_ptr<ui::Dialog>()>;
    Build message = [] { return NewMessageDialog("T", "m", screen80); };
    Build confirm = [] { return NewConfirmDialog("T", "m", screen80); };
    Build prompt = [] { return NewPromptDialog("T", "l", "", screen80).dialog; };
    Build choice = [] { return NewChoiceDialog("T", {"a", "b"}, 1, screen80).dialog; };
    Build output = [] { return NewOutputDialog("T", {"x"}, screen80).dialog; };
    Build form = [] { return NewParametersDialog("T", {"a"}, {}, screen80).dialog; };
    Build find = [] { return NewFindDialog("x", false, screen80).dialog; };
    struct Case {
        std::string name;
        Build build;
        std::vector<KeyEvent> keys;
        ui::Result want;
    };
    // In a prompt, focus starts on the field: a plain c becomes text, Enter there is OK, and two
    // Tabs reach Cancel. Right moves the confirm focus from Yes to No.
    const Case cases[] = {
        {"message Enter", message, {key(Key::Enter)}, ui::ResultOK},
        {"confirm Enter is Yes", confirm, {key(Key::Enter)}, ui::ResultOK},
        {"confirm Alt-N", confirm, {alt(U'n')}, ui::ResultNo},
        {"confirm Alt-C", confirm, {alt(U'c')}, ui::ResultCancel},
        {"confirm Escape", confirm, {key(Key::Esc)}, ui::ResultCancel},
        {"confirm plain n", confirm, {plain(U'n')}, ui::ResultNo},
        {"confirm plain Y", confirm, {plain(U'Y')}, ui::ResultOK},
        {"message plain o", message, {plain(U'o')}, ui::ResultOK},
        {"confirm Right Enter is No", confirm, {key(Key::Right), key(Key::Enter)}, ui::ResultNo},
        {"prompt plain c is text", prompt, {plain(U'c')}, ui::ResultNone},
        {"prompt Enter in the field", prompt, {key(Key::Enter)}, ui::ResultOK},
        {"prompt Tab Tab Enter is Cancel",
         prompt,
         {key(Key::Tab), key(Key::Tab), key(Key::Enter)},
         ui::ResultCancel},
        {"choice Enter in the list", choice, {key(Key::Enter)}, ui::ResultOK},
        {"choice Escape", choice, {key(Key::Esc)}, ui::ResultCancel},
        {"output Alt-C", output, {alt(U'c')}, ui::ResultOK},
        {"form Enter", form, {key(Key::Enter)}, ui::ResultOK},
        {"find Escape", find, {key(Key::Esc)}, ui::ResultCancel},
        {"find Alt-N is Cancel", find, {alt(U'n')}, ui::ResultCancel},
        {"find Alt-O is OK", find, {alt(U'o')}, ui::ResultOK},
        // c is the check box's letter, and check boxes have no hot keys.
        {"find Alt-C presses nothing", find, {alt(U'c')}, ui::ResultNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto d = c.build();
        for (const KeyEvent& k : c.keys) {
            d->HandleKey(k);
        }
        EXPECT_EQ(d->Result(), c.want);
    }
}

TEST(PromptDialog, TypingExtendsTheInitialText) {
    // The initial text puts the cursor after it, at 2, so typed characters append.
    PromptDialog p = NewPromptDialog("Go to line", "Line number:", "12", screen80);
    EXPECT_EQ(p.input->Cursor(), 2);
    typeText(*p.dialog, "34");
    EXPECT_EQ(p.input->Text(), "1234");
}

// The list shows 12 rows (see the table above), so selecting item 15 must scroll the view, and the
// first item is no longer drawn.
TEST(ChoiceDialog, ScrollsTheSelectionIntoView) {
    std::vector<std::string> items;
    for (int i = 0; i < 20; ++i) {
        items.push_back("item " + std::to_string(i));
    }
    ChoiceDialog c = NewChoiceDialog("Windows", items, 15, screen80);
    EXPECT_EQ(c.list->Selected(), 15);
    std::string shown = picture(*c.dialog, 80, 25);
    EXPECT_NE(shown.find("item 15"), std::string::npos);
    EXPECT_EQ(shown.find("item 0 "), std::string::npos);
}

// With no items the list takes no rows beyond its minimum, and the dialog is 6 rows high.
TEST(ChoiceDialog, EmptyListHasNoSelectionButOKStillCloses) {
    ChoiceDialog c = NewChoiceDialog("Problems", {}, 0, screen80);
    EXPECT_EQ(c.dialog->Bounds().H, 6);
    EXPECT_EQ(c.list->Selected(), -1);
    // Enter goes to the focused list, which has nothing to choose, so the dialog stays open; Alt-O
    // still presses OK.
    c.dialog->HandleKey(key(Key::Enter));  // the list takes Enter and chooses nothing
    EXPECT_FALSE(c.dialog->Done());
    c.dialog->HandleKey(alt(U'o'));
    EXPECT_EQ(c.dialog->Result(), ui::ResultOK);
}

TEST(ParametersDialog, FieldsStartFromTheInitialValuesAndAreReadByLabel) {
    // Initial values are matched by label. The value for "other" has no field, and "run" has no
    // value, so its field starts empty.
    ParametersDialog f =
        NewParametersDialog("Test", {"pkg", "run"}, {{"pkg", "./..."}, {"other", "x"}}, screen80);
    EXPECT_EQ(f.fields[0]->Text(), "./...");
    EXPECT_EQ(f.fields[1]->Text(), "");
    // The caption shows the label with a colon.
    auto* caption = dynamic_cast<ui::Label*>(f.dialog->Controls()[2].get());
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->Text(), "run:");

    // Moving the unique_ptr hands over the dialog object itself, not a copy, so the record's field
    // pointers still point into it.
    std::unique_ptr<ui::Dialog> owned = std::move(f.dialog);  // as the modal stack takes it
    // Tab skips the captions and moves from the first field to the second, so the typed text lands
    // under "run".
    owned->HandleKey(key(Key::Tab));
    typeText(*owned, "TestX");
    EXPECT_EQ(f.Values(), (std::map<std::string, std::string>{{"pkg", "./..."}, {"run", "TestX"}}));
}

// The cases fit a dialog of 2N + 6 rows: two fields take 10 rows in the table above, and nine take
// 24. Heights too small for even one field still give 1.
TEST(ParametersDialog, MaxFieldsFollowsTheScreenHeight) {
    const std::pair<int, int> cases[] = {{24, 9}, {25, 9}, {26, 10}, {8, 1}, {7, 1}, {0, 1}};
    for (auto [height, fields] : cases) {
        EXPECT_EQ(MaxParameterFields(height), fields) << height;
    }
    // The most fields that fit do fit.
    std::vector<std::string> labels(static_cast<size_t>(MaxParameterFields(24)), "x");
    // Nine fields of one-letter labels must fit in 24 rows.
    EXPECT_LE(NewParametersDialog("T", labels, {}, screen80).dialog->Bounds().H, 24);
}

TEST(FindDialog, ReadsNeedleAndCaseFlag) {
    // The needle becomes "foo". Tab moves to the check box, and a space flips the case flag from
    // false to true.
    FindDialog f = NewFindDialog("fo", false, screen80);
    typeText(*f.dialog, "o");
    f.dialog->HandleKey(key(Key::Tab));
    typeText(*f.dialog, " ");
    EXPECT_EQ(f.Needle(), "foo");
    EXPECT_TRUE(f.MatchCase());
}

// --- paths ---

// A project directory: hidden entries, directories and files whose byte order differs from a
// case-insensitive one, and a link to a directory.
struct Project {
    // Declared before dir, so the temporary directory exists when dir's initialiser reads its
    // path.
    testkit::TempDir tmp;
    std::string dir = CleanPath(tmp.Path());

    Project() {
        tmp.WriteFile(".git/HEAD", "ref");
        tmp.WriteFile(".env", "");
        tmp.WriteFile("src/main.go", "package main\n");
        tmp.WriteFile("Zeta/z.txt", "");
        tmp.WriteFile("b.txt", "");
        tmp.WriteFile("a.go", "");
        tmp.WriteFile("B.md", "");
        std::error_code ec;
        // The error_code overload reports a failure through the expectation instead of throwing
        // out of the constructor.
        std::filesystem::create_directory_symlink(dir + "/src", dir + "/link", ec);
        EXPECT_FALSE(ec) << ec.message();
    }
    std::string path(std::string_view rel) const { return dir + "/" + std::string(rel); }
};

TEST(FilePaths, SplitStartPath) {
    Project p;
    std::string cwd = CleanPath(std::filesystem::current_path().string());
    // Empty input means the current directory. An existing directory, even a link to one, is the
    // directory with no name. Anything else is split into a parent, cleaned and made absolute, and
    // a name, whether or not the file exists. The root stays the root.
    const std::pair<std::string, StartPoint> cases[] = {
        {"", {cwd, ""}},
        {p.dir, {p.dir, ""}},
        {p.path("src/"), {p.path("src"), ""}},
        {p.path("link"), {p.path("link"), ""}},  // a link to a directory is entered
        {p.path("a.go"), {p.dir, "a.go"}},
        {p.path("new.go"), {p.dir, "new.go"}},
        {p.path("src/../a.go"), {p.dir, "a.go"}},
        {"missing/x.go", {cwd + "/missing", "x.go"}},
        {"/", {"/", ""}},
    };
    for (const auto& [start, want] : cases) {
        EXPECT_EQ(splitStartPath(start), want) << start;
    }
}

TEST(FilePaths, DirectoryEntriesOrderAndHiding) {
    // Hidden entries are dropped. "../" comes first, then directories with a trailing slash, then
    // files, each in byte order, so upper case sorts before lower case ("Zeta/" before "src/",
    // "B.md" before "a.go").
    std::vector<DirectoryEntry> entries = {
        {"b.txt", false}, {"src", true},  {".git", true},  {"B.md", false},
        {".env", false},  {"Zeta", true}, {"a.go", false},
    };
    EXPECT_EQ(directoryEntries(entries),
              (std::vector<std::string>{"../", "Zeta/", "src/", "B.md", "a.go", "b.txt"}));
    // An empty directory still offers the way up.
    EXPECT_EQ(directoryEntries({}), (std::vector<std::string>{"../"}));
}

// --- file dialog ---

TEST(FileDialog, ListsTheStartDirectoryWithTheStartName) {
    Project p;
    FileDialog f = NewFileDialog("Open", p.path("a.go"), screen80);
    EXPECT_EQ(f.Directory(), p.dir);
    EXPECT_EQ(f.dialog->Title(), "Open — " + p.dir);
    // The link is listed as a file although it leads to a directory.
    EXPECT_EQ(f.Entries(),
              (std::vector<std::string>{"../", "Zeta/", "src/", "B.md", "a.go", "b.txt", "link"}));
    EXPECT_EQ(f.list->Items(), f.Entries());
    // Index 0 is "../", while the name field keeps the start name.
    EXPECT_EQ(f.list->Selected(), 0);
    EXPECT_EQ(f.name->Text(), "a.go");
    EXPECT_EQ(f.Path(), p.path("a.go"));
}

TEST(FileDialog, PathJoinsTheTypedNameToTheDirectory) {
    Project p;
    FileDialog f = NewFileDialog("Save as", p.dir, screen80);
    std::string parent = CleanPath(p.dir + "/..");
    // Blank or all-whitespace input gives an empty path. Other input is trimmed; relative names
    // are joined to the directory, and every result is cleaned of "." and "..".
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {" \t ", ""},
        {"  new.go \t", p.path("new.go")},
        {"src/main.go", p.path("src/main.go")},
        {"../up.txt", parent + "/up.txt"},
        {"/abs/./dir/../x.go", "/abs/x.go"},
    };
    for (const auto& [typed, want] : cases) {
        f.name->SetText(typed);
        EXPECT_EQ(f.Path(), want) << typed;
    }
}

TEST(FileDialog, EnterOnATypedDirectoryEntersItAndOnANewNameCloses) {
    Project p;
    FileDialog f = NewFileDialog("Save as", p.dir, screen80);
    // Typing an absolute directory and pressing Enter enters it and clears the name instead of
    // closing.
    typeText(*f.dialog, p.path("src"));
    f.dialog->HandleKey(key(Key::Enter));
    EXPECT_FALSE(f.dialog->Done());
    EXPECT_EQ(f.Directory(), p.path("src"));
    EXPECT_EQ(f.name->Text(), "");
    EXPECT_EQ(f.Entries(), (std::vector<std::string>{"../", "main.go"}));

    // Relative names climb too; the link is followed when typed.
    typeText(*f.dialog, "../link");
    f.dialog->HandleKey(key(Key::Enter));
    EXPECT_EQ(f.Directory(), p.path("link"));

    typeText(*f.dialog, "new.go");
    // A name that is not a directory closes the dialog with OK, and the name is joined to the
    // current directory.
    f.dialog->HandleKey(key(Key::Enter));
    EXPECT_EQ(f.dialog->Result(), ui::ResultOK);
    EXPECT_EQ(f.Path(), p.path("link/new.go"));
}

TEST(FileDialog, MovingTheSelectionFillsTheNameAndEnterInTheListChooses) {
    Project p;
    FileDialog f = NewFileDialog("Open", p.path("a.go"), screen80);
    // Two Downs from "../" pass "Zeta/" and reach "src/". The name field shows it without the
    // slash.
    f.dialog->HandleKey(key(Key::Tab));  // to the list
    f.dialog->HandleKey(key(Key::Down));
    f.dialog->HandleKey(key(Key::Down));
    EXPECT_EQ(f.list->SelectedItem(), "src/");
    EXPECT_EQ(f.name->Text(), "src");
    // Enter on a directory in the list enters it and selects the first row again.
    f.dialog->HandleKey(key(Key::Enter));
    EXPECT_FALSE(f.dialog->Done());
    EXPECT_EQ(f.Directory(), p.path("src"));
    EXPECT_EQ(f.list->Selected(), 0);

    f.dialog->HandleKey(key(Key::Down));
    EXPECT_EQ(f.name->Text(), "main.go");
    f.dialog->HandleKey(key(Key::Up));
    // Moving onto "../" clears the name, and Enter there goes to the parent.
    EXPECT_EQ(f.name->Text(), "");  // "../" names nothing
    f.dialog->HandleKey(key(Key::Enter));
    EXPECT_EQ(f.Directory(), p.dir);

    // End reaches "link", the last entry, and Up moves back to "b.txt", a file, so Enter closes
    // with it.
    f.dialog->HandleKey(key(Key::End));
    EXPECT_EQ(f.name->Text(), "link");
    f.dialog->HandleKey(key(Key::Up));
    f.dialog->HandleKey(key(Key::Enter));
    EXPECT_EQ(f.dialog->Result(), ui::ResultOK);
    EXPECT_EQ(f.Path(), p.path("b.txt"));
}

TEST(FileDialog, OKWithAnEmptyNameActsOnTheListSelection) {
    Project p;
    FileDialog f = NewFileDialog("Open", p.dir, screen80);
    // In the project listing index 2 is "src/", after "../" and "Zeta/".
    f.list->Select(2);  // "src/"
    f.name->SetText("");
    // With an empty name, OK falls back on the list selection and enters the directory.
    f.dialog->HandleKey(key(Key::Enter));  // the name field has the focus: OK
    EXPECT_EQ(f.Directory(), p.path("src"));
    EXPECT_FALSE(f.dialog->Done());
}

TEST(FileDialog, DoubleClickEntersADirectoryWithItsFirstRowSelected) {
    Project p;
    FileDialog f = NewFileDialog("Open", p.dir, screen80);
    Rect list = f.list->Bounds();
    // The list starts scrolled to its top, so its third row is "src/".
    int srcRow = list.Y + 2;
    click(*f.dialog, list.X + 1, srcRow);
    EXPECT_EQ(f.name->Text(), "src");
    click(*f.dialog, list.X + 1, srcRow);
    EXPECT_EQ(f.Directory(), p.path("src"));
    // The second click must not go on to select row 2 of the new listing.
    EXPECT_EQ(f.list->Selected(), 0);
    EXPECT_EQ(f.name->Text(), "");
}

TEST(FileDialog, ParentOfTheRootIsTheRootAndUnreadableDirectoriesOfferTheWayUp) {
    Project p;
    // The root's "../" leads back to the root.
    FileDialog f = NewFileDialog("Open", "/", screen80);
    EXPECT_EQ(f.Directory(), "/");
    ASSERT_FALSE(f.Entries().empty());
    EXPECT_EQ(f.Entries()[0], "../");
    f.choose();
    EXPECT_EQ(f.Directory(), "/");
    EXPECT_EQ(f.Entries()[0], "../");

    // A missing directory and a plain file both list only "../", and choosing it goes back to
    // their parent.
    for (std::string dir : {p.path("missing"), p.path("a.go")}) {
        SCOPED_TRACE(dir);
        f.enter(dir);
        EXPECT_EQ(f.Entries(), (std::vector<std::string>{"../"}));
        f.choose();
        EXPECT_EQ(f.Directory(), p.dir);
    }
}

TEST(FileDialog, TitleShortensALongDirectoryFromTheFront) {
    std::string deep = "/home/someone/projects/tavrin/internal/packages/deep";
    // Ten bytes of ASCII followed by forty two-byte characters.
    std::string umlauts = "/" + std::string(9, 'x');
    for (int i = 0; i < 40; ++i) {
        umlauts += "ö";  // 50 runes, 90 bytes
    }
    std::string fortyOne = "/" + std::string(40, 'd');
    struct Case {
        std::string title, dir, want;
    };
    // A title of 7 bytes leaves room for 41 runes of directory. A longer directory keeps its last
    // 40 runes behind an ellipsis.
    const Case cases[] = {
        {"Save as", "/short", "Save as — /short"},
        {"Save as", deep, "Save as — …" + deep.substr(deep.size() - 40)},
        {"Save as", fortyOne, "Save as — " + fortyOne},  // exactly the room
        {"Save as", fortyOne + "e", "Save as — …" + fortyOne.substr(2) + "e"},
        // The directory counts in characters: cutting bytes would split a character.
        {"Save as", umlauts, "Save as — …" + umlauts.substr(umlauts.size() - 80)},
        // The title counts in bytes: "Öffnen" is 7 of them, leaving room for 41.
        {"Öffnen", fortyOne + "e", "Öffnen — …" + fortyOne.substr(2) + "e"},
        // No useful room left: the directory is shown whole.
        {std::string(45, 't'), deep, std::string(45, 't') + " — " + deep},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dir);
        FileDialog f = NewFileDialog(c.title, "/", screen80);
        f.enter(c.dir);  // need not exist: the title is set all the same
        EXPECT_EQ(f.dialog->Title(), c.want);
    }
}

// The record is destroyed while the dialog lives on, so the dialog must handle Enter and update
// its title from state it owns.
TEST(FileDialog, KeepsWorkingAfterTheRecordHandsOverTheDialog) {
    Project p;
    std::unique_ptr<ui::Dialog> owned;
    {
        FileDialog f = NewFileDialog("Open", p.dir, screen80);
        owned = std::move(f.dialog);
    }
    // The name field has the focus, so the text is typed there, and Enter enters src.
    typeText(*owned, "src");
    owned->HandleKey(key(Key::Enter));
    EXPECT_EQ(owned->Title(), "Open — " + p.path("src"));
}

}  // namespace
}  // namespace tavrin::app
