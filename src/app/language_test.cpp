/*
 * Tests for Language and SharedTextOf. The first tests need no language server: one uses a PATH
 * where gopls cannot be found, and the other feeds diagnostics straight into receiveDiagnostics.
 * The last two start a real gopls under an offline Go environment and wait on onUpdate calls
 * through Updates, because status and diagnostics change on other threads. Each test's Updates is
 * declared before its Language, so it outlives every callback.
 */
#include "app/language.hpp"

#include <signal.h>
#include <sys/stat.h>

#include <condition_variable>
#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "testkit/scoped_env.hpp"
#include "testkit/temp_dir.hpp"

namespace tavrin::app {
namespace {

using namespace std::chrono_literals;

// The install hint is the text that follows "no gopls" in the status when the program is not
// found. The last field is empty here; the broken case below fills it with the directory where the
// program is then found.
const profile::Server goServer{
    "gopls", {"serve"}, "go install golang.org/x/tools/gopls@latest", {}};

// Counts onUpdate calls and lets a test wait for a condition they announce.
struct Updates {
    std::mutex mu;
    std::condition_variable cv;
    // Raised under mu by every callback; tests on a synchronous path read it directly.
    int count = 0;

    std::function<void()> callback() {
        return [this] {
            std::lock_guard lock(mu);
            ++count;
            cv.notify_all();
        };
    }
    // Waits (a safety net, not a speed target) until `ok` holds after some update.
    bool waitFor(const std::function<bool()>& ok) {
        // ok runs with mu released, so a callback on another thread can count its update while ok
        // calls into Language. The predicate is checked again after every notify. A false return
        // means 90 seconds passed without it ever holding.
        std::unique_lock lock(mu);
        return cv.wait_for(lock, 90s, [&] {
            lock.unlock();
            bool done = ok();
            lock.lock();
            return done;
        });
    }
};

// Sets only the start line, severity and message, which is all that ordering and FirstError look
// at.
lsp::Diagnostic at(int line, int severity, std::string message) {
    lsp::Diagnostic d;
    d.Range.Start.Line = line;
    d.Severity = severity;
    d.Message = std::move(message);
    return d;
}

TEST(Language, WithoutAServerItSaysHowToGetOneAndRefusesQueries) {
    testkit::TempDir dir;
    testkit::ScopedEnv env;
    // A PATH of one missing directory, so the lookup finds nothing.
    env.Set("PATH", dir.Join("nothing-here"));
    Updates updates;
    Language lang(goServer, "Tavrin Go", updates.callback());
    EXPECT_EQ(lang.Status(), "LSP: off");

    lang.Start(Context(), dir.Path());
    EXPECT_EQ(lang.Status(), "LSP: no gopls — go install golang.org/x/tools/gopls@latest");
    // One setStatus for "starting" and one for the failure, both on this thread, so no wait is
    // needed.
    EXPECT_EQ(updates.count, 2);  // starting, then the failure
    EXPECT_FALSE(lang.Ready());
    EXPECT_FALSE(lang.TakeAnnouncement());
    // No server was found, so ServerPath stays empty, but the root is still recorded.
    EXPECT_EQ(lang.Report(), (Report{lang.Status(), "", dir.Path(), false}));
    auto got = lang.Complete(Context(), dir.Join("main.go"), 0, 0, "");
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().text, "lsp: the server is not ready yet");
    EXPECT_FALSE(lang.Definition(Context(), "main.go", 0, 0, "").has_value());
    EXPECT_FALSE(lang.WorkspaceSymbols(Context(), "x").has_value());

    // Found, but it cannot be started: the whole error is shown.
    std::string notRunnable = dir.WriteFile("bin/gopls", "not a program");
    ::chmod(notRunnable.c_str(), 0644);
    // The program is found in the listed directory, so the failure comes from starting it, not
    // from finding it.
    Language broken(profile::Server{"gopls", {"serve"}, "hint", {dir.Join("bin")}}, "x", {});
    broken.Start(Context(), dir.Path());
    // Mode 0644 leaves the file without execute permission, so the start fails with "permission
    // denied" after the "LSP: " prefix.
    EXPECT_EQ(broken.Status(), "LSP: lsp: starting " + notRunnable + ": permission denied");
    EXPECT_EQ(broken.Report().ServerPath, notRunnable);
}

TEST(Language, KeepsDiagnosticsPerFileUnderOneNameForEveryPath) {
    testkit::TempDir dir;
    dir.WriteFile("p/a.go", "package p\n");
    // link/a.go and p/a.go name the same file, so both must map to one canonical key.
    std::filesystem::create_directory_symlink(dir.Join("p"), dir.Join("link"));
    std::string a = lsp::CanonicalPath(dir.Join("p/a.go"));
    // b.go is never written; the test relies on CanonicalPath still giving a path for it.
    std::string b = lsp::CanonicalPath(dir.Join("p/b.go"));
    Updates updates;
    Language lang(goServer, "x", updates.callback());

    lang.receiveDiagnostics(b, {at(3, lsp::SeverityWarning, "b3")});
    lang.receiveDiagnostics(dir.Join("link/a.go"),
                            {at(9, lsp::SeverityWarning, "a9"), at(2, lsp::SeverityError, "a2"),
                             at(4, lsp::SeverityError, "a4")});
    EXPECT_EQ(updates.count, 2);
    std::vector<std::string> order;
    for (const FileDiagnostic& d : lang.AllDiagnostics()) {
        order.push_back(d.Diagnostic.Message);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"a2", "a4", "a9", "b3"}));
    EXPECT_EQ(lang.AllDiagnostics()[0].Path, a);
    // The server's order within a file, and the first error of it.
    EXPECT_EQ(lang.Diagnostics(dir.Join("p/../p/a.go")).at(0).Message, "a9");
    EXPECT_EQ(lang.FirstError(a).value_or(lsp::Diagnostic{}).Message, "a2");
    EXPECT_FALSE(lang.FirstError(b).has_value());

    // Fixed: an empty list replaces the old one.
    uint64_t revision = lang.DiagnosticsRevision();
    lang.receiveDiagnostics(a, {});
    EXPECT_TRUE(lang.Diagnostics(a).empty());
    EXPECT_FALSE(lang.FirstError(a).has_value());
    EXPECT_EQ(updates.count, 3);
    EXPECT_GT(lang.DiagnosticsRevision(), revision);
    // The same list again changes nothing and wakes nobody; a first list, empty or not, does.
    revision = lang.DiagnosticsRevision();
    lang.receiveDiagnostics(a, {});
    lang.receiveDiagnostics(b, {at(3, lsp::SeverityWarning, "b3")});
    EXPECT_EQ(updates.count, 3);
    EXPECT_EQ(lang.DiagnosticsRevision(), revision);
    // c.go has no stored list yet, so even an empty first list is a change and wakes onUpdate.
    lang.receiveDiagnostics(dir.Join("p/c.go"), {});
    EXPECT_EQ(updates.count, 4);
    // Closing drops a file's diagnostics at once, with no server at all.
    lang.DidClose(b);
    // a.go and c.go hold empty lists, so dropping b.go leaves nothing to list.
    EXPECT_TRUE(lang.AllDiagnostics().empty());
    // Without a server nothing is announced, so nothing is known.
    lang.DidOpen(a, "package p\n");
    EXPECT_FALSE(lang.Knows(a));
}

TEST(SharedTextOf, IsTheBuffersTextAndSharesWhatIsStillAsRead) {
    testkit::TempDir dir;
    std::string big;
    for (int i = 0; i < 5000; ++i) {
        // 5000 lines, every seventh with a non-ASCII letter and a CRLF ending, so line ends and
        // multibyte text go through the sharing path.
        big += "line " + std::to_string(i) + (i % 7 == 0 ? " é\r\n" : "\n");
    }
    struct Case {
        std::string_view name;
        std::string file;
        std::function<void(buffer::Buffer&)> edit;
    };
    const Case cases[] = {
        {"as read", big, [](buffer::Buffer&) {}},
        {"typed into the middle", big,
         [](buffer::Buffer& b) {
             b.SetCursor({2500, 3});
             b.Insert("xyz");
         }},
        {"a line split and the end edited", big,
         [](buffer::Buffer& b) {
             b.SetCursor({10, 2});
             b.Insert("\n");
             b.SetCursor({b.LineCount() - 1, 0});
             b.Insert("tail");
         }},
        {"no final line break", "a\nb", [](buffer::Buffer& b) { b.Insert("c"); }},
        {"replaced whole", "a\n", [](buffer::Buffer& b) { b.SetText("new\r\ntext"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto b = buffer::Open(dir.WriteFile("f.go", c.file));
        ASSERT_TRUE(b.has_value()) << b.error().text;
        c.edit(**b);
        lsp::SharedText text = SharedTextOf(**b);
        EXPECT_EQ(text.String(), (*b)->Text());
        if (c.name == "as read" || c.name == "typed into the middle") {
            // The file's bytes by reference, the edited stretch copied: a handful of pieces.
            EXPECT_LE(text.Pieces(), 3u);
        }
    }
}

TEST(Language, RunsTheRealServerFromStartToStop) {
    testkit::TempDir dir;
    testkit::ScopedEnv env;
    // Lets gopls run without network access, from the temporary directory.
    env.UseOfflineGo(dir.Path());
    dir.WriteFile("mod/go.mod", "module example.com/m\n\ngo 1.19\n");
    std::string mainGo = dir.WriteFile("mod/main.go", "package main\n\nfunc main() {}\n");
    std::string bad = dir.WriteFile("mod/bad.go", "package main\n\nvar x int = \"s\"\n");
    std::filesystem::create_directory_symlink(dir.Join("mod"), dir.Join("link"));

    Updates updates;
    Language lang(goServer, "Tavrin Go", updates.callback());
    // Opened before the server is ready: dropped, and announced later.
    lang.DidOpen(mainGo, "package main\n\nfunc main() {}\n");
    EXPECT_FALSE(lang.Knows(mainGo));
    lang.StartInBackground(dir.Join("mod"));
    ASSERT_TRUE(updates.waitFor(
        [&] { return lang.Status() != "LSP: starting…" && lang.Status() != "LSP: off"; }));
    ASSERT_EQ(lang.Status(), "LSP: ready");
    EXPECT_TRUE(lang.Ready());
    EXPECT_TRUE(lang.TakeAnnouncement());
    EXPECT_FALSE(lang.TakeAnnouncement());  // once per run
    lang.DidOpen(mainGo, "package main\n\nfunc main() {}\n");
    // Knows canonicalises, so the path through the symlink matches the one opened.
    EXPECT_TRUE(lang.Knows(dir.Join("link/main.go")));
    Report report = lang.Report();
    EXPECT_TRUE(report.Ready);
    EXPECT_TRUE(report.ServerPath.ends_with("/gopls"));
    EXPECT_EQ(report.Root, dir.Join("mod"));

    // Diagnostics of a file nobody opened, then cleared by a change.
    ASSERT_TRUE(updates.waitFor([&] { return lang.FirstError(bad).has_value(); }));
    EXPECT_EQ(lang.FirstError(bad)->Range.Start.Line, 2);
    lang.DidOpen(bad, "package main\n\nvar x int = \"s\"\n");
    lang.DidChange(bad, "package main\n\nvar x int = 1\n");
    // The change clears the error only once the server publishes a new list for the file.
    ASSERT_TRUE(updates.waitFor([&] { return !lang.FirstError(bad).has_value(); }));
    EXPECT_TRUE(lang.Diagnostics(bad).empty());

    auto symbols = lang.DocumentSymbols(Context(), mainGo);
    ASSERT_TRUE(symbols.has_value()) << symbols.error().text;
    ASSERT_FALSE(symbols->empty());
    EXPECT_EQ((*symbols)[0].Name, "main");

    lang.Stop();
    EXPECT_FALSE(lang.Ready());
    EXPECT_EQ(lang.Status(), "LSP: ready");  // Stop leaves the text alone
    auto after = lang.Hover(Context(), mainGo, 2, 5, "func main() {}");
    ASSERT_FALSE(after.has_value());
    // After Stop there is no client, so queries fail with ErrNotReady again.
    EXPECT_TRUE(Is(after.error(), lsp::ErrNotReady));

    // Quitting while the server is still starting does not wait for it.
    Language quick(goServer, "Tavrin Go", {});
    quick.StartInBackground(dir.Join("mod"));
    quick.Stop();
    EXPECT_FALSE(quick.Ready());
}

TEST(Language, AServerThatDiesIsReportedAndEditingGoesOn) {
    testkit::TempDir dir;
    testkit::ScopedEnv env;
    env.UseOfflineGo(dir.Path());
    dir.WriteFile("mod/go.mod", "module example.com/m\n\ngo 1.19\n");
    std::string mainGo = dir.WriteFile("mod/main.go", "package main\n\nfunc main() {}\n");

    Updates updates;
    Language lang(goServer, "Tavrin Go", updates.callback());
    lang.StartInBackground(dir.Join("mod"));
    ASSERT_TRUE(updates.waitFor([&] { return lang.Status() == "LSP: ready"; })) << lang.Status();
    lang.DidOpen(mainGo, "package main\n\nfunc main() {}\n");
    ASSERT_GT(lang.ServerPid(), 0);
    // Killed behind Language's back, so only the reader thread sees the loss, through serverLost.
    ASSERT_EQ(::kill(lang.ServerPid(), SIGKILL), 0);

    ASSERT_TRUE(updates.waitFor([&] { return lang.Status() != "LSP: ready"; }));
    // Killed between messages, the stream just ends; killed while writing one (it talks on its
    // own after starting), the frame is cut short.
    std::string lost = lang.Status();
    EXPECT_TRUE(lost == "LSP: jsonrpc: connection closed" || lost.starts_with("LSP: lsp: reading"))
        << lost;
    lang.DidChange(mainGo, "package main\n\nfunc main() { }\n");  // dropped, never blocks
    auto hover = lang.Hover(Context(), mainGo, 2, 5, "func main() {}");
    ASSERT_FALSE(hover.has_value());
    // Ready stays true after the death, so the query reaches the closed connection and gets its
    // error, not ErrNotReady.
    EXPECT_TRUE(Is(hover.error(), jsonrpc::ErrClosed));
    auto before = std::chrono::steady_clock::now();
    lang.Stop();
    // Shutting down a dead server must not wait out a request timeout.
    EXPECT_LT(std::chrono::steady_clock::now() - before, lsp::RequestTimeout);
    // Stop leaves the status the lost server set.
    EXPECT_EQ(lang.Status(), lost);
}

}  // namespace
}  // namespace tavrin::app
