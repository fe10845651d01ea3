#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/timer.hpp"
#include "base/error.hpp"
#include "buffer/buffer.hpp"
#include "editor/clipboard.hpp"
#include "editor/view.hpp"
#include "platform/screen.hpp"
#include "profile/profile.hpp"
#include "projectfile/projectfile.hpp"
#include "settings/settings.hpp"
#include "theme/theme.hpp"
#include "ui/desktop.hpp"
#include "ui/dialog.hpp"
#include "ui/menu_bar.hpp"
#include "ui/status_bar.hpp"
#include "ui/window.hpp"

namespace tavrin::app {

inline constexpr int menuBarHeight = 1;
inline constexpr int statusBarHeight = 1;
inline constexpr int maxWindowOffsets = 8;
inline constexpr int newWindowOffset = 2;
inline constexpr std::chrono::milliseconds maxFrameInterval{16};

using TimePoint = std::chrono::steady_clock::time_point;

inline constexpr std::chrono::milliseconds defaultFileWatchInterval{1000};

// What the editor last knew of a file on disk; a difference means someone wrote it.
struct fileStamp {
    bool exists = false;
    std::uintmax_t size = 0;
    int64_t modSeconds = 0;
    int64_t modNanoseconds = 0;
    bool operator==(const fileStamp&) const = default;
};

// The key under which a file's stamp is kept: absolute, symbolic links resolved as far as the
// path exists, so that two names of one file share it.
std::string pathKey(const std::string& path);

// The file's stamp now, following symbolic links; a file that cannot be queried does not exist.
fileStamp stampOf(const std::string& path);

// The stamps of the open files as the UI thread last saw them, published for the watcher
// thread, which only compares.
class fileWatch {
public:
    void publish(std::map<std::string, fileStamp> stamps);
    // Whether any published file's stamp differs from the disk now.
    bool changed();

private:
    std::mutex mu_;  // guards stamps_; never held while waking the loop
    std::map<std::string, fileStamp> stamps_;
};

// One kind of file in the project's configuration directory, for the shared create-and-open
// flow. The functions take the project directory.
struct projectFile {
    std::string title;     // of message boxes about the file
    std::string relative;  // the file's path under the project directory
    std::string creator;   // the menu path of the item that creates it, for "no file yet"
    std::function<bool(const std::string&)> exists;
    std::function<std::string(const std::string&)> path;
};

// The one application object: it owns the desktop with its windows, the menu bar, the status
// line, the stack of modal dialogs and the clipboard, and every command of the editor is one of
// its methods. It draws on the screen it is given and takes its events from it.
//
// Everything here runs on the UI thread, except wake, which any thread may call.
class App {
public:
    App(platform::Screen& screen, const std::string& themeName, profile::Profile profile);
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // The event loop: runs turns until the user quits or the screen has no more events.
    void Run();
    // One turn: the per-turn work, layout, drawing, then one event if there is one. Returns
    // false when the screen gave no event (it has been finished, or a simulated screen ran dry).
    bool Step();
    // Makes the loop run another turn. Safe from any thread; calls made before the loop has
    // taken the previous wake-up are merged into one.
    void wake();

    // --- dialogs and messages ---
    void ShowMessage(const std::string& title, const std::string& message);
    // A one-line status-line message, until the next key.
    void Message(std::string text);
    void pushModal(std::unique_ptr<ui::Dialog> dialog,
                   std::function<void(ui::Result)> onClose = nullptr);
    void settleModals();
    ui::Rect screenRect() const;
    ui::Rect desktopRect() const;

    // --- themes ---
    void setTheme(const std::string& name);
    // Writes the chosen theme into the project settings file, when one is in use.
    void rememberTheme(const std::string& name);
    const std::string& ThemeName() const { return themeName_; }
    const theme::Theme& Theme() const { return *theme_; }

    // --- documents and windows ---
    void Open(const std::string& path);
    void OpenFile();
    void NewFile();
    void openBuffer(std::unique_ptr<buffer::Buffer> buf);
    void SaveFile();
    void SaveFileAs();
    void CloseFile();
    void Quit();
    void ListWindows();
    void MaximizeWindow();
    void ChooseTheme();
    void ShowAbout();
    std::string aboutText() const;
    void NextWindow();
    void TileWindows();
    void CascadeWindows();
    ui::Rect newWindowBounds() const;

    // --- editing commands on the active editing window ---
    void Undo();
    void Redo();
    void InsertLine();
    void DeleteLine();
    void Cut();
    void Copy();
    void Paste();
    void SelectAll();
    void ToggleLineNumbers();

    // --- find and go to line ---
    void Find();
    void FindNext() { search(true); }
    void FindPrevious() { search(false); }
    void GoToLine();

    void ShowKeyboardHelp();

    // --- project settings ---
    // Adopts the project's settings file at `path`: later theme choices are written to it, and
    // autosave follows it. The theme is not applied here: start-up has already chosen it.
    void UseSettings(const settings::Settings& s, const std::string& path);
    void CreateProjectSettings();
    void OpenProjectSettings();
    bool HasProjectSettings();
    const std::string& SettingsPath() const { return settingsPath_; }

    // The shared flow for every file of the project's configuration directory. `create` makes
    // the file in the directory it is given; when it fails with `alreadyThere` the existing file
    // is opened. Returns the file's path and whether the caller may go on with it.
    std::pair<std::string, bool> createProjectFile(
        const std::string& title,
        const std::function<projectfile::Created(const std::string&)>& create,
        const Sentinel& alreadyThere);
    void openProjectFile(const projectFile& file);
    bool hasProjectFile(const projectFile& file);
    projectFile settingsFile() const;
    projectFile snippetsFile() const;
    // `path` relative to the working directory when that reads well, else unchanged.
    static std::string shortPath(const std::string& path);
    static bool samePath(const std::string& a, const std::string& b);
    static std::string describeAutosave(const settings::Settings& s);

    // --- snippets ---
    void InsertSnippet(const std::string& body);
    void CreateSnippets();
    void OpenSnippets();
    bool HasProjectSnippets();
    std::vector<ui::MenuItem> snippetItems();
    std::string snippetLanguage() const;

    // --- autosave ---
    // Switches autosave on or off; a delay above zero replaces the current one. Switching off
    // drops a pending autosave.
    void SetAutosave(bool enabled, std::chrono::nanoseconds delay);
    bool AutosaveEnabled() const { return autosave_.enabled; }
    std::chrono::nanoseconds AutosaveDelay() const { return autosave_.delay; }
    bool AutosavePending() const { return autosave_.due.has_value(); }
    // Replaces the clock autosave reads. A clock other than the steady one also stands in for
    // the timer: its time moves only when its owner moves it, and the owner then runs the loop,
    // so nothing else needs to wake it.
    void SetClock(std::function<TimePoint()> now);

    // --- files changed by other programs ---
    // Starts the thread that watches the open files; returns the function that stops it.
    std::function<void()> watchFiles();
    // Records the file's stamp as the editor's own doing: no reload follows.
    void stampFile(const std::string& path);

    // --- state, for the commands and for tests ---
    ui::Desktop& Desktop() { return desktop_; }
    ui::MenuBar& Menu() { return *menu_; }
    ui::StatusBar& Status() { return *status_; }
    editor::Clipboard& Clipboard() { return clipboard_; }
    int ModalCount() const { return static_cast<int>(modals_.size()); }
    ui::Dialog* TopModal() const;
    editor::View* activeView() const;
    bool hasWindow() const { return desktop_.Active() != nullptr; }
    bool Quitting() const { return quitting_; }
    const std::string& LastSearch() const { return lastSearch_; }

    static std::string windowTitle(const buffer::Buffer& buf);

    // The layers of key handling, in order; exposed so tests can ask which one takes a key.
    void handle(const platform::Event& e);
    void handleKey(const platform::KeyEvent& k);

private:
    struct modal {
        std::unique_ptr<ui::Dialog> dialog;
        std::function<void(ui::Result)> onClose;
    };
    // An editing window: the window (owned by windows_), its view, and the buffer it shows.
    struct document {
        ui::Window* window = nullptr;
        editor::View* view = nullptr;
        std::unique_ptr<buffer::Buffer> buf;
        // pathKey of keyOf, remembered: every turn looks the file up, and resolving the path
        // anew each time would cost a system call per directory of it.
        std::string keyOf{};
        std::string key{};
    };

    // `lookAtDisk` is false on the turns of a burst of queued input whose frame is skipped.
    void tick(bool lookAtDisk);
    void reapplySettings(const std::string& path);
    [[nodiscard]] static Expected<std::string> workingDirectory();
    void refreshSnippetsMenu();

    void noteEdit();
    void armAutosave();
    void cancelAutosave();
    void saveDueDocuments();
    void autosaveOne(ui::Window* window);
    bool writeQuietly(ui::Window* window);
    bool savedByAutosave(ui::Window* window);
    void reloadChangedFiles();
    void fileChangedOnDisk(ui::Window* window);
    bool reloadFromDisk(ui::Window* window);
    void layout();
    void draw();
    void updateStatus();
    void handleMouse(const platform::MouseEvent& m);
    void handlePaste(const platform::PasteEvent& p);
    void resize();
    void applyCursorStyle();

    bool handleModalKey(const platform::KeyEvent& k);
    bool handleOpenMenuKey(const platform::KeyEvent& k);
    bool handleShortcut(const platform::KeyEvent& k);
    bool handleWindowNumber(const platform::KeyEvent& k);
    std::vector<ui::Menu> buildMenus();
    ui::Menu fileMenu();
    ui::Menu editMenu();
    ui::Menu searchMenu();
    ui::Menu optionsMenu();
    ui::Menu windowMenu();
    ui::Menu snippetsMenu();
    ui::Menu helpMenu();
    void withView(const std::function<void(editor::View&)>& action);

    document* documentOf(const ui::Window* w);
    document* activeDocument();
    ui::Window* windowFor(const std::string& path);
    ui::Window* addWindow(std::string title, std::unique_ptr<ui::Widget> content);
    void viewChanged(ui::Window* window, editor::View* view);
    std::string currentDirectory();
    // Saves the document's buffer under `path`; true when it was written.
    bool save(ui::Window* window, const std::string& path);
    void afterSave(ui::Window* window, const std::string& path);
    // Writes the buffer under `path` without asking anything; the error when that failed.
    [[nodiscard]] tavrin::Status write(ui::Window* window, const std::string& path);
    bool closeWindow(ui::Window* window);
    void discard(ui::Window* window);
    void confirmQuit(ui::Window* window);
    // Saves the window for a Close or Exit question, asking for a name when it has none; runs
    // `then` once the buffer has been written.
    void saveThen(ui::Window* window, std::function<void()> then);

    void search(bool forwards);

    platform::Screen& screen_;
    profile::Profile profile_;
    theme::ThemePtr theme_;
    std::string themeName_;
    ui::Desktop desktop_;
    std::unique_ptr<ui::MenuBar> menu_;
    std::unique_ptr<ui::StatusBar> status_;
    std::vector<modal> modals_;
    editor::Clipboard clipboard_;
    // Windows of every kind, owned here; the desktop holds them in stacking order.
    std::vector<std::unique_ptr<ui::Window>> windows_;
    std::vector<document> documents_;
    bool pasting_ = false;
    std::vector<platform::KeyEvent> pasted_;
    std::string lastSearch_;
    bool lastMatchCase_ = false;
    int windowsOpened_ = 0;
    bool quitting_ = false;
    std::string settingsPath_;  // empty while no project settings file is in use
    std::function<TimePoint()> now_;
    bool realClock_ = true;
    struct autosaveState {
        bool enabled = false;
        std::chrono::nanoseconds delay = settings::DefaultAutosaveDelay;
        std::optional<TimePoint> due;  // unset while no autosave is pending
    } autosave_;
    std::atomic<bool> wakePending_{false};
    std::chrono::steady_clock::time_point lastFrame_{};
    // Keyed by canonical path: exactly the files shown in editing windows, as of the last turn.
    std::map<std::string, fileStamp> fileStamps_;
    fileWatch fileWatch_;
    std::map<std::string, fileStamp> publishedStamps_;  // what fileWatch_ was last given
    std::chrono::milliseconds fileWatchInterval_ = defaultFileWatchInterval;
    // Last: it is stopped first when the application goes, so it never wakes a dead loop.
    OneShotTimer autosaveTimer_;
};

}  // namespace tavrin::app
