// The client against the real Go language server, on a small module written by the test. One
// server serves every test of a run of this program.
#include <signal.h>

#include <cerrno>
#include <condition_variable>
#include <map>
#include <mutex>

#include <gtest/gtest.h>

#include "base/utf8.hpp"
#include "lsp/server.hpp"
#include "testkit/scoped_env.hpp"
#include "testkit/temp_dir.hpp"

namespace tavrin::lsp {
namespace {

using namespace std::chrono_literals;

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

// Area is the side squared.
func (s Square) Area() float64 { return s.Side * s.Side }

func (s Square) String() string { return fmt.Sprint("side ", s.Side) }

// Describe puts a label with wide characters before a square.
func Describe() string {
	label := "héllo 😀"; sq := Square{Side: 2}
	var sh Shape = sq
	return label + sq.String() + fmt.Sprint(sh.Area())
}
)go";

constexpr std::string_view brokenGo = R"go(package shapes

func Broken() int {
	return "not an int"
}
)go";

constexpr std::string_view fixedGo = R"go(package shapes

func Broken() int {
	return 42
}
)go";

// Where `needle` is in `text`: line and rune column, and that line's text.
struct Spot {
    int line = -1;
    int column = 0;
    std::string lineText;
};

// Returns the line, rune column and line text of the (skip+1)-th occurrence of needle; skip=1 on
// "String()" passes the method declaration and lands on "sq.String()". When nothing matches, line
// stays -1. The line is the number of newlines before the line's start. The column counts runes,
// so a wide character earlier on the line moves it by one, not by its byte length.
Spot find(std::string_view text, std::string_view needle, size_t skip = 0) {
    size_t at = text.find(needle);
    for (size_t i = 0; i < skip && at != std::string_view::npos; ++i) {
        at = text.find(needle, at + 1);
    }
    Spot s;
    if (at == std::string_view::npos) {
        return s;
    }
    // rfind from `at` finds the newline ending the previous line; npos means the match is on the
    // first line.
    size_t lineStart = text.rfind('\n', at);
    lineStart = lineStart == std::string_view::npos ? 0 : lineStart + 1;
    size_t lineEnd = text.find('\n', at);
    s.line = static_cast<int>(std::count(text.begin(), text.begin() + lineStart, '\n'));
    s.column = static_cast<int>(utf8::RuneCount(text.substr(lineStart, at - lineStart)));
    s.lineText = std::string(text.substr(lineStart, lineEnd - lineStart));
    return s;
}

// The module, the environment that keeps Go off the network and inside the test's directory,
// the server, and the diagnostics it published.
struct World {
    testkit::TempDir dir;
    testkit::ScopedEnv env;
    std::string root;
    std::string shapes;
    std::string broken;
    std::unique_ptr<Server> server;

    std::mutex mu;
    std::condition_variable cv;
    std::map<std::string, std::vector<Diagnostic>> diagnostics;

    // The files are written before their paths are canonicalized. The symbols test compares
    // URIToPath of the server's URIs directly with world->shapes, so both sides must have the same
    // canonical form.
    World() {
        dir.WriteFile("mod/go.mod", "module example.com/shapes\n\ngo 1.19\n");
        shapes = dir.WriteFile("mod/shapes.go", shapesGo);
        broken = dir.WriteFile("mod/broken.go", brokenGo);
        root = CanonicalPath(dir.Join("mod"));
        shapes = CanonicalPath(shapes);
        broken = CanonicalPath(broken);
        // The server starts only after the environment is set, so its Go tooling sees the offline
        // settings and the test's directory.
        env.UseOfflineGo(dir.Path());
        ClientHandlers handlers;
        // The handler runs on whatever thread delivers diagnostics. It replaces the file's whole
        // list under the mutex and wakes every waiter in waitFor.
        handlers.OnDiagnostics = [this](const std::string& path, std::vector<Diagnostic> list) {
            std::lock_guard lock(mu);
            diagnostics[path] = std::move(list);
            cv.notify_all();
        };
        auto command = FindServer(profile::Server{"gopls", {"serve"}, "", {}});
        // On either failure, server stays null and the constructor returns early; each test's
        // SetUp then stops with "no language server" instead of dereferencing it.
        if (!command) {
            ADD_FAILURE() << command.error().text << " (scripts/install-deps installs it)";
            return;
        }
        auto started =
            StartServerCommand(Context(), *command, {"serve"}, root, "tavrin-test", handlers);
        if (!started) {
            ADD_FAILURE() << started.error().text;
            return;
        }
        server = std::move(*started);
    }

    // Waits (a generous safety net, not a speed target) until `path` has diagnostics that
    // satisfy `ok`; returns the last list seen.
    std::vector<Diagnostic> waitFor(const std::string& path,
                                    const std::function<bool(const std::vector<Diagnostic>&)>& ok) {
        std::unique_lock lock(mu);
        // The predicate is checked on each wakeup and on entry, so a list that arrived before the
        // wait starts is seen at once. After 90 seconds the wait simply ends, and the caller
        // checks the result.
        cv.wait_for(lock, 90s, [&] {
            auto it = diagnostics.find(path);
            return it != diagnostics.end() && ok(it->second);
        });
        auto it = diagnostics.find(path);
        return it == diagnostics.end() ? std::vector<Diagnostic>{} : it->second;
    }
};

class Gopls : public ::testing::Test {
protected:
    // One World serves the whole suite. Only shapes.go is opened, so broken.go stays unopened for
    // the diagnostics test.
    static void SetUpTestSuite() {
        world = new World;
        if (world->server) {
            ASSERT_TRUE(client().DidOpen(world->shapes, std::string(shapesGo)));
        }
    }
    static void TearDownTestSuite() {
        delete world;
        world = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(world->server) << "no language server"; }

    // Valid only while world->server is non-null, which SetUp asserts before any test body runs.
    static Client& client() { return world->server->Client(); }
    void navigation();
    void symbols();

    // A query that the freshly started server may first answer only after its time limit,
    // while it type-checks the workspace: asked again until it answers.
    template <class F>
    static auto patiently(F query) {
        auto got = query();
        // At most 21 calls: the first and up to 20 retries. Only ErrDeadlineExceeded causes a
        // retry; a success or any other error is returned at once.
        for (int i = 0; i < 20 && !got && Is(got.error(), ErrDeadlineExceeded); ++i) {
            got = query();
        }
        return got;
    }

    static inline World* world = nullptr;
};

// One test for every query, so that a run under ctest (a process per test) starts the server
// once for all of them.
TEST_F(Gopls, AnswersEveryQueryOnASmallModule) {
    SCOPED_TRACE("completion and hover");
    // The completion point is just after "sq.", so the candidates are Square's members: both
    // methods and the field.
    Spot sel = find(shapesGo, "String()", 1);  // in "sq.String()"
    auto items = patiently([&] {
        return client().Complete(Context(), world->shapes, sel.line, sel.column, sel.lineText);
    });
    ASSERT_TRUE(items.has_value()) << items.error().text;
    // A label absent from the results reads back as a default kind of 0, which matches none of the
    // expected kinds, so a missing label fails its check.
    std::map<std::string, CompletionItemKind> byLabel;
    for (const CompletionItem& item : *items) {
        byLabel[item.Label] = item.Kind;
    }
    EXPECT_EQ(byLabel["Area"], KindMethod);
    EXPECT_EQ(byLabel["String"], KindMethod);
    EXPECT_EQ(byLabel["Side"], KindField);

    Spot type = find(shapesGo, "Square{");
    auto hover = patiently([&] {
        return client().Hover(Context(), world->shapes, type.line, type.column, type.lineText);
    });
    ASSERT_TRUE(hover.has_value()) << hover.error().text;
    EXPECT_NE(hover->find("type Square struct"), std::string::npos) << *hover;

    // The match starts on the newline ending the import line, so blank.line is the import line; +1
    // is the empty line before the comment. Hover there must give an empty text, not an error.
    Spot blank = find(shapesGo, "\n\n// Shape");
    auto nothing = client().Hover(Context(), world->shapes, blank.line + 1, 0, "");
    ASSERT_TRUE(nothing.has_value()) << nothing.error().text;
    EXPECT_EQ(*nothing, "");
    navigation();
    symbols();
}

void Gopls::navigation() {
    SCOPED_TRACE("navigation");
    std::string uri = PathToURI(world->shapes);
    Spot decl = find(shapesGo, "Square struct");
    // Declaration-site test shared by definition, type definition, implementation and references:
    // same file URI and the exact start of "Square" in "type Square struct".
    auto declaredAt = [&](const std::vector<Location>& locs) {
        return std::any_of(locs.begin(), locs.end(), [&](const Location& l) {
            return l.URI == uri && l.Range.Start.Line == decl.line &&
                   l.Range.Start.Character == decl.column;
        });
    };

    // After "héllo 😀" the rune column and the UTF-16 column differ by one.
    Spot use = find(shapesGo, "Square{");
    // Guards the premise: 😀 takes two UTF-16 code units but one rune. If the columns were equal,
    // this part of the test would not exercise the conversion.
    ASSERT_NE(RuneToUTF16(use.lineText, use.column), use.column);
    auto def = patiently([&] {
        return client().Definition(Context(), world->shapes, use.line, use.column, use.lineText);
    });
    ASSERT_TRUE(def.has_value()) << def.error().text;
    EXPECT_TRUE(declaredAt(*def));

    Spot sprint = find(shapesGo, "Sprint(");
    // Sprint is in the standard library, so exactly one location is expected, in a file outside
    // the module. Its URI must convert to an absolute path.
    auto std = patiently([&] {
        return client().Definition(Context(), world->shapes, sprint.line, sprint.column,
                                   sprint.lineText);
    });
    ASSERT_TRUE(std.has_value()) << std.error().text;
    ASSERT_EQ(std->size(), 1u);
    EXPECT_TRUE((*std)[0].URI.ends_with("/fmt/print.go")) << (*std)[0].URI;
    EXPECT_TRUE(URIToPath((*std)[0].URI).starts_with("/"));

    Spot var = find(shapesGo, "sq :=");
    // "sq" holds a Square, so its type definition lands on Square's declaration.
    auto type = patiently([&] {
        return client().TypeDefinition(Context(), world->shapes, var.line, var.column,
                                       var.lineText);
    });
    ASSERT_TRUE(type.has_value()) << type.error().text;
    EXPECT_TRUE(declaredAt(*type));

    Spot iface = find(shapesGo, "Shape interface");
    // Asking for implementations of the interface yields Square, which satisfies Shape through
    // Area.
    auto impl = patiently([&] {
        return client().Implementation(Context(), world->shapes, iface.line, iface.column,
                                       iface.lineText);
    });
    ASSERT_TRUE(impl.has_value()) << impl.error().text;
    EXPECT_TRUE(declaredAt(*impl));

    // The final true asks for the declaration to be included, which declaredAt then checks.
    auto refs = patiently([&] {
        return client().References(Context(), world->shapes, decl.line, decl.column, decl.lineText,
                                   true);
    });
    ASSERT_TRUE(refs.has_value()) << refs.error().text;
    EXPECT_TRUE(declaredAt(*refs));
    EXPECT_GE(refs->size(), 4u);  // the declaration, two receivers, the literal
    // The literal Square{ sits after the emoji, so the server's UTF-16 column must convert back to
    // use.column.
    bool literal = std::any_of(refs->begin(), refs->end(), [&](const Location& l) {
        return l.Range.Start.Line == use.line &&
               UTF16ToRune(use.lineText, l.Range.Start.Character) == use.column;
    });
    EXPECT_TRUE(literal);
}

void Gopls::symbols() {
    SCOPED_TRACE("symbols");
    auto doc = patiently([&] { return client().DocumentSymbols(Context(), world->shapes); });
    ASSERT_TRUE(doc.has_value()) << doc.error().text;
    std::map<std::string, SymbolKind> kinds;
    // Every outline symbol must point back at the canonical path of shapes.go.
    for (const Symbol& s : *doc) {
        kinds[s.Name] = s.Kind;
        EXPECT_EQ(URIToPath(s.Location.URI), world->shapes);
    }
    EXPECT_EQ(kinds["Shape"], SymbolInterface);
    EXPECT_EQ(kinds["Square"], SymbolStruct);
    EXPECT_EQ(kinds["Describe"], SymbolFunction);

    // "Squ" is only a prefix, so the match on Square also depends on the server's query matching.
    auto found = patiently([&] { return client().WorkspaceSymbols(Context(), "Squ"); });
    ASSERT_TRUE(found.has_value()) << found.error().text;
    Spot decl = find(shapesGo, "Square struct");
    bool square = std::any_of(found->begin(), found->end(), [&](const Symbol& s) {
        return s.Name == "Square" && s.Kind == SymbolStruct &&
               URIToPath(s.Location.URI) == world->shapes &&
               s.Location.Range.Start.Line == decl.line;
    });
    EXPECT_TRUE(square);
}

TEST_F(Gopls, DiagnosticsArriveForUnopenedFilesAndClearWhenTheTextIsFixed) {
    // broken.go was never opened, so these diagnostics come from the server's own look at the
    // workspace.
    auto errors = world->waitFor(world->broken,
                                 [](const std::vector<Diagnostic>& list) { return !list.empty(); });
    ASSERT_FALSE(errors.empty()) << "no diagnostics for " << world->broken;
    Spot bad = find(brokenGo, "\"not an int\"");
    EXPECT_EQ(errors[0].Severity, SeverityError);
    EXPECT_EQ(errors[0].Range.Start.Line, bad.line);
    EXPECT_NE(errors[0].Message.find("cannot use"), std::string::npos) << errors[0].Message;

    // The file is opened with unchanged text, then changed to a version that type-checks, so the
    // list that clears it must answer that edit.
    ASSERT_TRUE(client().DidOpen(world->broken, std::string(brokenGo)));
    ASSERT_TRUE(client().DidChange(world->broken, std::string(fixedGo)));
    auto after = world->waitFor(world->broken,
                                [](const std::vector<Diagnostic>& list) { return list.empty(); });
    EXPECT_TRUE(after.empty());
}

TEST(GoplsProcess, StopsCleanlyAndLeavesNothingRunning) {
    testkit::TempDir dir;
    testkit::ScopedEnv env;
    env.UseOfflineGo(dir.Path());
    dir.WriteFile("go.mod", "module example.com/m\n\ngo 1.19\n");
    auto command = FindServer(profile::Server{"gopls", {"serve"}, "", {}});
    ASSERT_TRUE(command.has_value()) << command.error().text;
    // A separate server in its own directory, started without handlers, so stopping it leaves the
    // shared suite server alone.
    auto server = StartServerCommand(Context(), *command, {"serve"}, dir.Path(), "tavrin-test");
    ASSERT_TRUE(server.has_value()) << server.error().text;
    EXPECT_TRUE((*server)->Client().Ready());
    pid_t pid = (*server)->Pid();
    Status st = (*server)->Stop(Context());
    EXPECT_TRUE(st.has_value()) << st.error().text;
    // The server and everything in its process group are gone.
    EXPECT_EQ(::kill(pid, 0), -1);
    EXPECT_EQ(::kill(-pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
    // A request after Stop must fail with ErrClosed instead of hanging or reaching a dead process.
    auto after = (*server)->Client().Hover(Context(), dir.Join("x.go"), 0, 0, "");
    ASSERT_FALSE(after.has_value());
    EXPECT_TRUE(Is(after.error(), ErrClosed));
}

}  // namespace
}  // namespace tavrin::lsp
