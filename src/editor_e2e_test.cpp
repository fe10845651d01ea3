// The built editor in a real terminal, used as a person would: tmux runs build/tavrin-go, the
// test types with send-keys and reads the screen with capture-pane, and checks the files on disk.
#include <filesystem>

#include <fmt/format.h>
#include <gtest/gtest.h>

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
        return rows.size() == 24 && rows[23].find("Alt-X Exit") != std::string::npos;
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

}  // namespace
}  // namespace tavrin
