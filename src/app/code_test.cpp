// Completion, navigation, symbols and problems in the application, against the real Go language
// server on a small module written by the test.
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "app/app.hpp"
#include "app/navigation.hpp"
#include "base/utf8.hpp"
#include "golang/profile.hpp"
#include "testkit/scoped_env.hpp"
#include "testkit/sim_screen.hpp"
#include "testkit/temp_dir.hpp"
#include "ui/controls.hpp"

namespace tavrin::app {
namespace {

using namespace std::chrono_literals;
using platform::Key;

constexpr std::string_view shapesGo = R"go(package shapes

import "fmt"

// Shape is anything with an area.
type Shape interface {
	Area() float64
}

// Square is a shape with four equal sides.
type Square struct {
	Side float64
}

// NewSquare makes a square.
func NewSquare(side float64) Square { return Square{Side: side} }

// Area is the side squared.
func (s Square) Area() float64 { return s.Side * s.Side }

func (s Square) String() string { return fmt.Sprint("side ", s.Side) }
)go";

constexpr std::string_view useGo = R"go(package shapes

func Use() float64 {
	label := "héllo 😀"; sq := NewSquare(2)
	_ = label
	return sq.Area()
}
)go";

constexpr std::string_view brokenGo = R"go(package shapes

func Broken() int {
	return "not an int"
}
)go";

// The module with the Go environment kept off the network and inside the test's directory, and
// an application on a simulated screen whose language server runs on it.
struct World {
    testkit::TempDir dir;
    testkit::ScopedEnv env;
    std::string shapes, use, broken;
    testkit::SimScreen screen{100, 30};
    std::unique_ptr<App> app;

    World() {
        dir.WriteFile("mod/go.mod", "module example.com/shapes\n\ngo 1.19\n");
        shapes = lsp::CanonicalPath(dir.WriteFile("mod/shapes.go", shapesGo));
        use = lsp::CanonicalPath(dir.WriteFile("mod/use.go", useGo));
        broken = lsp::CanonicalPath(dir.WriteFile("mod/broken.go", brokenGo));
        env.UseOfflineGo(dir.Path());
        app = std::make_unique<App>(screen, "tavrin-classic", golang::Profile());
    }
    ~World() { app->StopLanguageServer(); }

    // Opens `path` before the server is ready, so it reaches the server by the announcement.
    void start(const std::string& path) {
        app->Open(path);
        app->StartLanguageServer(lsp::CanonicalPath(dir.Join("mod")));
        ASSERT_TRUE(until([&] {
            std::string s = app->LanguageService().Status();
            return s != "LSP: off" && s != "LSP: starting…";
        }));
        ASSERT_EQ(app->LanguageService().Status(), "LSP: ready");
        app->Run();
        ASSERT_TRUE(app->LanguageService().Knows(path));
        // The error of broken.go arrives once the server has loaded the package: its answers
        // then come within their time limit even on a busy machine.
        ASSERT_TRUE(until([&] { return app->LanguageService().FirstError(broken).has_value(); }));
    }
    // Runs the loop until `ok` holds (the server's answers arrive as wake-ups); a safety net,
    // not a speed target.
    bool until(const std::function<bool()>& ok) {
        auto deadline = std::chrono::steady_clock::now() + 90s;
        while (std::chrono::steady_clock::now() < deadline) {
            app->Run();
            if (ok()) {
                return true;
            }
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }
    void key(Key k, uint8_t mods = 0) {
        screen.InjectKey(k, mods);
        app->Run();
    }
    void type(std::string_view s) {
        screen.InjectText(s);
        app->Run();
    }
    editor::View& view() { return *app->activeView(); }
    std::string title() { return app->Desktop().Active()->Title(); }
    buffer::Position cursor() { return view().Buffer().Cursor(); }
    // Puts the cursor on the first rune of the `skip`-th occurrence of `needle`.
    void cursorAt(std::string_view needle, int skip = 0) {
        std::string text = view().Buffer().Text();
        size_t at = text.find(needle);
        for (int i = 0; i < skip; ++i) {
            at = text.find(needle, at + 1);
        }
        ASSERT_NE(at, std::string::npos) << needle;
        size_t lineStart = text.rfind('\n', at);
        lineStart = lineStart == std::string::npos ? 0 : lineStart + 1;
        int line = static_cast<int>(std::count(text.begin(), text.begin() + lineStart, '\n'));
        int col = static_cast<int>(utf8::RuneCount(text.substr(lineStart, at - lineStart)));
        view().Buffer().SetCursor({line, col});
    }
    // The entries of the choice list on top.
    std::vector<std::string> listItems() {
        auto* list =
            app->TopModal() ? dynamic_cast<ui::ListBox*>(app->TopModal()->Focused()) : nullptr;
        return list ? list->Items() : std::vector<std::string>{};
    }
    bool listed(std::string_view item) {
        std::vector<std::string> items = listItems();
        return std::find(items.begin(), items.end(), item) != items.end();
    }
    std::string topTitle() { return app->TopModal() ? app->TopModal()->Title() : ""; }
    bool screenHas(std::string_view s) {
        for (int y = 0; y < screen.Height(); ++y) {
            if (screen.Row(y).find(s) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
};

TEST(CodeWithGopls, CompletesAfterAFullStopAndInsertsTheChosenItem) {
    World w;
    ASSERT_NO_FATAL_FAILURE(w.start(w.use));
    w.cursorAt("_ = label");
    w.key(Key::End);
    w.type("\n_ = sq.");  // the full stop asks the server
    ASSERT_TRUE(w.app->Completion().Visible()) << w.app->Status().Message();
    std::vector<std::string> labels;
    for (int i : w.app->Completion().Matches()) {
        labels.push_back(w.app->Completion().Items()[static_cast<size_t>(i)].Label);
    }
    EXPECT_NE(std::find(labels.begin(), labels.end(), "Area"), labels.end());
    EXPECT_NE(std::find(labels.begin(), labels.end(), "Side"), labels.end());
    EXPECT_TRUE(w.screenHas("Side  ")) << w.screen.Row(6);

    w.type("st");  // filters without asking again
    ASSERT_TRUE(w.app->Completion().Visible());
    ASSERT_EQ(w.app->Completion().Matches().size(), 1U);
    w.key(Key::Enter);
    EXPECT_EQ(w.view().Buffer().Line(w.cursor().Line), "\t_ = sq.String");
    EXPECT_EQ(w.view().Buffer().LineCount(), 8);  // Enter went to the box, not the text

    // Where nothing completes, the status line says so, and why when the file has an error:
    // the server's diagnostics of the text typed a moment ago may still be the latest.
    w.cursorAt("llo 😀");
    w.key(Key::CtrlSpace);
    EXPECT_FALSE(w.app->Completion().Visible());
    std::string said = w.app->Status().Message();
    EXPECT_TRUE(said == "No completions here" ||
                said.starts_with("No completions — this file does not compile: "))
        << said;
}

TEST(CodeWithGopls, GoesToDefinitionsTypesImplementationsAndReferences) {
    World w;
    ASSERT_NO_FATAL_FAILURE(w.start(w.use));

    // A definition in another file.
    w.cursorAt("NewSquare");
    w.key(Key::F12);
    EXPECT_EQ(w.title(), "shapes.go");
    EXPECT_EQ(w.cursor(), (buffer::Position{15, 5}));

    // Into the standard library, opened like any file.
    w.cursorAt("Sprint");
    w.key(Key::F12);
    EXPECT_EQ(w.title(), "print.go");
    EXPECT_TRUE(w.view().Buffer().Line(w.cursor().Line).starts_with("func Sprint("));

    // A declaration after a line's non-ASCII text: the server's column counts UTF-16 units.
    w.app->Open(w.use);
    w.cursorAt("sq.Area");
    w.key(Key::F12);
    EXPECT_EQ(w.title(), "use.go");
    EXPECT_EQ(w.cursor(), (buffer::Position{3, 21}));
    w.app->GoToTypeDefinition();
    EXPECT_EQ(w.title(), "shapes.go");
    EXPECT_EQ(w.cursor(), (buffer::Position{10, 5}));

    // Implementations of the interface: one, so a direct jump. On a cold build cache the
    // server's first search can outlast the request's limit; the user would ask again.
    EXPECT_TRUE(w.until([&] {
        w.cursorAt("Shape interface");
        w.app->FindImplementations();
        return w.cursor() == buffer::Position{10, 5};
    })) << w.app->Status().Message();

    // References in two files: a list with the lines, and the chosen one opened.
    w.cursorAt("NewSquare(side");
    w.key(Key::F12, platform::ModShift);
    ASSERT_EQ(w.topTitle(), "References (2)");
    EXPECT_TRUE(w.listed("use.go:4  label := \"héllo 😀\"; sq := NewSquare(2)"));
    EXPECT_TRUE(w.listed(
        "shapes.go:16  func NewSquare(side float64) Square { return Square{Side: side} }"));
    w.key(Key::Enter);
    EXPECT_EQ(w.app->ModalCount(), 0);
    std::string line = w.view().Buffer().Line(w.cursor().Line);
    EXPECT_EQ(utf8::ToU32(line).substr(static_cast<size_t>(w.cursor().Col), 9), U"NewSquare");
}

TEST(CodeWithGopls, DescribesAndListsSymbols) {
    World w;
    ASSERT_NO_FATAL_FAILURE(w.start(w.shapes));
    w.cursorAt("Square struct");
    w.key(Key::F1);
    ASSERT_EQ(w.topTitle(), "Symbol");
    EXPECT_TRUE(w.screenHas("type Square struct")) << w.screen.Row(10);
    EXPECT_FALSE(w.screenHas("```"));
    w.key(Key::Esc);
    w.cursorAt("\n\n// Shape");
    w.key(Key::F1);
    EXPECT_EQ(w.app->ModalCount(), 0);
    EXPECT_EQ(w.app->Status().Message(), "Nothing to describe here");

    // The file's outline, in the file's order, with the kinds.
    w.app->SymbolInFile();
    ASSERT_EQ(w.topTitle(), "Symbols in file (5)");
    EXPECT_EQ(w.listItems(),
              (std::vector<std::string>{"Shape  interface", "Square  struct", "NewSquare  func",
                                        "(Square).Area  method", "(Square).String  method"}));
    w.key(Key::Esc);

    // The project's symbols, by a name typed into the prompt.
    w.key(Key::CtrlT);
    ASSERT_EQ(w.topTitle(), "Symbol in project");
    w.type("NewSq\n");
    ASSERT_TRUE(w.topTitle().starts_with("Symbols matching NewSq (")) << w.topTitle();
    EXPECT_TRUE(w.listed("NewSquare  func  in example.com/shapes  (shapes.go)"))
        << ::testing::PrintToString(w.listItems());
    w.key(Key::Enter);
    EXPECT_EQ(w.cursor(), (buffer::Position{15, 5}));

    w.key(Key::CtrlT);
    w.type("   \n");
    EXPECT_EQ(w.app->Status().Message(), "Nothing to look for");
}

TEST(CodeWithGopls, ListsProblemsMarksThemAndClearsThemOnceFixed) {
    World w;
    ASSERT_NO_FATAL_FAILURE(w.start(w.use));
    // Published for a file nobody opened.
    ASSERT_TRUE(w.until([&] { return !w.app->LanguageService().AllDiagnostics().empty(); }));
    w.app->ShowProblems();
    w.app->Run();
    ASSERT_TRUE(w.topTitle().starts_with("Problems (")) << w.topTitle();
    ASSERT_FALSE(w.listItems().empty());
    EXPECT_TRUE(w.listItems()[0].starts_with("error    broken.go:4  ")) << w.listItems()[0];
    w.key(Key::Enter);
    EXPECT_EQ(w.title(), "broken.go");
    EXPECT_EQ(w.cursor().Line, 3);
    EXPECT_EQ(w.view().GetMarks(), (editor::Marks{{3, editor::MarkError}}));
    EXPECT_NE(w.app->Status().Extra().find("  ⚠ "), std::string::npos) << w.app->Status().Extra();
    auto report = w.app->languageReport();
    ASSERT_GE(report.size(), 6U);
    EXPECT_EQ(report[0], "LSP: ready");
    EXPECT_EQ(report[3], "File:   broken.go");
    EXPECT_TRUE(report[4].starts_with("Problem: ")) << report[4];
    EXPECT_EQ(report.back(), "Completion needs the file's package to compile.");

    // Fixed in the editor, unsaved: the server sees the change and the marks go.
    w.cursorAt("\"not an int\"");
    w.view().Buffer().StartSelection();
    w.view().Buffer().SetCursorKeepingSelection({3, 20});
    w.type("42");
    EXPECT_EQ(w.view().Buffer().Line(3), "\treturn 42");
    ASSERT_TRUE(w.until([&] { return w.view().GetMarks().empty(); }));
    EXPECT_EQ(w.app->Status().Extra().find("⚠"), std::string::npos);
    w.app->ShowProblems();
    EXPECT_EQ(w.app->Status().Message(), "No problems reported");

    // An untitled window has nothing to ask the server about.
    w.app->NewFile();
    report = w.app->languageReport();
    EXPECT_EQ(std::vector<std::string>(report.end() - 2, report.end()),
              (std::vector<std::string>{"This window has no file yet, so the server",
                                        "has nothing to answer about. Save it first."}));
}

}  // namespace
}  // namespace tavrin::app
