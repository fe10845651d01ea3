// Terminal windows in the application, with a real bash on a real pseudo-terminal.
#include <signal.h>

#include <charconv>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include <gtest/gtest.h>

#include "app/app.hpp"
#include "testkit/scoped_env.hpp"
#include "testkit/sim_screen.hpp"
#include "testkit/temp_dir.hpp"

namespace tavrin::app {
namespace {

using platform::Key;
using platform::KeyEvent;
using platform::ModAlt;

profile::Profile testProfile() {
    profile::Profile p;
    p.Name = "Tavrin Go";
    p.Slug = "tavrin-go";
    p.Language = "Go";
    return p;
}

// Whether process `pid` still runs: present in /proc and neither a zombie nor dead.
bool running(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat(std::istreambuf_iterator<char>(in), {});
    size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size()) {
        return false;
    }
    char state = stat[close + 2];
    return state != 'Z' && state != 'X';
}

// An application on an 80×25 simulated screen whose terminals run bash with a home of its own
// (no rc files of the user's) and a prompt that is easy to find.
struct Fixture {
    testkit::TempDir home;
    testkit::ScopedEnv env;
    testkit::SimScreen screen{80, 25};
    std::unique_ptr<App> app;

    Fixture() {
        // The user's shell is bash, kept from the system's rc files by a wrapper of its name.
        std::string shell =
            home.WriteFile("bin/bash", "#!/bin/sh\nexec /bin/bash --norc --noprofile\n");
        std::filesystem::permissions(shell, std::filesystem::perms::owner_all);
        env.Set("SHELL", shell);
        env.Set("HOME", home.Path());
        env.Set("PS1", "$ ");
        env.Unset("PROMPT_COMMAND");
        app = std::make_unique<App>(screen, "tavrin-classic", testProfile());
        app->Run();
    }
    ~Fixture() { app.reset(); }

    void inject(std::initializer_list<platform::Event> es) {
        for (const auto& e : es) {
            screen.Inject(e);
        }
        app->Run();
    }
    void key(Key k, uint8_t mods = 0) { inject({KeyEvent{k, 0, mods}}); }
    void type(std::string_view s) {
        screen.InjectText(s);
        app->Run();
    }
    std::string all() {
        std::string s;
        for (int y = 0; y < screen.Height(); ++y) {
            s += screen.Row(y) + "\n";
        }
        return s;
    }
    // Runs turns, which the terminal's wake-ups queue, until `done` holds or ten seconds pass.
    bool until(const std::function<bool()>& done) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            app->Run();
            if (done()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    // How often `text` is on the screen.
    int count(std::string_view text) {
        std::string s = all();
        int n = 0;
        for (size_t at = s.find(text); at != std::string::npos; at = s.find(text, at + 1)) {
            ++n;
        }
        return n;
    }
    // Waits until `text` is on the screen `times` times (the echo of a typed line is one).
    bool shows(std::string_view text, int times = 1) {
        return until([&] { return count(text) >= times; });
    }
    // Opens a terminal with F8 and waits for the shell's prompt.
    terminal::View* openTerminal() {
        key(Key::F8);
        terminal::View* v = app->activeTerminal();
        if (v != nullptr && !shows("$ ")) {
            return nullptr;
        }
        return v;
    }
    // Has the shell print a number after `tag`, and reads it off the screen.
    pid_t echoed(const std::string& tag, const std::string& expr) {
        type("echo " + tag + "=" + expr + "\n");
        pid_t pid = 0;
        until([&] {
            std::string s = all();
            size_t at = s.find(tag + "=");
            // The line typed shows the expression; the output shows digits.
            while (at != std::string::npos) {
                const char* p = s.data() + at + tag.size() + 1;
                if (std::from_chars(p, s.data() + s.size(), pid).ec == std::errc()) {
                    return true;
                }
                at = s.find(tag + "=", at + 1);
            }
            return false;
        });
        return pid;
    }
};

TEST(TerminalWindows, F8RunsAShellBesideTheFileAndShowsItsOutput) {
    testkit::TempDir project;
    project.WriteFile("pkg/main.go", "package main\n");
    Fixture f;
    f.app->Open(project.Path() + "/pkg/main.go");
    terminal::View* v = f.openTerminal();
    ASSERT_NE(v, nullptr) << f.all();
    EXPECT_EQ(f.app->Desktop().Count(), 2);
    EXPECT_EQ(f.app->Desktop().Active()->Title(), "bash");

    // The shell starts in the directory of the file being edited, and its output is drawn.
    f.type("pwd; echo $((6*7))\n");
    EXPECT_TRUE(f.shows(project.Path() + "/pkg")) << f.all();
    EXPECT_TRUE(f.shows("42")) << f.all();

    // The wheel browses the scroll-back; typing brings the live screen back.
    f.type("seq 1 60; echo done-$((1+1))\n");
    // Output snaps the display back to the live screen: wait for the prompt that ends it.
    ASSERT_TRUE(f.until([&] {
        std::string s = f.all();
        size_t done = s.find("done-2");
        return done != std::string::npos && s.find("$ ", done) != std::string::npos;
    })) << f.all();
    ui::Rect in = f.app->Desktop().Active()->InteriorBounds();
    f.inject({platform::MouseEvent{in.X + 2, in.Y + 2, platform::WheelUp}});
    EXPECT_EQ(v->ScrollOffset(), terminal::wheelStep);
    f.type("x");
    EXPECT_EQ(v->ScrollOffset(), 0);
}

TEST(TerminalWindows, KeysGoToTheShellExceptThoseTheEditorKeeps) {
    Fixture f;
    f.app->NewFile();
    terminal::View* v = f.openTerminal();
    ASSERT_NE(v, nullptr) << f.all();

    // Shortcuts elsewhere, here they reach the program: cat -v shows what it received. The
    // word printed first (its halves keep the typed line from matching) says the shell has
    // given the terminal back to its echoing mode.
    f.type("echo re\"\"ady; cat -v\n");
    ASSERT_TRUE(f.shows("ready")) << f.all();
    f.inject({KeyEvent{Key::CtrlF}, KeyEvent{Key::Rune, U'f', ModAlt}, KeyEvent{Key::CtrlT},
              KeyEvent{Key::CtrlG}, KeyEvent{Key::Enter}});
    // Once echoed by the terminal, once printed by cat.
    EXPECT_TRUE(f.shows("^F^[f^T^G", 2)) << f.all();
    f.key(Key::CtrlW);
    EXPECT_EQ(f.app->ModalCount(), 0);
    EXPECT_EQ(f.app->Desktop().Count(), 2);
    EXPECT_FALSE(f.app->Menu().Open());

    // The editor keeps the function keys, Alt-X and Alt with a digit.
    f.key(Key::F10);
    EXPECT_TRUE(f.app->Menu().Open());
    f.key(Key::Esc);
    EXPECT_FALSE(f.app->Menu().Open());
    f.inject({KeyEvent{Key::Rune, U'1', ModAlt}});
    EXPECT_EQ(f.app->activeTerminal(), nullptr) << "Alt-1 focuses the editing window";
    f.key(Key::F6);
    EXPECT_EQ(f.app->activeTerminal(), v) << "F6 comes back to the terminal";
    f.key(Key::CtrlC);
    f.inject({KeyEvent{Key::Rune, U'X', ModAlt}});
    EXPECT_TRUE(f.app->Quitting());
}

TEST(TerminalWindows, PasteIsBracketedOnlyWhenTheProgramAskedForIt) {
    Fixture f;
    terminal::View* v = f.openTerminal();
    ASSERT_NE(v, nullptr) << f.all();
    auto paste = [&](std::string_view text) {
        f.screen.Inject(platform::PasteEvent{true});
        f.screen.InjectText(text);
        f.screen.Inject(platform::PasteEvent{false});
        f.app->Run();
    };
    // Each paste waits for the program to be ready: the word printed shows it ran, and its
    // halves keep the typed line from matching.
    f.type("echo re\"\"ady-1; cat -v\n");
    ASSERT_TRUE(f.shows("ready-1")) << f.all();
    paste("one\ntwo\n");
    EXPECT_TRUE(f.shows("two", 2)) << f.all();
    EXPECT_EQ(f.all().find("200~"), std::string::npos) << f.all();
    // The interrupt drops what is typed ahead: wait for the prompt after it.
    f.key(Key::CtrlC);
    ASSERT_TRUE(f.until([&] {
        std::string s = f.all();
        size_t c = s.rfind("^C");
        return c != std::string::npos && s.find("$ ", c) != std::string::npos;
    })) << f.all();

    f.type("clear; printf '\\e[?2004h'; echo re\"\"ady-2; cat -v\n");
    ASSERT_TRUE(f.shows("ready-2")) << f.all();
    paste("three\n");
    EXPECT_TRUE(f.shows("^[[200~three", 2)) << f.all();

    // The Edit menu's Paste sends the editor's clipboard the same way.
    f.app->Clipboard().SetText("four");
    f.app->Paste();
    f.app->Run();
    EXPECT_TRUE(f.shows("^[[200~four^[[201~")) << f.all();
}

TEST(TerminalWindows, TitleFollowsTheProgramAndTheWindowClosesWhenTheShellEnds) {
    Fixture f;
    ASSERT_NE(f.openTerminal(), nullptr) << f.all();
    ui::Window* w = f.app->Desktop().Active();
    f.type("printf '\\e]2;building\\a'\n");
    EXPECT_TRUE(f.until([&] { return w->Title() == "building"; })) << w->Title();
    f.type("printf '\\e]2;\\a'\n");
    EXPECT_TRUE(f.until([&] { return w->Title() == "bash"; })) << w->Title();

    f.type("exit\n");
    EXPECT_TRUE(f.until([&] { return f.app->Desktop().Count() == 0; })) << f.all();
    EXPECT_EQ(f.app->activeTerminal(), nullptr);
}

TEST(TerminalWindows, QuittingLeavesNoProcessOfTheShellBehind) {
    Fixture f;
    ASSERT_NE(f.openTerminal(), nullptr) << f.all();
    pid_t shell = f.echoed("SHELLPID", "$$");
    // A job of its own process group, and one that ignores hang-ups.
    f.type("sleep 1000 &\n");
    pid_t job = f.echoed("JOBPID", "$!");
    f.type("nohup sleep 1000 >/dev/null 2>&1 &\n");
    pid_t nohup = f.echoed("NOHUPPID", "$!");
    ASSERT_GT(shell, 0);
    ASSERT_GT(job, 0);
    ASSERT_GT(nohup, 0);
    ASSERT_TRUE(running(shell) && running(job) && running(nohup));

    f.inject({KeyEvent{Key::Rune, U'x', ModAlt}});
    EXPECT_TRUE(f.app->Quitting());
    EXPECT_EQ(f.app->Desktop().Count(), 0);
    for (pid_t pid : {shell, job, nohup}) {
        EXPECT_FALSE(running(pid)) << pid;
    }
    // The shell's process group is empty.
    EXPECT_EQ(::kill(-shell, 0), -1);
}

TEST(TerminalWindows, AShellThatCannotStartIsReportedAndOpensNoWindow) {
    Fixture f;
    f.env.Set("SHELL", f.home.Path() + "/no-such-shell");
    f.key(Key::F8);
    EXPECT_EQ(f.app->Desktop().Count(), 0);
    ASSERT_EQ(f.app->ModalCount(), 1);
    EXPECT_EQ(f.app->TopModal()->Title(), "Terminal");
    EXPECT_NE(f.all().find("no-such-shell"), std::string::npos) << f.all();
}

}  // namespace
}  // namespace tavrin::app
