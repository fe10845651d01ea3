/*
 * Tests the navigation labels with fixed inputs, then the application run without a language
 * server on a simulated screen. The `Fixture` injects one key at a time and runs the loop over it.
 * The checks then read the status line, the modal count and the cursor that `jumpTo` leaves. Each
 * command is expected to answer with a status message rather than a dialog.
 */
#include "app/navigation.hpp"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "app/app.hpp"
#include "testkit/scoped_env.hpp"
#include "testkit/sim_screen.hpp"
#include "testkit/temp_dir.hpp"

namespace tavrin::app {
namespace {

using platform::Key;

// A location at a zero-based line, spanning its first character.
lsp::Location at(const std::string& path, int line) {
    return lsp::Location{lsp::PathToURI(path), lsp::Range{{line, 0}, {line, 1}}};
}

// Only the start line, severity and message are set; the rest keep their defaults.
lsp::Diagnostic diagnostic(int line, int severity, std::string message = "m") {
    lsp::Diagnostic d;
    d.Range.Start.Line = line;
    d.Severity = severity;
    d.Message = std::move(message);
    return d;
}

TEST(Navigation, HoverKeepsEightLinesWithoutTheFences) {
    std::string hover = "```go\n";
    for (int i = 1; i <= 12; ++i) {
        hover += "line " + std::to_string(i) + "\n";
        if (i == 2) {
            hover += "```\n\n```go\n";
        }
    }
    hover += "```\n";
    EXPECT_EQ(trimHover(hover), "line 1\nline 2\n\nline 3\nline 4\nline 5\nline 6\nline 7");
    // Only white space and a fence are left, which trim to nothing.
    EXPECT_EQ(trimHover("  \n```\n"), "");
}

TEST(Navigation, LocationLabelsShowTheTrimmedLineWhenThereIsOne) {
    int reads = 0;
    auto linesOf = [&](const std::string& path) {
        ++reads;
        if (path == "/p/main.go") {
            return std::vector<std::string>{"package main", "", "\tfmt.Println(x)  "};
        }
        return std::vector<std::string>{};
    };
    auto labels = locationLabels(
        {at("/p/main.go", 2), at("/p/main.go", 1), at("/p/main.go", 40), at("/p/gone.go", 0)},
        linesOf);
    EXPECT_EQ(labels, (std::vector<std::string>{"main.go:3  fmt.Println(x)", "main.go:2",
                                                "main.go:41", "gone.go:1"}));
    // main.go is asked for once although it appears three times.
    EXPECT_EQ(reads, 2);  // once per file
}

TEST(Navigation, SymbolAndProblemLabels) {
    lsp::Symbol method{.Name = "Area",
                       .Kind = lsp::SymbolMethod,
                       .Container = "Square",
                       .Depth = 2,
                       .Location = at("/p/shapes.go", 4)};
    // Depth 2 gives four spaces of indent.
    EXPECT_EQ(outlineLabel(method), "    Area  method");
    EXPECT_EQ(projectLabel(method), "Area  method  in Square  (shapes.go)");
    lsp::Symbol bare;
    bare.Name = "x";
    // A kind with no short name adds nothing; with no container and no path, both labels are just
    // the name.
    bare.Kind = lsp::SymbolKind(99);
    EXPECT_EQ(outlineLabel(bare), "x");
    EXPECT_EQ(projectLabel(bare), "x");

    EXPECT_EQ(problemLabel({"/p/a.go", diagnostic(2, lsp::SeverityError, "two\nlines")}),
              "error    a.go:3  two lines");
    EXPECT_EQ(problemLabel({"/p/b.go", diagnostic(0, lsp::SeverityWarning)}), "warning  b.go:1  m");
    // Severity 0 gets seven spaces, so the file column still lines up.
    EXPECT_EQ(problemLabel({"/p/b.go", diagnostic(0, 0)}), "         b.go:1  m");
}

TEST(Navigation, MarksKeepTheWorstSeverityPerLine) {
    editor::Marks marks =
        marksFor({diagnostic(3, lsp::SeverityWarning), diagnostic(3, lsp::SeverityError),
                  diagnostic(3, lsp::SeverityHint), diagnostic(5, 0),
                  diagnostic(7, lsp::SeverityInformation)});
    EXPECT_EQ(marks,
              (editor::Marks{
                  {3, editor::MarkError}, {5, editor::MarkError}, {7, editor::MarkInformation}}));
}

// The application with its language service off, as after -no-lsp.
struct Fixture {
    testkit::SimScreen screen{80, 25};
    App app{screen, "tavrin-classic", profile::Profile{}};

    // Runs the loop once over the injected key, so its effects are visible to the checks that
    // follow.
    void key(Key k, uint8_t mods = 0) {
        screen.InjectKey(k, mods);
        app.Run();
    }
};

TEST(NavigationWithoutAServer, EveryCommandSaysWhyAndF1IsHelpWithoutAWindow) {
    Fixture f;
    f.app.Run();
    EXPECT_EQ(f.app.Status().Extra(), "LSP: off");
    // With no window open, F1 shows the keyboard help instead of describing a symbol.
    f.key(Key::F1);
    ASSERT_NE(f.app.TopModal(), nullptr);
    EXPECT_EQ(f.app.TopModal()->Title(), "Keyboard");
    f.key(Key::Esc);

    f.app.NewFile();
    f.app.Run();
    // Once a window is open, the status also shows the cursor's line and column.
    EXPECT_EQ(f.app.Status().Extra(), "1:1  LSP: off");
    struct Case {
        std::function<void()> command;
        std::string said;
    };
    // Each case runs one command and expects no dialog left open and the given status message.
    const Case cases[] = {
        {[&] { f.key(Key::F12); }, "LSP: off"},
        {[&] { f.key(Key::F12, platform::ModShift); }, "LSP: off"},
        {[&] { f.key(Key::CtrlSpace); }, "LSP: off"},
        {[&] { f.key(Key::F1); }, "Nothing to describe here"},
        {[&] {
             f.app.ShowProblems();
             f.app.Run();
         },
         "LSP: off"},
        {[&] {
             f.app.SymbolInFile();
             f.app.Run();
         },
         "LSP: off"},
    };
    for (const Case& c : cases) {
        c.command();
        EXPECT_EQ(f.app.ModalCount(), 0);
        EXPECT_EQ(f.app.Status().Message(), c.said);
    }

    // When the server is not ready, the report ends with the three explanatory lines.
    f.app.ShowLanguageStatus();
    EXPECT_EQ(f.app.languageReport(),
              (std::vector<std::string>{"LSP: off", "", "Editing and colouring work without it;",
                                        "only completion needs a language server."}));
}

TEST(NavigationWithoutAServer, AMissingServerSaysHowToInstallIt) {
    testkit::TempDir dir;
    testkit::ScopedEnv env;
    // PATH names a directory that does not exist, so no server program can be found.
    env.Set("PATH", dir.Join("nothing-here"));
    testkit::SimScreen screen{100, 25};
    profile::Profile p;
    p.Server = {"gopls", {"serve"}, "go install golang.org/x/tools/gopls@latest", {}};
    App app(screen, "tavrin-classic", p);
    app.StartLanguageServer(dir.Path());
    // The start ends on its own thread, which wakes the loop.
    auto starting = [&] {
        std::string s = app.LanguageService().Status();
        return s == "LSP: off" || s == "LSP: starting…";
    };
    // Waits at most 500 × 10 ms, five seconds, for the start to leave "off" or "starting".
    for (int i = 0; i < 500 && starting(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    app.Run();
    // Row 24 is the last row of the 25-row screen, where the status message is shown.
    EXPECT_NE(screen.Row(24).find("LSP: no gopls — go install golang.org/x/tools/gopls@latest"),
              std::string::npos)
        << screen.Row(24);
}

TEST(NavigationWithoutAServer, JumpToCountsUtf16AndClampsToTheText) {
    testkit::TempDir dir;
    // The emoji is one rune but two UTF-16 units, so UTF-16 columns after it run one ahead of rune
    // columns.
    std::string path = dir.WriteFile("a.go", "x := \"😀\"; y := 1\nshort\n");
    Fixture f;
    struct Case {
        int line, character;
        buffer::Position want;
    };
    const Case cases[] = {
        {0, 11, {0, 10}},  // after the emoji's two UTF-16 units: the rune column of "y"
        {1, 99, {1, 5}},
        {9, 0, {1, 5}},
        {-1, 3, {0, 0}},
    };
    for (const Case& c : cases) {
        f.app.jumpTo(lsp::Location{lsp::PathToURI(path), {{c.line, c.character}, {}}});
        ASSERT_NE(f.app.activeView(), nullptr);
        EXPECT_EQ(f.app.activeView()->Buffer().Cursor(), c.want) << c.line << ":" << c.character;
    }
    // Every jump goes to the same file, which keeps a single window.
    EXPECT_EQ(f.app.Desktop().Count(), 1);  // one window, reused

    // A directory cannot be opened, so Open shows its "Cannot open" dialog and the cursor is left
    // alone.
    f.app.jumpTo(lsp::Location{lsp::PathToURI(dir.Path()), {}});
    ASSERT_NE(f.app.TopModal(), nullptr);
    EXPECT_EQ(f.app.TopModal()->Title(), "Cannot open");
}

}  // namespace
}  // namespace tavrin::app
