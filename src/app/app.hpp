#pragma once

// The application: one object, `App`, that runs the loop and holds the command methods, and the
// parts it hands its state to.
//
// How the application is put together
//
// App keeps the loop (Step: tick, layout, draw, one event) and one method per command of the
// editor (OpenFile, SaveFile, Find...). Each command method is a few lines that hand the work to
// a part. A part is a class in its own files under src/app/ that owns one concern's state and,
// if it has any, its threads:
//
//     ModalStack  modal_stack.hpp   the open dialogs and their close actions
//     WindowList  windows.hpp       every window with its content, of every kind
//     Autosave    autosave.hpp      when modified files are next written, and its timer
//     DiskWatch   disk_watch.hpp    the open files' stamps and the watcher thread
//     Messages    messages.hpp      how a part shows a status-line message or a message box
//     commands    commands.hpp      the command table: menus, shortcuts, hints and help
//
// Adding a part (say the language service):
//   1. Write `class Language` in language.hpp/.cpp. Its constructor takes only the narrow
//      callbacks it needs (platform::Wake for background threads, Messages, OpenPath), never
//      App. Threads it starts are std::jthread members; its destructor (or Stop/Close, safe to
//      call twice) stops and joins them. Data a thread shares with the UI thread sits in a
//      Guarded<T>; never do I/O or call a callback while holding it.
//   2. Add it as a member of App below, after desktop_ and windows_ if its threads must stop
//      before the windows go (members are destroyed last first), and construct it in App's
//      constructor with [this] { wake(); } and messages().
//   3. If it has per-turn work, call it from tick() at its place in the turn's order.
//   4. Its commands are App methods (named as the design names them) that call into it, each
//      with one entry in commandTable() (commands.cpp): menu, label, key, hint, help, action and
//      enabled predicate all live in that one entry.
//
// Adding a window kind (say terminal windows):
//   1. Define the content record (struct TerminalWindow { ... }) in the part's header: what the
//      window needs besides the widget the ui::Window owns (a view pointer, a session...).
//   2. Add it as an alternative of WindowContent (windows.hpp).
//   3. The compiler then stops at each std::visit over the content: closeWindow (what closing
//      it means: closeTerminal beside closeDocument), Quit (whether the kind holds the quit
//      back) and any other; give each its case.
//      Lookups of one kind use windows_.Get<TerminalWindow>(window).
//   4. Open such windows through addWindow(title, widget, content), which places, registers and
//      counts the window like every other.
//   5. Keys: a terminal window takes every key the editor does not keep (editorOwnedKey, derived
//      from the command table); give the layer its place in handleKey.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/autosave.hpp"
#include "app/commands.hpp"
#include "app/completion.hpp"
#include "app/disk_watch.hpp"
#include "app/language.hpp"
#include "app/messages.hpp"
#include "app/modal_stack.hpp"
#include "app/windows.hpp"
#include "base/error.hpp"
#include "buffer/buffer.hpp"
#include "editor/clipboard.hpp"
#include "editor/view.hpp"
#include "platform/screen.hpp"
#include "platform/timer.hpp"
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
// Edits reach the language server once the typing has paused this long, and before any question
// at once. Each change is the whole text, which the server then reads and checks all again: the
// half-typed words of a fast burst are not worth that work, which takes the cores from
// everything else, the editor included.
inline constexpr std::chrono::milliseconds changeInterval{50};
// A burst that goes on longer than this still sends its text this often.
inline constexpr std::chrono::milliseconds changeMaxDelay{500};
// The Snippets menu is found by its label when it refills itself.
inline constexpr std::string_view snippetsMenuLabel = "S~n~ippets";

// How a session ended that the user did not end: by a signal (SIGHUP or SIGTERM; 0 when the
// terminal went away), and, one line for each buffer with unsaved changes, where its text was
// kept or why it could not be. Told on standard error once the terminal is given back.
struct Ending {
    int Signal = 0;
    std::vector<std::string> Report;
    bool operator==(const Ending&) const = default;
};

// One kind of file in the project's configuration directory, for the shared create-and-open
// flow. The functions take the project directory.
struct ProjectFile {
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
    // Makes the loop run another turn and draw a frame. Safe from any thread; calls made before
    // the loop has taken the previous wake-up are merged into one.
    void wake();
    // As wake, for work that shows nothing (sending held-back edits to the language server):
    // the turn draws no frame unless something else asked for one.
    void wakeForWork();

    // --- dialogs and messages ---
    void ShowMessage(const std::string& title, const std::string& message);
    // A one-line status-line message, until the next key.
    void Message(std::string text);
    void pushModal(std::unique_ptr<ui::Dialog> dialog,
                   std::function<void(ui::Result)> onClose = nullptr);
    void settleModals() { modals_.Settle(); }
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
    // Opens the project tree window, or brings it to the top when it is open.
    void ProjectTree();
    void TileWindows();
    void CascadeWindows();
    ui::Rect newWindowBounds() const;

    // --- terminal windows ---
    // Opens a terminal window running the user's shell; a failure to start it is shown and
    // opens nothing.
    void NewTerminal();
    // The terminal view of the active window, or null when it is another kind.
    terminal::View* activeTerminal() const;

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

    // --- the language server: completion, navigation, symbols and problems ---
    // Starts the server for the project at `root` in the background; returns at once.
    void StartLanguageServer(const std::string& root);
    // Stops it, within the server's shutdown deadline.
    void StopLanguageServer();
    app::Language& LanguageService() { return language_; }
    CompletionBox& Completion() { return completion_; }
    void RequestCompletion();
    void DescribeSymbol();
    void GoToDefinition();
    void GoToTypeDefinition();
    void FindImplementations();
    void FindReferences();
    void SymbolInFile();
    void SymbolInProject();
    void ShowProblems();
    void ShowLanguageStatus();
    // Opens the location's file and puts the cursor at its start (columns in UTF-16 units).
    void jumpTo(const lsp::Location& location);
    std::vector<std::string> languageReport();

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
    void openProjectFile(const ProjectFile& file);
    bool hasProjectFile(const ProjectFile& file);
    ProjectFile settingsFile() const;
    ProjectFile snippetsFile() const;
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
    bool AutosaveEnabled() const { return autosave_.Enabled(); }
    std::chrono::nanoseconds AutosaveDelay() const { return autosave_.Delay(); }
    bool AutosavePending() const { return autosave_.Pending(); }
    // Replaces the clock autosave reads. A clock other than the steady one also stands in for
    // the timer and the disk watcher's ticker: the test that moves it runs the loop itself.
    void SetClock(std::function<TimePoint()> now);

    // --- files changed by other programs ---
    // Records the file's stamp as the editor's own doing: no reload follows.
    void stampFile(const std::string& path) { diskWatch_.Stamp(path); }

    // --- the end of the session ---
    // Set once the session was ended from outside (a hang-up or termination); the loop then
    // stops after the turn.
    const std::optional<Ending>& EndedBy() const { return ending_; }

    // --- state, for the commands and for tests ---
    ui::Desktop& Desktop() { return desktop_; }
    ui::MenuBar& Menu() { return *menu_; }
    ui::StatusBar& Status() { return *status_; }
    editor::Clipboard& Clipboard() { return clipboard_; }
    int ModalCount() const { return modals_.Count(); }
    ui::Dialog* TopModal() const { return modals_.Top(); }
    editor::View* activeView() const;
    bool hasWindow() const { return desktop_.Active() != nullptr; }
    bool Quitting() const { return quitting_; }
    const std::string& LastSearch() const { return lastSearch_; }
    const std::vector<Command>& Commands() const { return commands_; }

    static std::string windowTitle(const buffer::Buffer& buf);

    // The layers of key handling, in order; exposed so tests can ask which one takes a key.
    void handle(const platform::Event& e);
    void handleKey(const platform::KeyEvent& k);
    // Whether the editor keeps the key even from a terminal window.
    bool editorOwnedKey(const platform::KeyEvent& k) const;

private:
    // `lookAtDisk` is false on the turns of a burst of queued input whose frame is skipped.
    void tick(bool lookAtDisk);
    void reapplySettings(const std::string& path);
    void refreshSnippetsMenu();
    Messages messages();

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
    bool pressModalsUnchanged() const;
    void handlePaste(const platform::PasteEvent& p);
    // Puts pasted text where the keys would have gone: into the editing window as one edit, to
    // a terminal window's program, or the first line into a dialog's focused input field;
    // nowhere else.
    void paste(std::string_view text);
    void handleEnd(const platform::EndEvent& e);
    void resize();
    void applyCursorStyle();

    bool handleModalKey(const platform::KeyEvent& k);
    bool handleOpenMenuKey(const platform::KeyEvent& k);
    bool handleShortcut(const platform::KeyEvent& k);
    bool handleWindowNumber(const platform::KeyEvent& k);
    std::vector<Command> commandTable();
    std::vector<ui::Menu> buildMenus();
    void withView(const std::function<void(editor::View&)>& action);

    Document* documentOf(const ui::Window* w) { return windows_.Get<Document>(w); }
    Document* activeDocument() { return documentOf(desktop_.Active()); }
    ui::Window* windowFor(const std::string& path);
    // Places a new window of any kind, adds it to the desktop on top and to the window list.
    WindowEntry& addWindow(std::string title, std::unique_ptr<ui::Widget> widget,
                           WindowContent content);
    void viewChanged(ui::Window* window, editor::View* view);
    std::string currentDirectory();
    // Saves the document's buffer under `path`, asking first when that would replace what the
    // editor did not write itself, and runs `then` once the buffer has been written. Failures
    // are shown in a message box.
    void save(ui::Window* window, const std::string& path, std::function<void()> then = {});
    // Asks for a name with the file dialog, then saves under it as `save` does.
    void saveAs(ui::Window* window, std::function<void()> then = {});
    // The question to ask before writing the document to `path`, or empty when nothing that
    // someone else wrote would be replaced.
    std::pair<std::string, std::string> replaceQuestion(const Document& d,
                                                        const std::string& path) const;
    // Writes, asking before replacing a read-only file, then runs `then`.
    void writeThen(ui::Window* window, const std::string& path, const std::function<void()>& then,
                   bool force = false);
    // `created`: the write made the file.
    void afterSave(ui::Window* window, const std::string& path, bool created);
    // Writes the buffer under `path` without asking anything; the error when that failed (a
    // read-only file is buffer::ErrReadOnly unless `force`).
    [[nodiscard]] tavrin::Status write(ui::Window* window, const std::string& path,
                                       bool force = false);
    // Writes each modified buffer to a recovery file, for a session ending from outside; one
    // line per buffer saying where it went or why it could not.
    std::vector<std::string> keepUnsavedWork();
    // After `window`'s buffer was written to `path`: other windows showing that file reload it,
    // or, with unsaved changes of their own, are told (and keep their old stamp, so they ask
    // before writing over it).
    void othersSeeTheWrite(ui::Window* window, const std::string& path);
    // The canonical key of the document's file, remembered while its path stays the same.
    const std::string& fileKey(Document& d);
    // Closes a window of any kind the way its kind closes; false when it is not one of ours.
    bool closeWindow(ui::Window* window);
    // An editing window goes at once unless it has unsaved changes autosave cannot write; then
    // the user is asked.
    void closeDocument(ui::Window* window);
    void closeTree();
    // Ends the terminal's child and everything it started, and removes its window.
    void closeTerminal(ui::Window* window);
    void closeTerminals();
    // Renames terminal windows after their programs' titles and closes those whose shell ended.
    void refreshTerminalTitles();
    void reportTerminalFailure(const Error& err);
    std::string terminalDirectory();
    bool terminalTakesKey(const platform::KeyEvent& k) const;
    bool handleTerminalKey(const platform::KeyEvent& k);
    // Reads the project tree's open directories again, when the tree is open.
    void refreshTree();
    void discard(ui::Window* window);
    void confirmQuit(ui::Window* window);
    // Saves the window for a Close or Exit question, asking for a name when it has none; runs
    // `then` once the buffer has been written.
    void saveThen(ui::Window* window, std::function<void()> then);

    void search(bool forwards);

    // The language server's side of the turn and of the documents' life (problems.cpp,
    // navigation.cpp).
    void announceOpenDocuments();
    // Sends the full text of every document edited since it was last sent; unless `now`, at
    // most once per changeInterval, the rest later by the change timer.
    void sendChanges(bool now);
    // Marks the document edited since the server last got its text.
    void noteUnsent(Document& d);
    void announceSaved(const std::string& path, const buffer::Buffer& buf, bool created);
    void refreshMarks();
    void refreshCompletionPrefix();
    void acceptCompletion(const lsp::CompletionItem& item);
    std::string noCompletionsReason(const std::string& path) const;
    std::string noProblemsMessage() const;
    std::vector<std::string> currentFileReport();
    void askForLocations(const std::string& title, app::Language::LocationQuery query);
    void showLocations(const std::string& title, const std::vector<lsp::Location>& locations,
                       const std::optional<Error>& error);
    void chooseLocation(const std::string& title, const std::vector<lsp::Location>& locations);
    std::vector<std::string> linesOf(const std::string& path);
    void showSymbols(const std::string& title, const Expected<std::vector<lsp::Symbol>>& symbols,
                     const std::function<std::string(const lsp::Symbol&)>& label);

    platform::Screen& screen_;
    profile::Profile profile_;
    theme::ThemePtr theme_;
    std::string themeName_;
    ui::Desktop desktop_;
    editor::Clipboard clipboard_;  // before the windows: their views refer to it
    // Windows of every kind, owned here; the desktop holds them in stacking order. After the
    // desktop, so that the windows go before it.
    WindowList windows_;
    ui::Window* treeWindow_ = nullptr;  // the project tree's window, owned by windows_
    std::vector<Command> commands_;
    std::unique_ptr<ui::MenuBar> menu_;
    std::unique_ptr<ui::StatusBar> status_;
    ModalStack modals_;
    CompletionBox completion_;
    // The primary button, followed here for every layer, and the layer that took the press:
    // drags and the release go to it even when the press opened or closed a dialog.
    enum class MouseLayer { None, Dialog, Menu, Status, Desktop };
    ui::PressTracker button_;
    MouseLayer pressLayer_ = MouseLayer::None;
    int pressModals_ = 0;
    uint64_t pressPushes_ = 0;
    bool pasting_ = false;
    std::vector<platform::KeyEvent> pasted_;
    std::string lastSearch_;
    bool lastMatchCase_ = false;
    bool quitting_ = false;
    std::optional<Ending> ending_;
    std::string settingsPath_;  // empty while no project settings file is in use
    std::atomic<bool> wakePending_{false};
    std::atomic<bool> frameWanted_{false};  // a wake since the last one taken asked for a frame
    // Something may have changed on screen since the last frame: an event other than a
    // wake-up, or a wake-up that asked for a frame. UI thread only.
    bool frameDue_ = true;
    std::chrono::steady_clock::time_point lastFrame_{};
    // Last, so that they are stopped first when the application goes: their threads never wake
    // a loop that is gone.
    DiskWatch diskWatch_;
    Autosave autosave_;
    app::Language language_;
    platform::OneShotTimer changeTimer_;  // wakes the loop to send edits held back
    // The latest edit not yet sent to the language server, and the first.
    std::chrono::steady_clock::time_point lastUnsentEdit_{};
    std::optional<std::chrono::steady_clock::time_point> firstUnsentEdit_;
    std::chrono::steady_clock::time_point changeTimerDue_{};  // when changeTimer_ last fires
};

}  // namespace tavrin::app
