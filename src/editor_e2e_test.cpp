// The built editor in a real terminal, used as a person would: tmux runs build/tavrin-go, the
// test types with send-keys and reads the screen with capture-pane, and checks the files on disk.
#include <signal.h>

#include <filesystem>
#include <fstream>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/utf8.hpp"
#include "testkit/temp_dir.hpp"
#include "testkit/tmux.hpp"

namespace tavrin {
namespace {

using testkit::ShellQuote;
using testkit::Tmux;

std::string editorBinary() { return TAVRIN_EDITOR_BINARY; }

// A raw SGR mouse report for a press or release of button 1 at the 0-based cell (x, y), as the
// hex bytes `send-keys -H` takes: tmux passes on mouse input only from a real client.
std::vector<std::string> mouseBytes(int x, int y, bool press) {
    std::string seq = fmt::format("\x1b[<0;{};{}{}", x + 1, y + 1, press ? 'M' : 'm');
    std::vector<std::string> args = {"-H"};
    for (unsigned char c : seq) {
        args.push_back(fmt::format("{:02x}", c));
    }
    return args;
}

// Runs the editor on `args` in a 100×30 pane; the exit status lands in <dir>/status.
struct Editor {
    testkit::TempDir dir;
    std::unique_ptr<Tmux> tmux;

    explicit Editor(const std::string& args,
                    const std::function<void(testkit::TempDir&)>& setup = {}) {
        if (setup) {
            setup(dir);
        }
        std::string cmd =
            fmt::format("{} -no-lsp {}; echo $? > status", ShellQuote(editorBinary()), args);
        tmux = std::make_unique<Tmux>(100, 30, cmd, dir.Path());
    }
    bool waitExit() {
        return Tmux::Eventually([&] { return !dir.ReadFile("status").empty(); });
    }
    std::string status() { return dir.ReadFile("status"); }
};

#define REQUIRE_TMUX()                           \
    if (!Tmux::Available()) {                    \
        GTEST_SKIP() << "tmux is not installed"; \
    }

TEST(EditorEndToEnd, EditSaveFindGoToLineAndQuit) {
    REQUIRE_TMUX();
    Editor e("main.go", [](testkit::TempDir& d) {
        d.WriteFile("main.go", "package main\n\nfunc main() {\n\tprintln(\"hi\")\n}\n");
        d.WriteFile("other.go", "package main\n// other file\n");
    });
    Tmux& t = *e.tmux;
    ASSERT_TRUE(t.WaitForText("package main")) << t.Screen();
    EXPECT_NE(t.Capture()[0].find("File"), std::string::npos);

    // Type at the start, select "package" with Shift, cut it and paste it at the end of line 1.
    t.SendText("// ");
    t.SendKeys({"Home"});
    t.SendKeys({"Right", "Right", "Right"});
    for (int i = 0; i < 7; ++i) {
        t.SendKeys({"S-Right"});
    }
    t.SendKeys({"C-x", "End", "C-v"});
    ASSERT_TRUE(t.WaitForText("//  mainpackage")) << t.Screen();
    // Undo the paste, then save.
    t.SendKeys({"C-z"});
    ASSERT_TRUE(t.WaitForText("//  main ")) << t.Screen();
    t.SendKeys({"F2"});
    ASSERT_TRUE(t.WaitForText("Saved main.go")) << t.Screen();
    EXPECT_EQ(e.dir.ReadFile("main.go"), "//  main\n\nfunc main() {\n\tprintln(\"hi\")\n}\n");

    // Find a word: the cursor lands at the end of the match.
    t.SendKeys({"C-f"});
    ASSERT_TRUE(t.WaitForText("Text to find:")) << t.Screen();
    t.SendText("println");
    t.SendKeys({"Enter"});
    ASSERT_TRUE(t.WaitForText(" 4:9")) << t.Screen();

    // Go to line 3.
    t.SendKeys({"C-g"});
    ASSERT_TRUE(t.WaitForText("Line number:")) << t.Screen();
    t.SendText("3");
    t.SendKeys({"Enter"});
    ASSERT_TRUE(t.WaitForText(" 3:1")) << t.Screen();

    // Open the second file through the file dialog.
    t.SendKeys({"F3"});
    ASSERT_TRUE(t.WaitForText("Open — ")) << t.Screen();
    // The name field starts with the active file's name.
    for (int i = 0; i < 7; ++i) {
        t.SendKeys({"BSpace"});
    }
    t.SendText("other.go");
    t.SendKeys({"Enter"});
    ASSERT_TRUE(t.WaitForText("// other file")) << t.Screen();

    // Open the Window menu with the mouse and choose Tile.
    int windowTitle = static_cast<int>(t.Capture()[0].find("Window"));
    ASSERT_GT(windowTitle, 0);
    auto press = mouseBytes(windowTitle + 1, 0, true);
    press.insert(press.begin(), "send-keys");
    press.insert(press.begin() + 1, {"-t", "t"});
    t.Run(press);
    auto release = mouseBytes(windowTitle + 1, 0, false);
    release.insert(release.begin(), {"send-keys", "-t", "t"});
    t.Run(release);
    ASSERT_TRUE(t.WaitForText("Cascade")) << t.Screen();
    // Wait for the lone Escape to be taken as such: a key within the escape timeout after it
    // would arrive as an Alt chord instead.
    t.SendKeys({"Escape"});
    ASSERT_TRUE(Tmux::Eventually([&] { return t.Screen().find("Cascade") == std::string::npos; }))
        << t.Screen();

    // A resize redraws at the new size.
    t.Resize(80, 24);
    ASSERT_TRUE(Tmux::Eventually([&] {
        auto rows = t.Capture();
        return rows.size() == 24 && rows[23].find("F10 Menu") != std::string::npos;
    })) << t.Screen();

    // Make a change, then quit: the question names the file; No quits without saving.
    t.SendText("x");
    t.SendKeys({"M-x"});
    ASSERT_TRUE(t.WaitForText("other.go * has unsaved changes. Save them?")) << t.Screen();
    t.SendKeys({"M-n"});
    ASSERT_TRUE(e.waitExit()) << t.Screen();
    EXPECT_EQ(e.status(), "0\n");
    EXPECT_EQ(e.dir.ReadFile("other.go"), "package main\n// other file\n");
    EXPECT_EQ(t.Display("#{alternate_on}"), "0");
    EXPECT_EQ(t.Display("#{mouse_any_flag}"), "0");
    EXPECT_EQ(t.Display("#{cursor_flag}"), "1");
}

// The style escape that stands right before the first `word` on the pane, read with colours.
std::string styleBefore(Tmux& t, const std::string& word) {
    for (const std::string& row : t.Capture(true)) {
        size_t at = row.find(word);
        if (at == std::string::npos) {
            continue;
        }
        size_t esc = row.rfind("\x1b[", at);
        if (esc == std::string::npos) {
            return {};
        }
        return row.substr(esc, row.find('m', esc) + 1 - esc);
    }
    return {};
}

TEST(EditorEndToEnd, TypingIntoATenMegabyteLineKeepsEveryByteAndItsColours) {
    REQUIRE_TMUX();
    std::string line;
    for (int i = 0; line.size() < (size_t{10} << 20); ++i) {
        line += fmt::format("function f{0}(a){{return \"s{0}\"+a}}", i);
    }
    line += "var lastOne=1;";
    Editor e("min.js", [&](testkit::TempDir& d) { d.WriteFile("min.js", line); });
    Tmux& t = *e.tmux;
    ASSERT_TRUE(t.WaitForText("function f0(a)", std::chrono::seconds(30))) << t.Screen();
    // The cursor cell covers the first letter of the line, so this is the second "function".
    std::string keyword = styleBefore(t, "function");
    ASSERT_FALSE(keyword.empty()) << t.Screen();

    // No ";" at the end of what tmux sends: it would take it for the end of its command.
    t.SendText("a0=1,");
    ASSERT_TRUE(t.WaitForText("a0=1,function f0(a)", std::chrono::seconds(30))) << t.Screen();
    t.SendKeys({"End"});
    ASSERT_TRUE(t.WaitForText("var lastOne=1;", std::chrono::seconds(30))) << t.Screen();
    t.SendText("function zz(){}");
    ASSERT_TRUE(t.WaitForText("var lastOne=1;function zz(){}", std::chrono::seconds(30)))
        << t.Screen();
    // Coloured there as at the start of the line.
    EXPECT_EQ(styleBefore(t, "function"), keyword) << t.Screen();
    t.SendKeys({"F2"});
    ASSERT_TRUE(t.WaitForText("Saved min.js", std::chrono::seconds(30))) << t.Screen();
    EXPECT_TRUE(e.dir.ReadFile("min.js") == "a0=1," + line + "function zz(){}");
    t.SendKeys({"M-x"});
    ASSERT_TRUE(e.waitExit()) << t.Screen();
}

TEST(EditorEndToEnd, GoingToTheEndOfAHundredMegabyteFileShowsItsColours) {
    REQUIRE_TMUX();
    // Every block leaves a raw string open over a line end: a wrong line state at the end would
    // colour the last lines as a string.
    std::string text = "// first comment\npackage main\n\n";
    std::string block = "func f() string {\n\treturn `raw\ntext` /* c\nd */\n}\n\n";
    while (text.size() < (size_t{100} << 20)) {
        text += block;
    }
    text += "var last = `x\ny`\n// last comment\n";
    Editor e("big.go", [&](testkit::TempDir& d) { d.WriteFile("big.go", text); });
    Tmux& t = *e.tmux;
    ASSERT_TRUE(t.WaitForText("// first comment", std::chrono::seconds(60))) << t.Screen();
    std::string comment = styleBefore(t, "first comment");  // the cursor covers the first "/"
    ASSERT_FALSE(comment.empty()) << t.Screen();
    std::string keyword = styleBefore(t, "package");

    t.SendKeys({"C-End"});
    ASSERT_TRUE(t.WaitForText("// last comment", std::chrono::seconds(60))) << t.Screen();
    EXPECT_EQ(styleBefore(t, "last comment"), comment) << t.Screen();
    EXPECT_EQ(styleBefore(t, "var"), keyword) << t.Screen();
    t.SendKeys({"M-x"});
    ASSERT_TRUE(e.waitExit()) << t.Screen();
}

TEST(EditorEndToEnd, NewPathIsCreatedBySave) {
    REQUIRE_TMUX();
    Editor e("new.go");
    Tmux& t = *e.tmux;
    ASSERT_TRUE(t.WaitForText("new.go")) << t.Screen();
    t.SendText("package x");
    t.SendKeys({"Enter", "F2"});
    ASSERT_TRUE(t.WaitForText("Saved new.go")) << t.Screen();
    EXPECT_EQ(e.dir.ReadFile("new.go"), "package x\n");
    t.SendKeys({"M-x"});
    ASSERT_TRUE(e.waitExit()) << t.Screen();
}

TEST(EditorEndToEnd, UnreadableFileShowsCannotOpenThenTheNext) {
    REQUIRE_TMUX();
    // Tests may run as root, who can read any file: a directory is what cannot be opened.
    Editor e("adir b.go", [](testkit::TempDir& d) {
        std::filesystem::create_directory(d.Join("adir"));
        d.WriteFile("b.go", "package b\n");
    });
    Tmux& t = *e.tmux;
    ASSERT_TRUE(t.WaitForText("Cannot open")) << t.Screen();
    EXPECT_TRUE(t.WaitForText("package b")) << t.Screen();
    t.SendKeys({"Enter"});
    t.SendKeys({"M-x"});
    ASSERT_TRUE(e.waitExit()) << t.Screen();
    EXPECT_EQ(e.status(), "0\n");
}

TEST(EditorEndToEnd, ProjectSettingsChooseTheThemeAndAutosave) {
    REQUIRE_TMUX();
    Editor e("a.go", [](testkit::TempDir& d) {
        d.WriteFile(".tavrin-go/settings.toml",
                    "[editor]\ntheme = \"tavrin-dark\"\nautosave = true\n"
                    "autosave_delay = \"300ms\"\n");
        d.WriteFile("a.go", "package a\n");
    });
    Tmux& t = *e.tmux;
    ASSERT_TRUE(t.WaitForText("package a")) << t.Screen();
    t.SendKeys({"M-h", "a"});
    ASSERT_TRUE(t.WaitForText("Theme:  Tavrin Dark")) << t.Screen();
    t.SendKeys({"Enter"});

    // Written by itself shortly after typing stops, and quitting asks nothing.
    t.SendText("x");
    ASSERT_TRUE(Tmux::Eventually([&] { return e.dir.ReadFile("a.go") == "xpackage a\n"; }))
        << t.Screen();
    t.SendKeys({"M-x"});
    ASSERT_TRUE(e.waitExit()) << t.Screen();
    EXPECT_EQ(e.status(), "0\n");
}

TEST(EditorEndToEnd, BrokenProjectSettingsAreReportedOnceAndDefaultsUsed) {
    REQUIRE_TMUX();
    Editor e("2> err", [](testkit::TempDir& d) {
        d.WriteFile(".tavrin-go/settings.toml",
                    "[editor]\ntheme = \"tavrin-dark\"\nautosave_delay = \"2\"\n");
    });
    Tmux& t = *e.tmux;
    ASSERT_TRUE(t.WaitForText("Untitled")) << t.Screen();
    // Standard error is hidden behind the editor's screen, so the status line says it too (cut
    // where the cursor position and the language server's state begin).
    EXPECT_TRUE(t.WaitForText("autosave_delay \"2\" is not")) << t.Screen();
    t.SendKeys({"M-h", "a"});
    ASSERT_TRUE(t.WaitForText("Theme:  Tavrin Classic")) << t.Screen();
    t.SendKeys({"Enter", "M-x"});
    ASSERT_TRUE(e.waitExit()) << t.Screen();
    EXPECT_EQ(e.status(), "0\n");
    EXPECT_EQ(e.dir.ReadFile("err"),
              fmt::format(
                  "tavrin-go: reading {}: autosave_delay \"2\" is not a duration such as "
                  "\"2s\"\n",
                  std::filesystem::canonical(e.dir.Path()).string() + "/.tavrin-go/settings.toml"));
}

TEST(EditorEndToEnd, UnknownThemeIsReportedInTheStatusLine) {
    REQUIRE_TMUX();
    Editor e("-theme no-such-theme");
    Tmux& t = *e.tmux;
    ASSERT_TRUE(t.WaitForText("Untitled")) << t.Screen();
    EXPECT_TRUE(t.WaitForText("no-such-theme")) << t.Screen();
    t.SendKeys({"M-x"});
    ASSERT_TRUE(e.waitExit()) << t.Screen();
}

// F9 shows the working directory; a directory unfolds, a file in it opens, and a file saved under
// a new name appears in the tree.
TEST(EditorEndToEnd, ProjectTreeOpensFilesAndShowsSavedOnes) {
    REQUIRE_TMUX();
    Editor e("b.go", [](testkit::TempDir& d) {
        d.WriteFile("b.go", "package b\n");
        d.WriteFile("cmd/main.go", "package main\n\nfunc main() {}\n");
        d.WriteFile(".git/HEAD", "ref: refs/heads/main\n");
    });
    Tmux& t = *e.tmux;
    ASSERT_TRUE(t.WaitForText("package b")) << t.Screen();
    t.SendKeys({"F9"});
    ASSERT_TRUE(t.WaitForText("▶ cmd")) << t.Screen();
    EXPECT_EQ(t.Screen().find(".git"), std::string::npos) << t.Screen();
    t.SendKeys({"Enter"});
    ASSERT_TRUE(t.WaitForText("▼ cmd")) << t.Screen();
    t.SendKeys({"Down", "Enter"});
    ASSERT_TRUE(t.WaitForText("func main() {}")) << t.Screen();

    t.SendKeys({"F4"});
    t.SendText("package fresh");
    t.SendKeys({"F2"});
    ASSERT_TRUE(t.WaitForText("Save as")) << t.Screen();
    t.SendText("fresh.go");
    t.SendKeys({"Enter"});
    ASSERT_TRUE(t.WaitForText("Saved fresh.go")) << t.Screen();
    t.SendKeys({"F9"});
    // A file row is its name after the two cells of a file's marker.
    EXPECT_TRUE(t.WaitForText("  fresh.go")) << t.Screen();
    EXPECT_EQ(e.dir.ReadFile("fresh.go"), "package fresh");
    t.SendKeys({"M-x"});
    ASSERT_TRUE(e.waitExit()) << t.Screen();
}

// Dialogs opened with the mouse take the release of the press that opened them; the click after
// such a dialog must still reach the status line and the menu bar.
TEST(EditorEndToEnd, TheClickAfterADialogOpenedWithTheMouseWorks) {
    REQUIRE_TMUX();
    Editor e("a.go", [](testkit::TempDir& d) { d.WriteFile("a.go", "package a\n"); });
    Tmux& t = *e.tmux;
    ASSERT_TRUE(t.WaitForText("package a")) << t.Screen();
    auto click = [&](int x, int y) {
        t.SendKeys(mouseBytes(x, y, true));
        t.SendKeys(mouseBytes(x, y, false));
    };
    auto dialogOpenedAndClosed = [&] {
        bool opened = t.WaitForText("Open — ");
        t.SendKeys({"Escape"});
        bool closed =
            Tmux::Eventually([&] { return t.Screen().find("Open — ") == std::string::npos; });
        return opened && closed;
    };
    std::string status = t.Capture()[29];
    int openHint = static_cast<int>(status.find("F3 Open"));
    ASSERT_GE(openHint, 0) << status;

    click(openHint + 1, 29);
    ASSERT_TRUE(dialogOpenedAndClosed()) << t.Screen();
    click(openHint + 1, 29);
    ASSERT_TRUE(dialogOpenedAndClosed()) << t.Screen();

    // The File menu, its "Open…" item (the second), then the File menu again.
    click(2, 0);
    ASSERT_TRUE(t.WaitForText("New")) << t.Screen();
    click(4, 3);
    ASSERT_TRUE(dialogOpenedAndClosed()) << t.Screen();
    click(2, 0);
    EXPECT_TRUE(t.WaitForText("Save as")) << t.Screen();
    t.SendKeys({"Escape"});
    t.SendKeys({"M-x"});
    ASSERT_TRUE(e.waitExit()) << t.Screen();
}

TEST(EditorEndToEnd, FileRewrittenByAnotherProgramIsReloaded) {
    REQUIRE_TMUX();
    Editor e("a.go", [](testkit::TempDir& d) { d.WriteFile("a.go", "package a\n"); });
    Tmux& t = *e.tmux;
    ASSERT_TRUE(t.WaitForText("package a")) << t.Screen();
    e.dir.WriteFile("a.go", "package b // from outside\n");
    ASSERT_TRUE(t.WaitForText("Reloaded a.go")) << t.Screen();
    EXPECT_TRUE(t.WaitForText("package b // from outside")) << t.Screen();
    t.SendKeys({"M-x"});
    ASSERT_TRUE(e.waitExit()) << t.Screen();
}

TEST(EditorEndToEnd, WideAndCombiningCharactersLineUpWithTheTerminal) {
    REQUIRE_TMUX();
    const std::string comment = "// 你好，世界：中文注释";
    const std::string emoji = "\ts := \"\U0001F600 emoji \U0001F389\"";
    const std::string accents = "\tt := \"cafe\u0301 nai\u0308ve\"";
    const std::string text = "package main\n\n" + comment + "\nfunc main() {\n" + emoji + "\n" +
                             accents + "\n\tprintln(s, t)\n}\n";
    Editor e("wide.go", [&](testkit::TempDir& d) { d.WriteFile("wide.go", text); });
    Tmux& t = *e.tmux;
    ASSERT_TRUE(t.WaitForText("package main")) << t.Screen();
    ASSERT_TRUE(t.WaitForText("中文注释")) << t.Screen();

    std::vector<std::string> rows = t.Capture();
    int top = -1;
    int textX = -1;
    for (int y = 0; y < static_cast<int>(rows.size()); ++y) {
        if (size_t at = rows[static_cast<size_t>(y)].find("package main");
            at != std::string::npos) {
            top = y;
            textX = utf8::StringWidth(rows[static_cast<size_t>(y)].substr(0, at));
        }
    }
    ASSERT_GE(top, 0) << t.Screen();
    // Cells as the pane counts them: the rows of the file end at the window's edge, all in
    // one column, so nothing overlapped its neighbour or pushed it aside.
    auto rowsLineUp = [&] {
        std::vector<std::string> now = t.Capture();
        for (int y = top; y < top + 8; ++y) {
            const std::string& row = now[static_cast<size_t>(y)];
            if (utf8::StringWidth(row) != utf8::StringWidth(now[static_cast<size_t>(top)])) {
                return false;
            }
        }
        return true;
    };
    EXPECT_TRUE(Tmux::Eventually(rowsLineUp)) << t.Screen();
    // After the comment's wide characters the text stands where their two cells each put it.
    auto cellsBefore = [&](int y, const std::string& what) {
        std::string row = t.Capture()[static_cast<size_t>(y)];
        size_t at = row.find(what);
        return at == std::string::npos ? -1 : utf8::StringWidth(row.substr(0, at));
    };
    EXPECT_EQ(cellsBefore(top + 2, "中文注释"), textX + utf8::StringWidth("// 你好，世界："))
        << t.Screen();

    auto cursorAt = [&](int x, int y) {
        return Tmux::Eventually(
            [&] { return t.Display("#{cursor_x},#{cursor_y}") == fmt::format("{},{}", x, y); });
    };
    // Down to the comment, to its end, and back over three wide characters.
    t.SendKeys({"Down", "Down", "End"});
    ASSERT_TRUE(t.WaitForText(" 3:14")) << t.Screen();
    EXPECT_TRUE(cursorAt(textX + utf8::StringWidth(comment), top + 2))
        << t.Display("#{cursor_x},#{cursor_y}");
    t.SendKeys({"Left", "Left", "Left"});
    ASSERT_TRUE(t.WaitForText(" 3:11")) << t.Screen();
    EXPECT_TRUE(cursorAt(textX + utf8::StringWidth("// 你好，世界：中"), top + 2))
        << t.Display("#{cursor_x},#{cursor_y}");

    // Across the accents: a letter and its mark are one step, and the cursor keeps to the
    // cell after them.
    t.SendKeys({"Down", "Down", "Down", "Home"});
    for (int i = 0; i < 11; ++i) {
        t.SendKeys({"Right"});
    }
    ASSERT_TRUE(t.WaitForText(" 6:13")) << t.Screen();  // after the é, before the space
    EXPECT_TRUE(cursorAt(textX + 8 + utf8::StringWidth("t := \"café"), top + 5))
        << t.Display("#{cursor_x},#{cursor_y}");

    // A click on the closing quote after the emoji puts the cursor there: typing lands before it.
    int quoteX = textX + 8 + utf8::StringWidth("s := \"\U0001F600 emoji \U0001F389");
    auto press = mouseBytes(quoteX, top + 4, true);
    press.insert(press.begin(), {"send-keys", "-t", "t"});
    t.Run(press);
    auto release = mouseBytes(quoteX, top + 4, false);
    release.insert(release.begin(), {"send-keys", "-t", "t"});
    t.Run(release);
    ASSERT_TRUE(t.WaitForText(" 5:17")) << t.Screen();
    EXPECT_TRUE(cursorAt(quoteX, top + 4)) << t.Display("#{cursor_x},#{cursor_y}");
    t.SendText("!");
    ASSERT_TRUE(t.WaitForText("\U0001F389!\"")) << t.Screen();
    EXPECT_TRUE(Tmux::Eventually(rowsLineUp)) << t.Screen();

    t.SendKeys({"F2"});
    ASSERT_TRUE(t.WaitForText("Saved wide.go")) << t.Screen();
    EXPECT_EQ(e.dir.ReadFile("wide.go"),
              "package main\n\n" + comment +
                  "\nfunc main() {\n\ts := \"\U0001F600 emoji \U0001F389!\"\n" + accents +
                  "\n\tprintln(s, t)\n}\n");
}

TEST(EditorEndToEnd, AnOutsideChangeIsNotWrittenOverByAutosaveNorUnaskedBySave) {
    REQUIRE_TMUX();
    Editor e("a.go", [](testkit::TempDir& d) {
        d.WriteFile(".tavrin-go/settings.toml",
                    "[editor]\nautosave = true\nautosave_delay = \"2s\"\n");
        d.WriteFile("a.go", "package a\n");
    });
    Tmux& t = *e.tmux;
    ASSERT_TRUE(t.WaitForText("package a")) << t.Screen();
    t.SendText("x");
    ASSERT_TRUE(Tmux::Eventually([&] { return e.dir.ReadFile("a.go") == "xpackage a\n"; },
                                 std::chrono::seconds(10)))
        << t.Screen();

    // Changed by another program while the buffer has unsaved changes of its own: autosave,
    // due a while after the key, leaves the file alone.
    t.SendText("y");
    ASSERT_TRUE(t.WaitForText("a.go *")) << t.Screen();
    e.dir.WriteFile("a.go", "package a // outside\n");
    ASSERT_TRUE(
        t.WaitForText("a.go changed on disk; not saved automatically", std::chrono::seconds(10)))
        << t.Screen();
    EXPECT_EQ(e.dir.ReadFile("a.go"), "package a // outside\n");

    // Saving asks first; No keeps the other program's text.
    t.SendKeys({"F2"});
    ASSERT_TRUE(t.WaitForText("a.go changed on disk. Overwrite it?")) << t.Screen();
    t.SendKeys({"M-n"});
    ASSERT_TRUE(Tmux::Eventually([&] { return t.Screen().find("Overwrite") == std::string::npos; }))
        << t.Screen();
    EXPECT_EQ(e.dir.ReadFile("a.go"), "package a // outside\n");
    t.SendKeys({"F2"});
    ASSERT_TRUE(t.WaitForText("a.go changed on disk. Overwrite it?")) << t.Screen();
    t.SendKeys({"M-y"});
    ASSERT_TRUE(t.WaitForText("Saved a.go")) << t.Screen();
    EXPECT_EQ(e.dir.ReadFile("a.go"), "xypackage a\n");
    t.SendKeys({"M-x"});
    ASSERT_TRUE(e.waitExit()) << t.Screen();
    EXPECT_EQ(e.status(), "0\n");
}

TEST(EditorEndToEnd, SaveAsOntoAnOpenFileAsksAndItsWindowReloads) {
    REQUIRE_TMUX();
    Editor e("a.go b.go", [](testkit::TempDir& d) {
        d.WriteFile("a.go", "package a\n");
        d.WriteFile("b.go", "package b\n");
    });
    Tmux& t = *e.tmux;
    ASSERT_TRUE(t.WaitForText("package b")) << t.Screen();
    t.SendKeys({"M-f"});
    ASSERT_TRUE(t.WaitForText("Save as")) << t.Screen();
    t.SendKeys({"a"});
    ASSERT_TRUE(t.WaitForText("Save as — ")) << t.Screen();
    for (int i = 0; i < 4; ++i) {
        t.SendKeys({"BSpace"});
    }
    t.SendText("a.go");
    t.SendKeys({"Enter"});
    ASSERT_TRUE(t.WaitForText("a.go already exists. Replace it?")) << t.Screen();
    t.SendKeys({"M-y"});
    ASSERT_TRUE(t.WaitForText("Saved a.go")) << t.Screen();
    EXPECT_EQ(e.dir.ReadFile("a.go"), "package b\n");

    // The window that showed a.go shows what Save As wrote, so its own save keeps it.
    t.SendKeys({"F6"});
    t.SendText("Z");
    t.SendKeys({"F2"});
    ASSERT_TRUE(Tmux::Eventually([&] { return e.dir.ReadFile("a.go") == "Zpackage b\n"; }))
        << t.Screen();
    EXPECT_EQ(e.dir.ReadFile("b.go"), "package b\n");
    t.SendKeys({"M-x"});
    ASSERT_TRUE(e.waitExit()) << t.Screen();
    EXPECT_EQ(e.status(), "0\n");
}

TEST(EditorEndToEnd, ABracketedPasteArrivesAsPastedAndUndoesAtOnce) {
    REQUIRE_TMUX();
    const std::string before = "package p\n\nfunc f() error {\n}\n";
    Editor e("p.go", [&](testkit::TempDir& d) { d.WriteFile("p.go", before); });
    Tmux& t = *e.tmux;
    ASSERT_TRUE(t.WaitForText("func f() error")) << t.Screen();
    t.SendKeys({"Down", "Down", "Down"});
    ASSERT_TRUE(t.WaitForText(" 4:1")) << t.Screen();
    std::string code;
    for (int i = 0; i < 100; ++i) {
        code +=
            fmt::format("\tif err{0} := g({0}); err{0} != nil {{\n\t\treturn err{0}\n\t}}\n", i);
    }
    // tmux sends each line feed of the buffer as a carriage return, as terminals do.
    t.Run({"set-buffer", "-b", "p", "--", code});
    t.Run({"paste-buffer", "-p", "-b", "p", "-t", "t"});
    ASSERT_TRUE(t.WaitForText(" 304:1")) << t.Screen();
    t.SendKeys({"F2"});
    std::string pasted = "package p\n\nfunc f() error {\n" + code + "}\n";
    ASSERT_TRUE(Tmux::Eventually([&] { return e.dir.ReadFile("p.go") == pasted; }))
        << e.dir.ReadFile("p.go").substr(0, 400);

    t.SendKeys({"C-z", "F2"});
    ASSERT_TRUE(Tmux::Eventually([&] { return e.dir.ReadFile("p.go") == before; }))
        << e.dir.ReadFile("p.go").substr(0, 400);
    t.SendKeys({"M-x"});
    ASSERT_TRUE(e.waitExit()) << t.Screen();
}

// The editor's process: the only child of the shell tmux started in the pane.
pid_t editorPid(Tmux& t) {
    std::string shell = t.Display("#{pane_pid}");
    std::ifstream children(fmt::format("/proc/{0}/task/{0}/children", shell));
    pid_t pid = 0;
    children >> pid;
    return pid;
}

TEST(EditorEndToEnd, AHangUpKeepsTheUnsavedBuffersAndSaysWhere) {
    REQUIRE_TMUX();
    Editor e("a.go b.go", [](testkit::TempDir& d) {
        d.WriteFile("a.go", "package a\n");
        d.WriteFile("b.go", "package b\n");
    });
    Tmux& t = *e.tmux;
    ASSERT_TRUE(t.WaitForText("package b")) << t.Screen();
    t.SendText("B");
    t.SendKeys({"F6"});
    t.SendText("A");
    ASSERT_TRUE(t.WaitForText("Apackage a")) << t.Screen();
    pid_t pid = editorPid(t);
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid, SIGHUP), 0);

    ASSERT_TRUE(e.waitExit()) << t.Screen();
    EXPECT_EQ(e.status(), fmt::format("{}\n", 128 + SIGHUP));
    EXPECT_EQ(e.dir.ReadFile("a.go"), "package a\n");
    EXPECT_EQ(e.dir.ReadFile("b.go"), "package b\n");
    EXPECT_EQ(e.dir.ReadFile("a.go.tavrin-recover"), "Apackage a\n");
    EXPECT_EQ(e.dir.ReadFile("b.go.tavrin-recover"), "Bpackage b\n");
    // Said on the terminal once it is back to normal.
    EXPECT_EQ(t.Display("#{alternate_on}"), "0");
    EXPECT_TRUE(t.WaitForText("tavrin-go: unsaved changes to b.go kept in " + e.dir.Path() +
                              "/b.go.tavrin-recover"))
        << t.Screen();
    EXPECT_TRUE(t.WaitForText("tavrin-go: unsaved changes to a.go kept in ")) << t.Screen();
}

TEST(EditorEndToEnd, ClosingTheTerminalKeepsTheUnsavedBuffers) {
    REQUIRE_TMUX();
    Editor e("a.go 2> err", [](testkit::TempDir& d) { d.WriteFile("a.go", "package a\n"); });
    Tmux& t = *e.tmux;
    ASSERT_TRUE(t.WaitForText("package a")) << t.Screen();
    t.SendText("x");
    ASSERT_TRUE(t.WaitForText("xpackage a")) << t.Screen();
    t.Run({"kill-pane", "-t", "t"});
    ASSERT_TRUE(
        Tmux::Eventually([&] { return e.dir.ReadFile("a.go.tavrin-recover") == "xpackage a\n"; }));
    EXPECT_TRUE(Tmux::Eventually([&] {
        return e.dir.ReadFile("err").find("a.go kept in ") != std::string::npos;
    })) << e.dir.ReadFile("err");
    EXPECT_EQ(e.dir.ReadFile("a.go"), "package a\n");
}

}  // namespace
}  // namespace tavrin
