#include "app/app.hpp"

#include <csignal>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "golang/highlight.hpp"
#include "testkit/scoped_env.hpp"
#include "testkit/sim_screen.hpp"
#include "testkit/temp_dir.hpp"

namespace tavrin::app {
namespace {

using platform::Key;
using platform::ModAlt;
using platform::ModShift;

profile::Profile testProfile() {
    profile::Profile p;
    p.Name = "Tavrin Go";
    p.Slug = "tavrin-go";
    p.Language = "Go";
    return p;
}

// An application on an 80×25 simulated screen; Run processes the injected events and draws.
struct Fixture {
    testkit::SimScreen screen{80, 25};
    App app{screen, "tavrin-classic", testProfile()};

    Fixture() { app.Run(); }
    void keys(std::initializer_list<platform::KeyEvent> ks) {
        for (auto k : ks) {
            screen.Inject(k);
        }
        app.Run();
    }
    void key(Key k, uint8_t mods = 0) { keys({platform::KeyEvent{k, 0, mods}}); }
    void alt(char32_t r) { keys({platform::KeyEvent{Key::Rune, r, ModAlt}}); }
    void type(std::string_view s) {
        screen.InjectText(s);
        app.Run();
    }
    std::string text() { return app.activeView()->Buffer().Text(); }
    bool screenHas(std::string_view s) {
        for (int y = 0; y < screen.Height(); ++y) {
            if (screen.Row(y).find(s) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
};

TEST(App, StartsWithMenuBarDesktopAndStatusLine) {
    Fixture f;
    f.app.NewFile();
    f.app.Run();
    EXPECT_NE(f.screen.Row(0).find("File"), std::string::npos);
    EXPECT_NE(f.screen.Row(0).find("Window"), std::string::npos);
    EXPECT_NE(f.screen.Row(24).find("F2 Save"), std::string::npos);
    EXPECT_NE(f.screen.Row(24).find("1:1"), std::string::npos);
    EXPECT_TRUE(f.screenHas("Untitled"));
}

TEST(App, AWakeUpDrawsAFrameOnlyWhenItMayShowSomething) {
    Fixture f;
    f.app.NewFile();
    f.app.Run();
    auto turns = [&] {
        while (f.app.Step()) {
        }
        return f.screen.shows;
    };
    int shows = turns();
    // Work that shows nothing (edits held back for the language server) draws nothing.
    f.app.wakeForWork();
    EXPECT_EQ(turns(), shows);
    // A wake-up that may show something draws once, even when merged with the other kind.
    f.app.wakeForWork();
    f.app.wake();
    EXPECT_EQ(turns(), shows + 1);
    f.screen.InjectText("x");
    EXPECT_EQ(turns(), shows + 2);
    EXPECT_NE(f.screen.Row(2).find("x"), std::string::npos);
}

TEST(App, UnknownThemeFallsBackToClassicWithoutMessage) {
    testkit::SimScreen screen(40, 10);
    App app(screen, "no-such-theme", testProfile());
    EXPECT_EQ(app.ThemeName(), "tavrin-classic");
    EXPECT_EQ(app.Theme().Name(), "Tavrin Classic");
    EXPECT_EQ(app.ModalCount(), 0);
    EXPECT_EQ(screen.cursorShape, platform::CursorShape::SteadyBlock);
    EXPECT_EQ(screen.cursorColor, app.Theme().Style("editor.cursor").Bg);
}

TEST(KeyRouting, LayersTakeKeysInOrder) {
    Fixture f;
    f.app.NewFile();
    f.type("ab");
    EXPECT_EQ(f.text(), "ab");

    // An open dialog takes every key, even one it has no use for.
    f.key(Key::F3);
    ASSERT_EQ(f.app.ModalCount(), 1);
    f.type("x");
    f.key(Key::F4);
    EXPECT_EQ(f.text(), "ab");
    f.key(Key::Esc);
    EXPECT_EQ(f.app.ModalCount(), 0);

    // An open menu takes the keys that move through it; F2 still saves from there.
    f.key(Key::F10);
    EXPECT_TRUE(f.app.Menu().Open());
    f.type("z");
    EXPECT_EQ(f.text(), "ab");
    f.key(Key::Esc);
    EXPECT_FALSE(f.app.Menu().Open());

    // Alt with a title's hot letter opens that menu.
    f.alt('s');
    EXPECT_TRUE(f.app.Menu().Open());
    EXPECT_EQ(f.app.Menu().OpenIndex(), 2);
    f.key(Key::Esc);
}

TEST(KeyRouting, AnyKeyClearsTheStatusMessage) {
    Fixture f;
    f.app.NewFile();
    f.app.Message("hello");
    f.app.Run();
    EXPECT_NE(f.screen.Row(24).find("hello"), std::string::npos);
    f.key(Key::Right);
    EXPECT_EQ(f.screen.Row(24).find("hello"), std::string::npos);
}

TEST(KeyRouting, WindowNumbers) {
    Fixture f;
    for (int i = 0; i < 3; ++i) {
        f.app.NewFile();
    }
    f.app.Run();
    ui::Window* bottom = f.app.Desktop().Windows().front();
    f.alt('1');
    EXPECT_EQ(f.app.Desktop().Active(), bottom);
    EXPECT_EQ(bottom->Number(), 3);
    // Alt-5 with three windows is not an application key; the editor does not type it either.
    f.alt('5');
    EXPECT_EQ(f.text(), "");
    f.alt('0');
    EXPECT_EQ(f.app.ModalCount(), 1);
    EXPECT_TRUE(f.screenHas("1. Untitled"));
    EXPECT_TRUE(f.screenHas("3. Untitled"));
}

// Injects a bracketed paste of `keys`, as the input decoder delivers one.
void injectPaste(testkit::SimScreen& screen, std::initializer_list<platform::KeyEvent> keys) {
    screen.Inject(platform::PasteEvent{true});
    for (const auto& k : keys) {
        screen.Inject(k);
    }
    screen.Inject(platform::PasteEvent{false});
}

void injectPaste(testkit::SimScreen& screen, std::string_view text) {
    screen.Inject(platform::PasteEvent{true});
    screen.InjectText(text);
    screen.Inject(platform::PasteEvent{false});
}

TEST(Paste, ArrivesInTheEditorExactlyAsPastedAndUndoesInOneStep) {
    Fixture f;
    f.app.NewFile();
    f.type("\t");
    // CR, LF and CR LF are one line break each; indentation comes only from the text.
    platform::KeyEvent cr{Key::Enter}, lf{Key::CtrlJ}, tab{Key::Tab};
    auto rune = [](char32_t r) { return platform::KeyEvent{Key::Rune, r}; };
    injectPaste(f.screen, {rune('{'), cr, tab, rune('a'), lf, tab, rune('b'), cr, lf, rune('}'),
                           platform::KeyEvent{Key::Esc}});
    f.app.Run();
    EXPECT_EQ(f.text(), "\t{\n\ta\n\tb\n}");
    f.key(Key::CtrlZ);
    EXPECT_EQ(f.text(), "\t");

    // A long paste is one step too, and what came before it can still be undone.
    f.type("x");
    f.key(Key::Home);
    f.type("y");
    std::string code;
    for (int i = 0; i < 300; ++i) {
        code += "\tif err != nil {\n\t\treturn err\n\t}\n";
    }
    injectPaste(f.screen, code);
    f.app.Run();
    EXPECT_EQ(f.text(), "y" + code + "\tx");
    f.key(Key::CtrlZ);
    EXPECT_EQ(f.text(), "y\tx");
    f.key(Key::CtrlZ);
    EXPECT_EQ(f.text(), "\tx");
    f.key(Key::CtrlZ);
    EXPECT_EQ(f.text(), "\t");

    // Over a selection: the paste replaces it, and one undo brings it back.
    f.key(Key::Home, ModShift);
    injectPaste(f.screen, "p");
    f.app.Run();
    EXPECT_EQ(f.text(), "p");
    f.key(Key::CtrlZ);
    EXPECT_EQ(f.text(), "\t");
}

TEST(Paste, NeverPressesAButtonAndFillsOneLineFieldsWithTheFirstLine) {
    Fixture f;
    f.app.NewFile();
    f.app.activeView()->Buffer().SetText("1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n13");
    f.key(Key::CtrlG);
    injectPaste(f.screen, "12\n3");
    f.app.Run();
    ASSERT_EQ(f.app.ModalCount(), 1);
    f.key(Key::Enter);
    EXPECT_EQ(f.app.activeView()->Buffer().Cursor(), (buffer::Position{11, 0}));

    // A question has no field: its buttons stay unpressed, and nothing reaches the buffer.
    f.type("z");
    f.key(Key::CtrlW);
    injectPaste(f.screen, "n\ny");
    f.app.Run();
    ASSERT_EQ(f.app.ModalCount(), 1);
    f.key(Key::Esc);
    EXPECT_EQ(f.app.Desktop().Count(), 1);
    EXPECT_EQ(f.app.activeView()->Buffer().Line(11), "z12");

    // Nor does a paste run a menu's item (x is Exit's hot letter in the File menu).
    f.key(Key::F10);
    injectPaste(f.screen, "x");
    f.app.Run();
    EXPECT_TRUE(f.app.Menu().Open());
    EXPECT_FALSE(f.app.Quitting());
}

TEST(Ending, AHangUpKeepsEveryModifiedBufferInARecoveryFile) {
    testkit::TempDir dir, state;
    testkit::ScopedEnv env;
    env.Set("XDG_STATE_HOME", state.Path());
    dir.WriteFile("a.go", "package a\n");
    dir.WriteFile("same.go", "package same\n");
    Fixture f;
    ASSERT_TRUE(f.screen.endSignals);
    f.app.Open(dir.Join("same.go"));
    f.app.Open(dir.Join("a.go"));
    f.type("x");
    f.app.NewFile();
    f.screen.InjectText("ab");
    // A paste cut short by the hang-up is typing too.
    f.screen.Inject(platform::PasteEvent{true});
    f.screen.InjectText("cd");
    f.screen.Inject(platform::EndEvent{SIGHUP});
    f.screen.InjectText("never");
    f.app.Run();

    EXPECT_TRUE(f.app.Quitting());
    ASSERT_TRUE(f.app.EndedBy());
    EXPECT_EQ(f.app.EndedBy()->Signal, SIGHUP);
    std::string untitled = state.Join("tavrin-go/untitled.tavrin-recover");
    EXPECT_EQ(f.app.EndedBy()->Report, (std::vector<std::string>{
                                           "unsaved changes to " + dir.Join("a.go") + " kept in " +
                                               dir.Join("a.go.tavrin-recover"),
                                           "unsaved changes to Untitled kept in " + untitled,
                                       }));
    EXPECT_EQ(dir.ReadFile("a.go"), "package a\n");
    EXPECT_EQ(dir.ReadFile("a.go.tavrin-recover"), "xpackage a\n");
    EXPECT_EQ(state.ReadFile("tavrin-go/untitled.tavrin-recover"), "abcd");
    EXPECT_FALSE(std::filesystem::exists(dir.Join("same.go.tavrin-recover")));
}

TEST(Modals, CloseActionMayOpenAnotherDialog) {
    Fixture f;
    auto first = std::make_unique<ui::Dialog>("First");
    first->SetBounds({10, 5, 20, 6});
    first->Close(ui::ResultOK);
    f.app.pushModal(std::move(first), [&](ui::Result) { f.app.ShowMessage("Second", "next"); });
    f.app.settleModals();
    ASSERT_EQ(f.app.ModalCount(), 1);
    EXPECT_EQ(f.app.TopModal()->Title(), "Second");
}

TEST(Modals, ResizeRecentresAndClicksGoToTheTopDialog) {
    Fixture f;
    f.app.NewFile();
    f.app.ShowMessage("Note", "text");
    f.app.Run();
    ui::Rect before = f.app.TopModal()->Bounds();
    EXPECT_EQ(before.X, (80 - 48) / 2);
    f.screen.Resize(100, 30);
    f.app.Run();
    ui::Rect after = f.app.TopModal()->Bounds();
    EXPECT_EQ(after.X, (100 - 48) / 2);
    EXPECT_EQ(after.Y, (30 - after.H) / 2);
    EXPECT_EQ(f.screen.syncs, 1);
    // A click on the menu bar while the dialog is open does not open a menu.
    f.screen.InjectClick(2, 0);
    f.app.Run();
    EXPECT_FALSE(f.app.Menu().Open());
    EXPECT_EQ(f.app.ModalCount(), 1);
}

TEST(Menus, OpenedAndChosenWithTheMouse) {
    Fixture f;
    f.screen.InjectClick(2, 0);  // File
    f.app.Run();
    ASSERT_TRUE(f.app.Menu().Open());
    EXPECT_TRUE(f.screenHas("New"));
    // "New" is the first item, on the row below the bar.
    f.screen.InjectClick(4, 2);
    f.app.Run();
    EXPECT_FALSE(f.app.Menu().Open());
    EXPECT_EQ(f.app.Desktop().Count(), 1);
}

// A dialog opened by a mouse press gets the release; the layer that took the press must still
// take the next click.
TEST(Mouse, TheClickAfterADialogOpenedWithTheMouseWorks) {
    Fixture f;
    f.app.NewFile();
    f.app.NewFile();
    f.app.Run();
    ui::Window* bottom = f.app.Desktop().Windows().front();
    ui::Window* top = f.app.Desktop().Windows().back();
    int openHint = static_cast<int>(f.screen.Row(24).find("F3 Open"));
    ASSERT_GE(openHint, 0);
    auto openAndClose = [&](int x, int y) {
        f.screen.InjectClick(x, y);
        f.app.Run();
        ASSERT_EQ(f.app.ModalCount(), 1);
        f.key(Key::Esc);
        ASSERT_EQ(f.app.ModalCount(), 0);
    };

    // Status hint, then a menu title.
    openAndClose(openHint + 1, 24);
    f.screen.InjectClick(2, 0);
    f.app.Run();
    EXPECT_TRUE(f.app.Menu().Open());
    // Its item "Open…" (on the press), then the same hint again.
    openAndClose(4, 3);
    EXPECT_FALSE(f.app.Menu().Open());
    openAndClose(openHint + 1, 24);

    // Menu item, then a background window.
    f.screen.InjectClick(2, 0);
    f.app.Run();
    openAndClose(4, 3);
    ui::Rect b = bottom->Bounds();
    ASSERT_FALSE(top->Bounds().Contains(b.X + 1, b.Y + 1));
    f.screen.InjectClick(b.X + 1, b.Y + 1);
    f.app.Run();
    EXPECT_EQ(f.app.Desktop().Active(), bottom);
}

// A press that opens a dialog leaves the drags to the dialog; a press inside a dialog that closes
// it sends nothing of its drag to what was beneath.
TEST(Mouse, DragsStayWithTheLayerThatTookThePress) {
    Fixture f;
    f.app.NewFile();
    f.app.Run();
    ui::Window* w = f.app.Desktop().Active();
    ui::Rect before = w->Bounds();
    f.app.ShowMessage("Note", "text");
    f.app.Run();
    const auto& ok = *f.app.TopModal()->Controls().back();
    ui::Rect okAt = ok.Bounds();
    f.screen.Inject(platform::MouseEvent{okAt.X + 2, okAt.Y, platform::Button1, 0});
    f.app.Run();
    ASSERT_EQ(f.app.ModalCount(), 0);
    // The held button moves over the window's top row and is let go: the window stays put.
    f.screen.Inject(platform::MouseEvent{before.X + 5, before.Y, platform::Button1, 0});
    f.screen.Inject(platform::MouseEvent{before.X + 9, before.Y + 3, platform::Button1, 0});
    f.screen.Inject(platform::MouseEvent{before.X + 9, before.Y + 3, platform::ButtonNone, 0});
    f.app.Run();
    EXPECT_EQ(w->Bounds(), before);
}

TEST(Documents, OpenReusesTheWindowOfTheSameFile) {
    testkit::TempDir dir;
    std::string path = dir.WriteFile("a.go", "package a\n");
    Fixture f;
    f.app.Open(path);
    f.app.Open(dir.Path() + "/./a.go");
    f.app.Open(dir.Path() + "/sub/../a.go");
    EXPECT_EQ(f.app.Desktop().Count(), 1);
    f.app.Open(dir.Join("new.go"));
    f.app.Run();
    EXPECT_EQ(f.app.Desktop().Count(), 2);
    EXPECT_EQ(f.app.Desktop().Active()->Title(), "new.go");
}

TEST(Documents, CannotOpenShowsTheErrorAndOpensNothing) {
    testkit::TempDir dir;
    Fixture f;
    f.app.Open(dir.Path());  // a directory is not a file to edit
    EXPECT_EQ(f.app.Desktop().Count(), 0);
    ASSERT_EQ(f.app.ModalCount(), 1);
    EXPECT_EQ(f.app.TopModal()->Title(), "Cannot open");
}

TEST(Documents, TitleFollowsChangesAndSave) {
    testkit::TempDir dir;
    std::string path = dir.WriteFile("a.go", "package a\n");
    Fixture f;
    f.app.Open(path);
    f.type("x");
    EXPECT_EQ(f.app.Desktop().Active()->Title(), "a.go *");
    f.key(Key::F2);
    EXPECT_EQ(f.app.Desktop().Active()->Title(), "a.go");
    EXPECT_EQ(dir.ReadFile("a.go"), "xpackage a\n");
    EXPECT_NE(f.screen.Row(24).find("Saved a.go"), std::string::npos);
}

TEST(Documents, FailedSaveKeepsTheChanges) {
    testkit::TempDir dir;
    std::string path = dir.WriteFile("a.go", "package a\n");
    Fixture f;
    f.app.Open(path);
    f.type("x");
    // A directory where the file should go makes the rename fail.
    auto& buf = f.app.activeView()->Buffer();
    ASSERT_TRUE(buf.SaveAs(path));
    f.type("y");
    std::filesystem::remove(path);
    std::filesystem::create_directory(path);
    f.key(Key::F2);
    ASSERT_EQ(f.app.ModalCount(), 1);
    EXPECT_EQ(f.app.TopModal()->Title(), "Cannot save");
    EXPECT_TRUE(buf.Modified());
    EXPECT_EQ(f.app.Desktop().Active()->Title(), "a.go *");
}

// The text shown by editing window `w`.
std::string textOf(ui::Window* w) {
    return dynamic_cast<editor::View&>(*w->Content()).Buffer().Text();
}

TEST(Documents, SaveAsOntoAnotherFileAsksAndItsWindowsFollow) {
    testkit::TempDir dir;
    dir.WriteFile("a.go", "package a\n");
    dir.WriteFile("c.go", "package c\n");
    Fixture f;
    f.app.Open(dir.Join("a.go"));
    ui::Window* a = f.app.Desktop().Active();
    f.app.Open(dir.Join("c.go"));
    ui::Window* c = f.app.Desktop().Active();
    f.type("C");
    f.app.NewFile();
    f.type("new");
    auto saveAs = [&](const std::string& name) {
        f.app.SaveFileAs();
        f.app.Run();
        f.key(Key::CtrlU);
        f.type(dir.Join(name));
        f.key(Key::Enter);
    };

    // No (or Cancel) writes nothing.
    saveAs("a.go");
    EXPECT_TRUE(f.screenHas("a.go already exists. Replace it?"));
    f.alt('n');
    EXPECT_EQ(dir.ReadFile("a.go"), "package a\n");
    EXPECT_EQ(f.app.Desktop().Active()->Title(), "Untitled *");

    // Replaced: the window showing the file, with nothing unsaved, shows the new text.
    saveAs("a.go");
    f.alt('y');
    EXPECT_EQ(dir.ReadFile("a.go"), "new");
    EXPECT_EQ(textOf(a), "new");
    EXPECT_EQ(a->Title(), "a.go");
    // Its own name again is no question.
    saveAs("a.go");
    EXPECT_EQ(f.app.ModalCount(), 0);
    EXPECT_NE(f.screen.Row(24).find("Saved a.go"), std::string::npos);

    // With unsaved changes the window keeps them, and its own save asks before writing over.
    saveAs("c.go");
    f.alt('y');
    EXPECT_EQ(dir.ReadFile("c.go"), "new");
    EXPECT_EQ(textOf(c), "Cpackage c\n");
    EXPECT_NE(f.screen.Row(24).find("c.go changed on disk; your unsaved changes are kept"),
              std::string::npos);
    f.app.Desktop().Focus(c);
    f.key(Key::F2);
    EXPECT_TRUE(f.screenHas("c.go changed on disk. Overwrite it?"));
    f.alt('y');
    EXPECT_EQ(dir.ReadFile("c.go"), "Cpackage c\n");
    EXPECT_EQ(c->Title(), "c.go");
}

TEST(Documents, AReadOnlyFileIsReplacedOnlyWhenTheUserSaysSo) {
    testkit::TempDir dir;
    std::string path = dir.WriteFile("a.go", "package a\n");
    std::filesystem::permissions(path, std::filesystem::perms::owner_read |
                                           std::filesystem::perms::group_read |
                                           std::filesystem::perms::others_read);
    Fixture f;
    f.app.Open(path);
    f.type("x");
    f.key(Key::F2);
    EXPECT_TRUE(f.screenHas("a.go is read-only. Overwrite it?"));
    f.alt('n');
    EXPECT_EQ(dir.ReadFile("a.go"), "package a\n");
    EXPECT_EQ(f.app.Desktop().Active()->Title(), "a.go *");
    f.key(Key::F2);
    f.alt('y');
    EXPECT_EQ(dir.ReadFile("a.go"), "xpackage a\n");
    EXPECT_EQ(f.app.Desktop().Active()->Title(), "a.go");
}

TEST(Documents, CloseAsksAboutUnsavedChanges) {
    Fixture f;
    f.app.NewFile();
    f.type("x");
    f.key(Key::CtrlW);
    ASSERT_EQ(f.app.ModalCount(), 1);
    EXPECT_TRUE(f.screenHas("Untitled * has unsaved changes. Save them?"));
    f.alt('c');  // Cancel
    EXPECT_EQ(f.app.Desktop().Count(), 1);
    f.key(Key::CtrlW);
    f.alt('n');  // No
    EXPECT_EQ(f.app.Desktop().Count(), 0);
}

TEST(Documents, QuitAsksAboutEachModifiedWindowBottomFirst) {
    testkit::TempDir dir;
    Fixture f;
    f.app.Open(dir.Join("lower.go"));
    f.type("1");
    f.app.Open(dir.Join("upper.go"));
    f.type("2");
    f.alt('x');
    EXPECT_TRUE(f.screenHas("lower.go * has unsaved changes"));
    f.alt('c');
    EXPECT_EQ(f.app.Desktop().Count(), 2);
    EXPECT_FALSE(f.app.Quitting());

    f.alt('x');
    f.alt('y');  // save lower.go, then ask about upper.go
    EXPECT_EQ(dir.ReadFile("lower.go"), "1");
    EXPECT_TRUE(f.screenHas("upper.go * has unsaved changes"));
    f.alt('n');
    EXPECT_TRUE(f.app.Quitting());
    EXPECT_EQ(dir.ReadFile("upper.go"), "");
}

TEST(Documents, NewWindowsCascadeAndWrap) {
    Fixture f;
    ui::Rect d = f.app.desktopRect();
    for (int i = 0; i < 9; ++i) {
        ui::Rect r = f.app.newWindowBounds();
        int off = (i % 8) * 2;
        EXPECT_EQ(r, (ui::Rect{d.X + off, d.Y + off, d.W - off - 2, d.H - off})) << i;
        f.app.NewFile();
    }
    testkit::SimScreen narrow(13, 6);
    App a(narrow, "tavrin-classic", testProfile());
    EXPECT_EQ(a.newWindowBounds().W, ui::MinWindowWidth);
    EXPECT_EQ(a.newWindowBounds().H, ui::MinWindowHeight);
}

TEST(Documents, ThemeChooserPreselectsAndSwitches) {
    Fixture f;
    f.app.ChooseTheme();
    f.app.Run();
    EXPECT_TRUE(f.screenHas("tavrin-classic"));
    // The list is focused with tavrin-classic selected; the entry below it is tavrin-dark.
    f.key(Key::Down);
    f.key(Key::Enter);
    EXPECT_EQ(f.app.ThemeName(), "tavrin-dark");
    EXPECT_NE(f.screen.Row(24).find("Theme: Tavrin Dark"), std::string::npos);
}

TEST(Documents, AboutBox) {
    Fixture f;
    std::string about = f.app.aboutText();
    EXPECT_TRUE(about.starts_with("Tavrin Go "));
    EXPECT_NE(about.find("\n\nA Tavrin C-style editor for Go,\n"), std::string::npos);
    EXPECT_TRUE(about.ends_with("Theme:  Tavrin Classic"));
}

TEST(Find, FindsWrapsAndReportsMisses) {
    Fixture f;
    f.app.NewFile();
    f.type("foo bar\nFoo \"q\"");
    f.key(Key::CtrlF);
    f.type("foo");
    f.key(Key::Enter);
    auto& b = f.app.activeView()->Buffer();
    // Case-insensitive: from the end of the text it wraps to the first foo.
    EXPECT_EQ(b.Selection(), (buffer::Range{{0, 0}, {0, 3}}));
    f.key(Key::F7);
    EXPECT_EQ(b.Selection(), (buffer::Range{{1, 0}, {1, 3}}));
    f.key(Key::F7, ModShift);
    EXPECT_EQ(b.Selection(), (buffer::Range{{0, 0}, {0, 3}}));

    f.key(Key::CtrlF);
    // The dialog offers the last search; replace it with a text that is not there.
    f.keys({{Key::Backspace}, {Key::Backspace}, {Key::Backspace}});
    f.type("\"x\"");
    f.key(Key::Enter);
    EXPECT_NE(f.screen.Row(24).find(R"("\"x\"" not found)"), std::string::npos) << f.screen.Row(24);
}

TEST(Find, NextAndPreviousFindAdjacentMatches) {
    Fixture f;
    f.app.NewFile();
    f.type("foofoofoo");
    f.key(Key::CtrlF);
    f.type("foo");
    f.key(Key::Enter);
    auto& b = f.app.activeView()->Buffer();
    EXPECT_EQ(b.Selection(), (buffer::Range{{0, 0}, {0, 3}}));
    f.key(Key::F7);
    EXPECT_EQ(b.Selection(), (buffer::Range{{0, 3}, {0, 6}}));
    f.key(Key::F7);
    EXPECT_EQ(b.Selection(), (buffer::Range{{0, 6}, {0, 9}}));
    f.key(Key::F7, ModShift);
    EXPECT_EQ(b.Selection(), (buffer::Range{{0, 3}, {0, 6}}));
    f.key(Key::F7, ModShift);
    EXPECT_EQ(b.Selection(), (buffer::Range{{0, 0}, {0, 3}}));
}

TEST(Find, EmptyTextDoesNothing) {
    Fixture f;
    f.app.NewFile();
    f.type("abc");
    f.key(Key::CtrlF);
    f.key(Key::Enter);
    f.key(Key::F7);
    EXPECT_FALSE(f.app.activeView()->Buffer().Selection());
    EXPECT_EQ(f.app.LastSearch(), "");
}

TEST(GoToLine, AcceptsOnlyPositiveIntegers) {
    struct Case {
        std::string input;
        buffer::Position want;
        bool rejected;
    };
    const Case cases[] = {
        {" 12 ", {11, 0}, false}, {"+3", {2, 0}, false}, {"100000", {49, 2}, false},
        {"12a", {0, 0}, true},    {"0", {0, 0}, true},   {"-3", {0, 0}, true},
        {"", {0, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        Fixture f;
        f.app.NewFile();
        std::string text;
        for (int i = 0; i < 50; ++i) {
            text += i ? "\nln" : "ln";
        }
        f.app.activeView()->Buffer().SetText(text);
        f.key(Key::CtrlG);
        f.type(c.input);
        f.key(Key::Enter);
        EXPECT_EQ(f.app.activeView()->Buffer().Cursor(), c.want);
        EXPECT_EQ(f.screen.Row(24).find("Not a line number") != std::string::npos, c.rejected);
    }
}

TEST(ProjectTree, OpensOnceOpensFilesAndCloses) {
    testkit::TempDir dir;
    dir.WriteFile("b.go", "package b\n");
    dir.WriteFile("cmd/main.go", "package main\n");
    std::error_code ec;
    auto old = std::filesystem::current_path(ec);
    std::filesystem::current_path(dir.Path(), ec);
    ASSERT_FALSE(ec);
    {
        Fixture f;
        // Listings are read on the tree's own thread; its wake brings the loop round.
        auto shows = [&](std::string_view text) {
            for (int i = 0; i < 500 && !f.screenHas(text); ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                f.app.Run();
            }
            return f.screenHas(text);
        };
        f.key(Key::F9);
        ASSERT_TRUE(shows("b.go"));
        EXPECT_TRUE(shows("▶ cmd"));
        size_t windows = f.app.Desktop().Windows().size();
        f.key(Key::F9);  // open already: only brought to the top
        EXPECT_EQ(f.app.Desktop().Windows().size(), windows);

        f.key(Key::Down);  // directories first: cmd, then b.go
        f.key(Key::Enter);
        ASSERT_NE(f.app.activeView(), nullptr);
        EXPECT_EQ(f.text(), "package b\n");

        f.key(Key::F9);
        f.key(Key::CtrlW);
        EXPECT_EQ(f.app.Desktop().Windows().size(), windows);  // the file's window stays
        EXPECT_NE(f.app.activeView(), nullptr);
        f.key(Key::F9);  // and it opens again
        EXPECT_TRUE(shows("b.go"));
    }
    std::filesystem::current_path(old, ec);
}

}  // namespace
}  // namespace tavrin::app
