// A language server that misbehaves never stops the editing: a small fake server, since the real
// one cannot be made to hang, die or send garbage on demand.
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "app/app.hpp"
#include "testkit/sim_screen.hpp"
#include "testkit/temp_dir.hpp"

namespace tavrin::app {
namespace {

using namespace std::chrono_literals;
using platform::Key;

// Answers `initialize` (unless told to stay silent), then treats every other request as its
// first argument says.
constexpr std::string_view fakeServer = R"sh(#!/bin/bash
export LC_ALL=C
mode=$1
send() { printf 'Content-Length: %d\r\n\r\n%s' "${#1}" "$1"; }
while true; do
    len=0
    while IFS= read -r line; do
        line=${line%$'\r'}
        [ -z "$line" ] && break
        case $line in Content-Length:*) len=${line#Content-Length: } ;; esac
    done
    [ "$len" -gt 0 ] || exit 0
    IFS= read -r -N "$len" body || exit 0
    id=$(sed -n 's/.*"id":\([0-9]*\).*/\1/p' <<<"$body")
    case $body in
    *'"method":"initialize"'*)
        [ "$mode" = silent ] || send '{"jsonrpc":"2.0","id":'"$id"',"result":{"capabilities":{}}}' ;;
    *'"method":"shutdown"'*)
        [ "$mode" = hangs ] || send '{"jsonrpc":"2.0","id":'"$id"',"result":null}' ;;
    *'"method":"exit"'*) exit 0 ;;
    *'"id":'*)
        case $mode in
        dies) exit 1 ;;
        garbage) printf 'Content-Length: 5\r\n\r\n{{{{{' ;;
        huge) printf 'Content-Length: 67108865\r\n\r\n' ;;
        esac ;;
    esac
done
)sh";

struct Session {
    testkit::TempDir dir;
    testkit::SimScreen screen{100, 25};
    std::unique_ptr<App> app;

    explicit Session(const std::string& mode) {
        std::string server = dir.WriteFile("bin/fake-lsp", fakeServer);
        ::chmod(server.c_str(), 0755);
        profile::Profile p;
        p.Server = {"fake-lsp", {mode}, "", {dir.Join("bin")}};
        app = std::make_unique<App>(screen, "tavrin-classic", p);
        app->Open(dir.WriteFile("main.go", "package main\n"));
        app->StartLanguageServer(dir.Path());
    }
    bool until(const std::function<bool()>& ok) {
        for (int i = 0; i < 3000; ++i) {
            app->Run();
            if (ok()) {
                return true;
            }
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }
    void key(Key k, uint8_t mods = 0) {
        screen.InjectKey(k, mods);
        app->Run();
    }
};

TEST(BrokenServer, EditingGoesOnAndTheStatusLineSaysWhatHappened) {
    struct Case {
        std::string mode;
        std::string said;
        std::string status;  // the service's, afterwards
    };
    const Case cases[] = {
        {"dies", "definition: jsonrpc: connection closed", "LSP: jsonrpc: connection closed"},
        {"garbage", "definition: jsonrpc: connection closed",
         "LSP: jsonrpc: unreadable message: json: invalid character '{' looking for beginning of "
         "object key string (offset 1)"},
        {"huge", "definition: jsonrpc: connection closed",
         "LSP: lsp: message too large: 67108865 bytes"},
        {"hangs", "definition: context deadline exceeded", "LSP: ready"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Session s(c.mode);
        ASSERT_TRUE(s.until([&] { return s.app->LanguageService().Ready(); }));
        s.key(Key::F12);
        EXPECT_EQ(s.app->Status().Message(), c.said);
        EXPECT_EQ(s.app->LanguageService().Status(), c.status);
        // The status line follows on the next turn.
        EXPECT_TRUE(
            s.until([&] { return s.app->Status().Extra().find(c.status) != std::string::npos; }));
        s.screen.InjectText("x");
        s.app->Run();
        EXPECT_EQ(s.app->activeView()->Buffer().Line(0), "xpackage main");
        s.key(Key::F12, platform::ModShift);
        EXPECT_TRUE(s.app->Status().Message().starts_with("references: "));
        // Returns: the shutdown has its own deadline, and a server that ignores it is killed.
        s.app->StopLanguageServer();
        EXPECT_FALSE(s.app->LanguageService().Ready());
    }
}

TEST(BrokenServer, AServerThatNeverInitialisesLeavesTheEditorWorking) {
    Session s("silent");
    // The status line takes the service's state on the turn after it changed.
    ASSERT_TRUE(s.until([&] {
        return s.app->LanguageService().Status() == "LSP: starting…" &&
               s.app->Status().Extra().find("LSP: starting…") != std::string::npos;
    }));
    s.screen.InjectText("y");
    s.key(Key::CtrlSpace);
    EXPECT_EQ(s.app->Status().Message(), "LSP: starting…");
    EXPECT_EQ(s.app->activeView()->Buffer().Line(0), "ypackage main");
    s.app->StopLanguageServer();  // gives up on the start at once
}

}  // namespace
}  // namespace tavrin::app
