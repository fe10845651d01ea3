/*
 * Tests project settings, autosave, the Snippets menu and reactions to files changed on disk,
 * driving a whole App on a simulated 100×25 screen. Each test builds a Project fixture that moves
 * into a fresh temporary directory, points TAVRIN_GO_SNIPPET_DIR and TAVRIN_GO_DIR at a second
 * one, and runs the app once. The helpers inject one event or some text and then run one more
 * turn, so each check sees the state after that turn. Time moves only when advance() shifts the
 * fixture's clock, which lets autosave delays be traced in exact milliseconds.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "app/app.hpp"
#include "golang/highlight.hpp"
#include "golang/profile.hpp"
#include "testkit/scoped_env.hpp"
#include "testkit/sim_screen.hpp"
#include "testkit/temp_dir.hpp"

namespace tavrin::app {
namespace {

namespace fs = std::filesystem;
using platform::Key;
using platform::ModAlt;

// The project directory is always the working directory, so each test runs inside a fresh one,
// with the user's own snippets kept out of the way.
struct Project {
    testkit::TempDir dir;
    testkit::TempDir userDir;
    testkit::ScopedEnv env;
    // Members are initialized before the constructor body runs, so this holds the directory from
    // before the move into the temporary one, and the destructor returns to it.
    fs::path oldDir = fs::current_path();
    testkit::SimScreen screen{100, 25};
    std::unique_ptr<App> app;
    // Starts value-initialized and changes only through advance, so the app sees no time pass
    // unless a test moves it.
    TimePoint now{};

    Project() {
        fs::current_path(dir.Path());
        env.Set("TAVRIN_GO_SNIPPET_DIR", userDir.Path());
        env.Set("TAVRIN_GO_DIR", userDir.Path());
        golang::Register();
        app = std::make_unique<App>(screen, "tavrin-classic", golang::Profile());
        // The lambda reads now through this on every call, so later advance calls are seen without
        // setting the clock again.
        app->SetClock([this] { return now; });
        app->Run();
    }
    ~Project() {
        // The app is destroyed first, while the working directory is still the temporary one; only
        // then is the old directory restored.
        app.reset();
        fs::current_path(oldDir);
    }
    // Each helper injects its events and then runs a turn, so an assertion right after it sees
    // that input's effects.
    void key(Key k, uint8_t mods = 0) {
        screen.Inject(platform::KeyEvent{k, 0, mods});
        app->Run();
    }
    void alt(char32_t r) {
        screen.Inject(platform::KeyEvent{Key::Rune, r, ModAlt});
        app->Run();
    }
    void type(std::string_view s) {
        screen.InjectText(s);
        app->Run();
    }
    void advance(std::chrono::milliseconds d) {
        now += d;
        app->Run();
    }
    const std::string& status() { return app->Status().Message(); }
    std::string screenText() {
        std::string all;
        for (int y = 0; y < screen.Height(); ++y) {
            all += screen.Row(y) + "\n";
        }
        return all;
    }
    // Dereferences activeView() without a check, so callers must have a window open.
    buffer::Buffer& buf() { return app->activeView()->Buffer(); }
    const ui::Menu& menu(std::string_view label) {
        for (const ui::Menu& m : app->Menu().Menus()) {
            if (m.Label == label) {
                return m;
            }
        }
        // Reports a non-fatal failure and still returns the first menu, so the caller gets a valid
        // reference and the test goes on.
        ADD_FAILURE() << "no menu " << label;
        return app->Menu().Menus().front();
    }
    // Labels of a menu's items, with "-" for separators and "(off)" after disabled items.
    std::vector<std::string> labels(const std::vector<ui::MenuItem>& items) {
        std::vector<std::string> out;
        for (const ui::MenuItem& it : items) {
            out.push_back(it.Separator ? "-" : it.Label + (it.enabled() ? "" : " (off)"));
        }
        return out;
    }
};

TEST(ProjectSettings, CreatedThenAlreadyThereAndOpened) {
    Project p;
    auto options = [&] {
        auto l = p.labels(p.menu("~O~ptions").Items);
        // Keeps the last two labels, which hold the two project-settings items; l.end() - 2 needs
        // at least two items.
        return std::vector<std::string>(l.end() - 2, l.end());
    };
    EXPECT_EQ(options(),
              (std::vector<std::string>{"~C~reate project settings", "~P~roject settings… (off)"}));
    EXPECT_FALSE(p.app->HasProjectSettings());

    // The call is made directly rather than through the menu, so a Run follows to give the app a
    // turn before the checks.
    p.app->CreateProjectSettings();
    p.app->Run();
    EXPECT_NE(p.status().find("Created .tavrin-go/settings.toml"), std::string::npos) << p.status();
    EXPECT_EQ(p.app->Desktop().Active()->Title(), "settings.toml");
    EXPECT_EQ(p.app->SettingsPath(), p.dir.Join(".tavrin-go/settings.toml"));
    EXPECT_NE(p.dir.ReadFile(".tavrin-go/settings.toml").find("theme = \"tavrin-classic\""),
              std::string::npos);
    // Autosave waits for the file to be saved.
    EXPECT_FALSE(p.app->AutosaveEnabled());
    EXPECT_EQ(options(),
              (std::vector<std::string>{"~C~reate project settings (off)", "~P~roject settings…"}));

    // A second window becomes active, so the title check below shows that the existing settings
    // window was focused again, and Count() == 2 shows that it was not opened twice.
    p.app->NewFile();
    p.app->CreateProjectSettings();
    p.app->Run();
    EXPECT_NE(p.status().find("Already there: .tavrin-go/settings.toml"), std::string::npos)
        << p.status();
    EXPECT_EQ(p.app->Desktop().Count(), 2);
    EXPECT_EQ(p.app->Desktop().Active()->Title(), "settings.toml");
}

TEST(ProjectSettings, FailuresAreShownInABox) {
    Project p;
    p.app->OpenProjectSettings();
    p.app->Run();
    ASSERT_EQ(p.app->ModalCount(), 1);
    EXPECT_EQ(p.app->TopModal()->Title(), "Project settings");
    // Long lines are wrapped by the box.
    EXPECT_NE(p.screenText().find("This project has no"), std::string::npos) << p.screenText();
    EXPECT_NE(p.screenText().find("Options ▸ Create project settings makes"), std::string::npos)
        << p.screenText();
    // Enter dismisses the box, so the next check again finds exactly one modal.
    p.key(Key::Enter);

    // A file where the directory should be: nothing can be created below it.
    p.dir.WriteFile(".tavrin-go", "");
    p.app->CreateProjectSettings();
    p.app->Run();
    ASSERT_EQ(p.app->ModalCount(), 1);
    EXPECT_EQ(p.app->TopModal()->Title(), "Project settings");
    EXPECT_NE(p.screenText().find("writing "), std::string::npos) << p.screenText();
    // After the failure no settings path is recorded and no window is opened.
    EXPECT_EQ(p.app->SettingsPath(), "");
    EXPECT_EQ(p.app->Desktop().Count(), 0);
}

TEST(ProjectSettings, SavingTheFileAppliesIt) {
    Project p;
    p.dir.WriteFile(".tavrin-go/settings.toml",
                    "[editor]\nautosave = true\nautosave_delay = \"3s\"\n");
    p.dir.WriteFile("a.go", "package a\n");
    p.app->Open(".tavrin-go/settings.toml");
    ui::Window* settingsWindow = p.app->Desktop().Active();
    // Enter adds a blank line, which gives F2 an edit to save; the TOML is still valid.
    p.key(Key::Enter);
    p.key(Key::F2);
    EXPECT_NE(p.status().find("Applied .tavrin-go/settings.toml — autosave on (3s)"),
              std::string::npos)
        << p.status();
    EXPECT_TRUE(p.app->AutosaveEnabled());
    EXPECT_EQ(p.app->AutosaveDelay(), std::chrono::seconds(3));
    EXPECT_EQ(p.app->SettingsPath(), p.dir.Join(".tavrin-go/settings.toml"));

    // An edit elsewhere arms autosave; switching it off in the file drops that at once.
    p.app->Open("a.go");
    // Typing into a.go modifies it, which arms the pending autosave.
    p.type("x");
    EXPECT_TRUE(p.app->AutosavePending());
    p.app->Desktop().Focus(settingsWindow);
    p.buf().SetText("[editor]\nautosave = false\n");
    p.key(Key::F2);
    EXPECT_NE(p.status().find("Applied .tavrin-go/settings.toml — autosave off"), std::string::npos)
        << p.status();
    EXPECT_FALSE(p.app->AutosavePending());
    // Ten seconds is longer than any delay set so far, so an unchanged a.go shows that the pending
    // write was dropped and not merely delayed.
    p.advance(std::chrono::seconds(10));
    EXPECT_EQ(p.dir.ReadFile("a.go"), "package a\n");

    // A broken file is saved but changes nothing.
    p.buf().SetText("[editor]\nautosave = true\nautosave_delay = \"2\"\n");
    p.key(Key::F2);
    EXPECT_EQ(p.status(), "Saved, but not applied: reading " +
                              (fs::current_path() / ".tavrin-go/settings.toml").string() +
                              ": autosave_delay \"2\" is not a duration such as \"2s\"");
    EXPECT_FALSE(p.app->AutosaveEnabled());

    // Other files are only saved.
    p.app->Open("a.go");
    p.key(Key::F2);
    EXPECT_NE(p.status().find("Saved a.go"), std::string::npos) << p.status();
}

TEST(ProjectSettings, ThemeChoiceIsWrittenToTheFile) {
    Project p;
    std::string path = p.dir.WriteFile(".tavrin-go/settings.toml",
                                       "# mine\n[editor]\ntheme = \"tavrin-classic\"   # start\n");
    // Gives the app empty settings read from this path, so a theme choice is written back into
    // this file.
    p.app->UseSettings({}, path);
    p.app->ChooseTheme();
    // Down moves the chooser to the next theme, which the test expects to be tavrin-dark.
    p.key(Key::Down);
    p.key(Key::Enter);
    EXPECT_EQ(p.app->ThemeName(), "tavrin-dark");
    // Only the value is replaced: both comments are kept, and the spaces before the trailing
    // comment are cut to one.
    EXPECT_EQ(p.dir.ReadFile(".tavrin-go/settings.toml"),
              "# mine\n[editor]\ntheme = \"tavrin-dark\" # start\n");
    EXPECT_NE(p.status().find("Theme: Tavrin Dark"), std::string::npos);

    // The file went away and a directory took its place: the choice holds for this run only.
    fs::remove(path);
    // With a directory at the path, reading the file fails and the theme changes in memory only.
    fs::create_directory(path);
    p.app->ChooseTheme();
    p.key(Key::Up);
    p.key(Key::Enter);
    EXPECT_EQ(p.app->ThemeName(), "tavrin-classic");
    EXPECT_NE(p.status().find("Theme set for this session only: reading "), std::string::npos)
        << p.status();
}

TEST(Autosave, WritesAQuietWhileAfterTheLastEdit) {
    Project p;
    p.dir.WriteFile("a.go", "package a\n");
    // With a 2 s delay, x at 0 ms and y at 1500 ms restart the wait: nothing is written at 3400 ms
    // (1900 ms after y), and the write lands at 3500 ms, exactly 2000 ms after the last edit.
    p.app->SetAutosave(true, std::chrono::seconds(2));
    p.app->Open("a.go");
    // This untitled buffer is modified too but has no path; it is the window the second Ctrl-W
    // below asks about.
    p.app->NewFile();
    p.type("untitled");
    p.app->Open("a.go");
    p.type("x");
    p.advance(std::chrono::milliseconds(1500));
    p.type("y");
    p.advance(std::chrono::milliseconds(1900));
    EXPECT_EQ(p.dir.ReadFile("a.go"), "package a\n");
    p.advance(std::chrono::milliseconds(100));
    EXPECT_EQ(p.dir.ReadFile("a.go"), "xypackage a\n");
    EXPECT_EQ(p.app->Desktop().Active()->Title(), "a.go");
    EXPECT_NE(p.status().find("Saved a.go"), std::string::npos);
    EXPECT_FALSE(p.app->AutosavePending());

    // A file that cannot be written stays modified and says why, without a dialog.
    p.type("z");
    // Putting a directory in place of a.go makes the next autosave fail.
    fs::remove(p.dir.Join("a.go"));
    fs::create_directory(p.dir.Join("a.go"));
    p.advance(std::chrono::seconds(2));
    EXPECT_NE(p.status().find("Cannot save a.go: "), std::string::npos) << p.status();
    EXPECT_TRUE(p.buf().Modified());
    EXPECT_EQ(p.app->ModalCount(), 0);
    // With the directory gone, the close below can write a.go anew.
    fs::remove(p.dir.Join("a.go"));

    // Closing writes instead of asking; the untitled buffer still asks.
    p.key(Key::CtrlW);
    EXPECT_EQ(p.app->ModalCount(), 0);
    EXPECT_EQ(p.dir.ReadFile("a.go"), "xyzpackage a\n");
    EXPECT_EQ(p.app->Desktop().Count(), 1);
    p.key(Key::CtrlW);
    EXPECT_EQ(p.app->ModalCount(), 1);
}

TEST(Autosave, QuitWritesModifiedFilesWithoutAsking) {
    Project p;
    p.app->SetAutosave(true, std::chrono::seconds(2));
    p.app->Open("b.go");
    p.type("package b");
    // Alt-X quits; b.go did not exist before and is created by this write.
    p.alt('x');
    EXPECT_TRUE(p.app->Quitting());
    EXPECT_EQ(p.dir.ReadFile("b.go"), "package b");
    EXPECT_FALSE(p.app->AutosavePending());
}

// One valid Go snippet whose body is indented with a tab; the insert test expects it to be
// re-indented to the depth of the line it goes on.
const char* snippetsFile = R"([[snippet]]
name = "guard"
group = "Go"
languages = ["go"]
body = """
if err != nil {
	return err
}"""
)";

TEST(Snippets, MenuFollowsTheActiveFile) {
    Project p;
    // The menu sits between Window and Help.
    const auto& menus = p.app->Menu().Menus();
    ASSERT_GE(menus.size(), 3u);
    EXPECT_EQ(menus[menus.size() - 3].Label, "~W~indow");
    EXPECT_EQ(menus[menus.size() - 2].Label, "S~n~ippets");

    // With no project snippets file and no groups offered, Create is the first item, so the Enter
    // below picks it.
    p.alt('n');
    EXPECT_EQ(p.labels(p.menu("S~n~ippets").Items),
              (std::vector<std::string>{"~C~reate snippets file", "~O~pen snippets file (off)"}));
    p.key(Key::Enter);  // Create
    EXPECT_NE(p.status().find("Created .tavrin-go/snippets.toml"), std::string::npos);
    EXPECT_EQ(p.app->Desktop().Active()->Title(), "snippets.toml");

    struct Case {
        std::string file;
        std::vector<std::string> groups;  // with their snippets, "Group: a, b"
    };
    // The expected groups depend on the active file's language; with no window open General's
    // items are off, since snippetItems enables them only when a window exists.
    const Case cases[] = {
        {"", {"General: Hello (off)"}},
        {"main.go", {"Go: main, switch", "General: Hello"}},
        {"README.md", {"General: Hello", "Markdown: Image"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Closing every window first makes each case start from the same empty desktop.
        while (p.app->Desktop().Count() > 0) {
            p.key(Key::CtrlW);
        }
        if (!c.file.empty()) {
            p.app->Open(c.file);
        }
        p.alt('n');
        std::vector<std::string> got;
        for (const ui::MenuItem& g : p.menu("S~n~ippets").Items) {
            // Entries without sub-items, such as the separator and the file actions, are not
            // groups and are skipped.
            if (g.Items.empty()) {
                continue;
            }
            std::string line = g.Label + ":";
            for (const std::string& s : p.labels(g.Items)) {
                line += (line.back() == ':' ? " " : ", ") + s;
            }
            got.push_back(line);
        }
        EXPECT_EQ(got, c.groups);
        auto items = p.labels(p.menu("S~n~ippets").Items);
        EXPECT_EQ(std::vector<std::string>(items.end() - 3, items.end()),
                  (std::vector<std::string>{"-", "~C~reate snippets file (off)",
                                            "~O~pen snippets file"}));
        p.key(Key::Esc);
    }
}

TEST(Snippets, InsertedWithTheLineIndentation) {
    Project p;
    p.dir.WriteFile(".tavrin-go/snippets.toml", snippetsFile);
    p.dir.WriteFile("a.go", "func f() error {\n\tx()\n}\n");
    p.app->Open("a.go");
    // The cursor moves to the end of "\tx()", and Enter opens a new line that the test expects to
    // start with a tab, which is the indentation the snippet is given.
    p.key(Key::Down);
    p.key(Key::End);
    p.key(Key::Enter);
    p.alt('n');
    const ui::MenuItem& group = p.menu("S~n~ippets").Items.front();
    ASSERT_EQ(group.Label, "Go");
    // The action is copied so that it can still be called after Esc closes the menu.
    auto insert = group.Items.front().Action;
    p.key(Key::Esc);
    insert();
    p.app->Run();
    EXPECT_EQ(p.buf().Text(),
              "func f() error {\n\tx()\n\tif err != nil {\n\t\treturn err\n\t}\n}\n");
    EXPECT_NE(p.status().find("Snippet inserted"), std::string::npos);
}

TEST(Snippets, BrokenFileIsReportedInTheMenu) {
    Project p;
    p.dir.WriteFile(".tavrin-go/snippets.toml",
                    std::string(snippetsFile) + "[[snippet]]\nbody = \"x\"\n");
    p.app->Open("a.go");
    p.alt('n');
    EXPECT_EQ(p.labels(p.menu("S~n~ippets").Items),
              (std::vector<std::string>{"Cannot read snippets (off)", "-",
                                        "~C~reate snippets file (off)", "~O~pen snippets file"}));
}

}  // namespace
}  // namespace tavrin::app

namespace tavrin::app {
namespace {

TEST(DiskChanges, ReloadWhenNothingIsLostElseSayItOnce) {
    Project p;
    p.dir.WriteFile("a.go", "package a\n");
    // The absolute path and "./a.go" name the same file, so the second Open adds no window.
    p.app->Open(p.dir.Join("a.go"));
    p.app->Open("./a.go");
    p.app->Run();
    ASSERT_EQ(p.app->Desktop().Count(), 1);

    // An outside write to an unmodified buffer is reloaded on the next turn.
    p.dir.WriteFile("a.go", "package a // changed\n");
    p.app->Run();
    EXPECT_EQ(p.buf().Text(), "package a // changed\n");
    EXPECT_EQ(p.status(), "Reloaded a.go");
    EXPECT_FALSE(p.buf().Modified());

    // The editor's own save is not taken for an outside change.
    p.type("x");
    // This save changes the file on disk; the status shows it is not reported as an outside
    // change.
    p.key(Key::F2);
    EXPECT_EQ(p.status(), "Saved a.go");

    p.type("y");
    p.dir.WriteFile("a.go", "outside\n");
    p.app->Run();
    EXPECT_EQ(p.status(), "a.go changed on disk; your unsaved changes are kept");
    // Any key after the notice clears it, so the notice is shown only once.
    p.key(Key::Right);
    EXPECT_EQ(p.status(), "");
    EXPECT_EQ(p.buf().Text(), "xypackage a // changed\n");

    // Gone from disk: nothing is said and the text stays.
    p.key(Key::CtrlZ);
    p.key(Key::F2);
    p.alt('y');  // over the outside change: asked first
    std::filesystem::remove(p.dir.Join("a.go"));
    p.key(Key::Right);
    EXPECT_EQ(p.status(), "");
    EXPECT_EQ(p.buf().Text(), "package a // changed\n");
}

TEST(DiskChanges, AnOutsideChangeIsNeverOverwrittenUnasked) {
    Project p;
    p.dir.WriteFile("a.go", "package a\n");
    p.app->SetAutosave(true, std::chrono::seconds(2));
    p.app->Open("a.go");
    p.type("x");
    p.dir.WriteFile("a.go", "outside\n");
    p.app->Run();
    EXPECT_EQ(p.status(), "a.go changed on disk; your unsaved changes are kept");

    // Autosave leaves the file alone; closing asks instead of writing, and saving asks again.
    p.advance(std::chrono::seconds(2));
    EXPECT_EQ(p.dir.ReadFile("a.go"), "outside\n");
    EXPECT_EQ(p.status(), "a.go changed on disk; not saved automatically");
    p.key(Key::CtrlW);
    EXPECT_NE(p.screenText().find("a.go * has unsaved changes. Save them?"), std::string::npos);
    // Yes to saving meets a second question about the outside change; No there leaves the disk
    // alone and the window open.
    p.alt('y');
    EXPECT_NE(p.screenText().find("a.go changed on disk. Overwrite it?"), std::string::npos);
    p.alt('n');
    EXPECT_EQ(p.dir.ReadFile("a.go"), "outside\n");
    EXPECT_EQ(p.app->Desktop().Count(), 1);
    // Alt-X asks about the unsaved buffer, Alt-Y meets the overwrite question again, and Alt-C
    // cancels, so the app keeps running.
    p.alt('x');
    p.alt('y');
    p.alt('c');
    EXPECT_FALSE(p.app->Quitting());
    EXPECT_EQ(p.dir.ReadFile("a.go"), "outside\n");

    // Once the user has overwritten it, the file is the editor's again and autosave goes on.
    p.key(Key::F2);
    p.alt('y');
    EXPECT_EQ(p.dir.ReadFile("a.go"), "xpackage a\n");
    p.type("y");
    p.advance(std::chrono::seconds(2));
    EXPECT_EQ(p.dir.ReadFile("a.go"), "xypackage a\n");
}

TEST(DiskChanges, SavingLooksAtTheDiskItself) {
    Project p;
    p.dir.WriteFile("a.go", "package a\n");
    p.app->Open("a.go");
    p.type("x");
    // In a burst of queued keys the per-turn look may not come before the save; the save
    // itself still sees the change.
    p.dir.WriteFile("a.go", "outside\n");
    // The text and F2 are queued and handled in a single Run, so the save itself is what notices
    // the outside write.
    p.screen.InjectText("y");
    p.screen.InjectKey(Key::F2);
    p.app->Run();
    EXPECT_NE(p.screenText().find("a.go changed on disk. Overwrite it?"), std::string::npos);
    // Esc declines the overwrite: the disk keeps the outside text and the buffer stays modified.
    p.key(Key::Esc);
    EXPECT_EQ(p.dir.ReadFile("a.go"), "outside\n");
    EXPECT_TRUE(p.buf().Modified());
}

}  // namespace
}  // namespace tavrin::app
