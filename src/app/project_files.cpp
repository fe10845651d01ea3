// The project's configuration directory: creating and opening its files, applying the settings
// file when it is saved, and recording the chosen theme in it.
#include <fmt/format.h>

#include <filesystem>
#include <system_error>

#include "app/app.hpp"
#include "base/duration.hpp"
#include "base/path.hpp"
#include "snippets/snippets.hpp"
#include "ui/draw.hpp"

namespace tavrin::app {

namespace fs = std::filesystem;

namespace {

// The menu labels these point to; `PlainLabel` turns each into the plain text quoted in the "makes
// one" message.
constexpr std::string_view createSettingsLabel = "~C~reate project settings";
constexpr std::string_view createSnippetsLabel = "~C~reate snippets file";

}  // namespace

// E.g. "autosave off", or "autosave on (" plus the formatted delay plus ")".
std::string App::describeAutosave(const settings::Settings& s) {
    if (!s.Autosave) {
        return "autosave off";
    }
    return "autosave on (" + FormatDuration(s.AutosaveDelay) + ")";
}

ProjectFile App::settingsFile() const {
    // Each lambda captures its own copy of the profile.
    profile::Profile p = profile_;
    return ProjectFile{
        "Project settings",
        profile::JoinPath(p.ProjectDir(), "settings.toml"),
        "Options ▸ " + ui::PlainLabel(createSettingsLabel),
        [p](const std::string& dir) { return settings::Exists(dir, p); },
        [p](const std::string& dir) { return settings::Path(dir, p); },
    };
}

ProjectFile App::snippetsFile() const {
    profile::Profile p = profile_;
    return ProjectFile{
        "Snippets",
        profile::JoinPath(p.ProjectDir(), "snippets.toml"),
        "Snippets ▸ " + ui::PlainLabel(createSnippetsLabel),
        [p](const std::string& dir) { return snippets::Exists(dir, p); },
        [p](const std::string& dir) { return snippets::ProjectPath(dir, p); },
    };
}

// Returns the file's path and whether it now exists and was opened. An "already there" error
// counts as success and opens the file; any other error shows a dialog and returns false; an
// unknown working directory returns an empty path.
std::pair<std::string, bool> App::createProjectFile(
    const std::string& title, const std::function<projectfile::Created(const std::string&)>& create,
    const Sentinel& alreadyThere) {
    auto wd = WorkingDirectory();
    if (!wd) {
        ShowMessage(title, "Cannot tell which directory this is:\n" + wd.error().text);
        return {"", false};
    }
    projectfile::Created made = create(*wd);
    if (!made.Result) {
        if (!Is(made.Result.error(), alreadyThere)) {
            ShowMessage(title, made.Result.error().text);
            return {made.Path, false};
        }
        Message("Already there: " + ShortPath(made.Path));
    } else {
        Message("Created " + ShortPath(made.Path));
    }
    Open(made.Path);
    return {made.Path, true};
}

void App::openProjectFile(const ProjectFile& file) {
    auto wd = WorkingDirectory();
    // Opens the file only when it exists; otherwise the message names the menu item that creates
    // it.
    if (wd && file.exists(*wd)) {
        Open(file.path(*wd));
        return;
    }
    ShowMessage(file.title, "This project has no " + file.relative + " yet.\n\n" + file.creator +
                                " makes one.");
}

bool App::hasProjectFile(const ProjectFile& file) {
    auto wd = WorkingDirectory();
    return wd && file.exists(*wd);
}

void App::CreateProjectSettings() {
    auto [path, ok] = createProjectFile(
        "Project settings",
        [this](const std::string& dir) { return settings::Create(dir, themeName_, profile_); },
        settings::ErrExists);
    if (ok) {
        // Theme choices are recorded from now on; autosave waits until the file is saved.
        settingsPath_ = path;
    }
}

void App::OpenProjectSettings() { openProjectFile(settingsFile()); }

bool App::HasProjectSettings() { return hasProjectFile(settingsFile()); }

void App::CreateSnippets() {
    createProjectFile(
        "Snippets", [this](const std::string& dir) { return snippets::Create(dir, profile_); },
        snippets::ErrExists);
}

void App::OpenSnippets() { openProjectFile(snippetsFile()); }

bool App::HasProjectSnippets() { return hasProjectFile(snippetsFile()); }

void App::UseSettings(const settings::Settings& s, const std::string& path) {
    settingsPath_ = path;
    // Records the settings path so later theme choices are written there.
    SetAutosave(s.Autosave, s.AutosaveDelay);
}

void App::reapplySettings(const std::string& path) {
    auto wd = WorkingDirectory();
    if (!wd) {
        return;
    }
    std::string settingsPath = settings::Path(*wd, profile_);
    // Only a save of this directory's settings file reapplies them; any other save is ignored.
    if (!SamePath(path, settingsPath)) {
        return;
    }
    auto loaded = settings::Load(*wd, profile_);
    // A file that fails to load leaves the settings in use unchanged.
    if (!loaded) {
        Message("Saved, but not applied: " + loaded.error().text);
        return;
    }
    settingsPath_ = settingsPath;
    SetAutosave(loaded->Autosave, loaded->AutosaveDelay);
    Message("Applied " + ShortPath(path) + " — " + describeAutosave(*loaded));
}

void App::rememberTheme(const std::string& name) {
    // With no settings file known, a theme choice lasts for the session only and nothing is
    // written.
    if (settingsPath_.empty()) {
        return;
    }
    if (auto st = settings::SetTheme(settingsPath_, name); !st) {
        Message("Theme set for this session only: " + st.error().text);
    }
}

}  // namespace tavrin::app
