#pragma once

// The standard dialogs every command builds its questions from. Each constructor returns a
// finished dialog, already centred in the rectangle it is given (the whole screen); the caller
// pushes it onto the modal stack and reads the result, and the controls kept in the returned
// record, in its close action.
//
// The records own their dialog until the caller moves it out (for the modal stack). Their control
// pointers point into the dialog and stay valid for as long as the dialog lives, whoever owns it;
// their reading operations use only those pointers, so they work after the move.

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/controls.hpp"
#include "ui/dialog.hpp"
#include "ui/rect.hpp"

namespace tavrin::app {

inline constexpr int smallDialogWidth = 48;
inline constexpr int choiceDialogWidth = 44;
inline constexpr int choiceMaxRows = 12;
inline constexpr int fileDialogWidth = 56;
inline constexpr int fileDialogHeight = 18;
inline constexpr int outputDialogMinWidth = 40;
inline constexpr int outputDialogMaxWidth = 100;
inline constexpr int outputDialogMinHeight = 8;
inline constexpr int outputDialogMaxHeight = 24;
// Rows of a parameters dialog that are not fields: frame, margins and the button row.
inline constexpr int parameterChrome = 6;

// The first row of every file list: the way up.
inline constexpr std::string_view parentEntry = "../";

// A message of one or more lines (split at line feeds) with an OK button.
std::unique_ptr<ui::Dialog> NewMessageDialog(std::string title, std::string_view message,
                                             ui::Rect screen);

// A one-line question: Yes closes with ResultOK, No with ResultNo, Cancel with ResultCancel.
std::unique_ptr<ui::Dialog> NewConfirmDialog(std::string title, std::string_view message,
                                             ui::Rect screen);

struct PromptDialog {
    std::unique_ptr<ui::Dialog> dialog;
    ui::InputLine* input = nullptr;
};

// A labelled one-line input holding `initial`, with OK and Cancel.
PromptDialog NewPromptDialog(std::string title, std::string_view label, std::string_view initial,
                             ui::Rect screen);

struct ChoiceDialog {
    std::unique_ptr<ui::Dialog> dialog;
    // Its Selected() is -1 for an empty list; the caller checks it against the items it gave.
    ui::ListBox* list = nullptr;
};

// A list of at most 12 visible rows with `selected` preselected; choosing a row closes with
// ResultOK, as the OK button does.
ChoiceDialog NewChoiceDialog(std::string title, std::vector<std::string> items, int selected,
                             ui::Rect screen);

struct OutputDialog {
    std::unique_ptr<ui::Dialog> dialog;
    ui::ListBox* list = nullptr;  // a running tool appends to it
};

// Lines of output in a list as large as the screen allows (within fixed limits), with Close.
OutputDialog NewOutputDialog(std::string title, std::vector<std::string> lines, ui::Rect screen);

struct ParametersDialog {
    std::unique_ptr<ui::Dialog> dialog;
    std::vector<std::string> labels;
    std::vector<ui::InputLine*> fields;  // one per label, same order

    // Each label mapped to the text of its field.
    std::map<std::string, std::string> Values() const;
};

// How many fields a parameters dialog can show on a screen `screenHeight` rows high; at least 1.
int MaxParameterFields(int screenHeight);

// A form of one captioned input line per label, filled from `initial` (empty where it has no
// value), with OK and Cancel.
ParametersDialog NewParametersDialog(std::string title, std::vector<std::string> labels,
                                     const std::map<std::string, std::string>& initial,
                                     ui::Rect screen);

struct FindDialog {
    std::unique_ptr<ui::Dialog> dialog;
    ui::InputLine* needle = nullptr;
    ui::CheckBox* matchCase = nullptr;

    std::string Needle() const { return needle->Text(); }
    bool MatchCase() const { return matchCase->Checked(); }
};

// The search text (holding `initial`) and the case-sensitivity flag, with OK and Cancel.
FindDialog NewFindDialog(std::string_view initial, bool matchCase, ui::Rect screen);

// Where a file dialog starts: the directory to list and the name to put in the name field.
struct StartPoint {
    std::string directory;
    std::string name;
    bool operator==(const StartPoint&) const = default;
};

// An empty path starts in the working directory; a directory starts there with no name; any
// other path starts in its parent with its last element as the name.
StartPoint splitStartPath(std::string_view startPath);

struct DirectoryEntry {
    std::string name;
    bool directory = false;  // a symbolic link is never one, whatever it points to
    bool operator==(const DirectoryEntry&) const = default;
};

// The rows of a file list: "../", then the directories with "/" appended, then the files, each
// group in byte order, leaving out names that begin with ".".
std::vector<std::string> directoryEntries(std::vector<DirectoryEntry> entries);

// A dialog for choosing a file to open or a name to save under: a name field above a list of the
// current directory. Rows ending in "/" enter that directory; OK or choosing a file closes with
// ResultOK, and the chosen path is then Path().
//
// The browsing state is shared with the dialog's callbacks, so it lives as long as the dialog or
// this record does, whichever is longer; copies of the record are not needed and not offered.
class FileDialog {
public:
    FileDialog(FileDialog&&) = default;
    FileDialog& operator=(FileDialog&&) = default;

    std::unique_ptr<ui::Dialog> dialog;
    ui::InputLine* name = nullptr;
    ui::ListBox* list = nullptr;

    // The name field trimmed of white space: empty, or an absolute clean path (a relative name
    // is taken from the directory shown).
    std::string Path() const;
    // The directory shown, cleaned.
    const std::string& Directory() const;
    // The rows of the list.
    const std::vector<std::string>& Entries() const;

    // The actions behind the controls, named for the gesture that runs them.
    void showSelection(int index);  // the list's selection moved
    void choose();                  // a row was chosen in the list
    void confirm();                 // OK, and Enter outside the list
    void enter(std::string_view directory);

    struct State;

private:
    friend FileDialog NewFileDialog(std::string title, std::string_view startPath, ui::Rect screen);
    explicit FileDialog(std::shared_ptr<State> state);

    // Not a thread's: shared only with the dialog's own callbacks (see above).
    std::shared_ptr<State> state_;
};

// `startPath` may name a directory, an existing file or a file to be created; see
// splitStartPath.
FileDialog NewFileDialog(std::string title, std::string_view startPath, ui::Rect screen);

}  // namespace tavrin::app
