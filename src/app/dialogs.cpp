#include "app/dialogs.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <system_error>

#include "base/path.hpp"
#include "base/strings.hpp"
#include "base/utf8.hpp"

namespace tavrin::app {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view okLabel = "~O~K";
constexpr std::string_view cancelLabel = "~C~ancel";

// Frame, margin and gap around a full-width control: it starts at column 3 and ends three
// columns before the right edge.
constexpr int controlInset = 3;
constexpr int smallControlWidth = smallDialogWidth - 2 * controlInset;

// An empty dialog of the given size at the top-left corner; the builders place the controls
// relative to it and centre it last, so that the controls move with it.
std::unique_ptr<ui::Dialog> newSized(std::string title, int w, int h) {
    auto d = ui::NewDialog(std::move(title));
    d->SetBounds({0, 0, w, h});
    return d;
}

ui::Label* addLabel(ui::Dialog& d, std::string text, int x, int y, int w) {
    ui::Label* l = d.Add(ui::NewLabel(std::move(text)));
    l->SetBounds(d.Layout(x, y, w, 1));
    return l;
}

ui::InputLine* addInput(ui::Dialog& d, std::string_view text, int x, int y, int w) {
    ui::InputLine* in = d.Add(ui::NewInputLine(text));
    in->SetBounds(d.Layout(x, y, w, 1));
    return in;
}

ui::Button* addButton(ui::Dialog& d, std::string_view label, int x, int y,
                      std::function<void()> action, bool isDefault = false) {
    ui::Button* b = d.Add(ui::NewButton(std::string(label), std::move(action)));
    b->SetBounds(d.Layout(x, y, ui::ButtonWidth(label), 1));
    b->Default = isDefault;
    return b;
}

// A button that closes its dialog with `result`. The dialog owns the button, so the pointer
// the action keeps lives as long as the action can run.
ui::Button* addClosingButton(ui::Dialog& d, std::string_view label, int x, int y, ui::Result result,
                             bool isDefault = false) {
    ui::Dialog* dp = &d;
    return addButton(
        d, label, x, y, [dp, result] { dp->Close(result); }, isDefault);
}

// The OK (default) and Cancel pair on `row`, as the prompt, form and find dialogs place it.
void addOKCancel(ui::Dialog& d, int row, std::string_view cancel = cancelLabel) {
    addClosingButton(d, okLabel, 22, row, ui::ResultOK, true);
    addClosingButton(d, cancel, 32, row, ui::ResultCancel);
}

// The longest start of `s` that fits in `cells` screen cells, but at least its first character,
// so that a row narrower than a wide character still moves on.
std::string_view firstCells(std::string_view s, int cells) {
    std::string_view head = utf8::PrefixInCells(s, cells);
    return head.empty() && !s.empty() ? utf8::PrefixInCells(s, 2) : head;
}

// Breaks each line of `text` into rows of at most `width` screen cells (a Chinese character or an
// emoji takes two), at spaces where it can and inside a word longer than a row. At most `maxRows`
// rows: the last one kept ends in "…" when some were left out, so a cut message never reads as
// complete.
std::vector<std::string> wrapLines(std::string_view text, int width, int maxRows) {
    width = std::max(width, 1);
    maxRows = std::max(maxRows, 1);
    std::vector<std::string> rows;
    for (const std::string& line : SplitLines(text)) {
        std::string_view rest = line;
        do {
            if (utf8::StringWidth(rest) <= width) {
                rows.emplace_back(rest);
                break;
            }
            std::string_view head = firstCells(rest, width);
            size_t space = head.rfind(' ');
            if (rest.size() > head.size() && rest[head.size()] == ' ') {
                space = head.size();  // the row ends exactly before a space
            }
            if (space == std::string_view::npos || space == 0) {
                rows.emplace_back(head);
                rest.remove_prefix(head.size());
            } else {
                rows.emplace_back(head.substr(0, space));
                rest.remove_prefix(space + 1);
            }
        } while (!rest.empty());
    }
    if (static_cast<int>(rows.size()) > maxRows) {
        rows.resize(static_cast<size_t>(maxRows));
        std::string& last = rows.back();
        last = std::string(utf8::PrefixInCells(last, width - 1)) + "…";
    }
    return rows;
}

std::string joinPath(std::string_view dir, std::string_view name) {
    std::string joined(dir);
    joined += '/';
    joined += name;
    return CleanPath(joined);
}

// Follows symbolic links, as a user typing the name of a linked directory expects.
bool isDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The end of `s` that fits in `n` screen cells, starting on a whole character.
std::string_view lastCells(std::string_view s, int n) {
    size_t cut = s.size();
    int cells = 0;
    while (cut > 0) {
        utf8::Decoded d = utf8::DecodeLastRune(s.substr(0, cut));
        if (cells + utf8::Width(d.rune) > n) {
            break;
        }
        cells += utf8::Width(d.rune);
        cut -= d.size;
    }
    while (cut < s.size() && utf8::Width(utf8::DecodeRune(s.substr(cut)).rune) == 0) {
        cut += utf8::DecodeRune(s.substr(cut)).size;  // marks whose character did not fit
    }
    return s.substr(cut);
}

// The entries of `dir`, or nothing when any part of it cannot be read: a list cut short
// would look complete.
std::optional<std::vector<DirectoryEntry>> listDirectory(const std::string& dir) {
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec) {
        return std::nullopt;
    }
    std::vector<DirectoryEntry> entries;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) {
            return std::nullopt;
        }
        std::error_code typeErr;
        // symlink_status: a link is listed as a file, whatever it points to.
        bool dirEntry = it->symlink_status(typeErr).type() == fs::file_type::directory;
        entries.push_back({it->path().filename().string(), !typeErr && dirEntry});
    }
    if (ec) {
        return std::nullopt;
    }
    return entries;
}

}  // namespace

// --- message, question, prompt ---

std::unique_ptr<ui::Dialog> NewMessageDialog(std::string title, std::string_view message,
                                             ui::Rect screen) {
    // Frame, margins and the button row take six rows; the text gets whatever the screen leaves.
    std::vector<std::string> lines = wrapLines(message, smallControlWidth, screen.H - 6);
    int n = static_cast<int>(lines.size());
    auto d = newSized(std::move(title), smallDialogWidth, n + 6);
    d->PlainHotKeys = true;
    for (int i = 0; i < n; ++i) {
        addLabel(*d, std::move(lines[static_cast<size_t>(i)]), controlInset, 2 + i,
                 smallControlWidth);
    }
    int x = (smallDialogWidth - ui::ButtonWidth(okLabel)) / 2;
    addClosingButton(*d, okLabel, x, n + 3, ui::ResultOK, true);
    d->CenterIn(screen);
    return d;
}

std::unique_ptr<ui::Dialog> NewConfirmDialog(std::string title, std::string_view message,
                                             ui::Rect screen) {
    std::vector<std::string> lines = wrapLines(message, smallControlWidth, screen.H - 7);
    int n = static_cast<int>(lines.size());
    auto d = newSized(std::move(title), smallDialogWidth, n + 7);
    d->PlainHotKeys = true;
    for (int i = 0; i < n; ++i) {
        addLabel(*d, std::move(lines[static_cast<size_t>(i)]), controlInset, 2 + i,
                 smallControlWidth);
    }
    addClosingButton(*d, "~Y~es", 6, n + 4, ui::ResultOK, true);
    addClosingButton(*d, "~N~o", 18, n + 4, ui::ResultNo);
    addClosingButton(*d, cancelLabel, 29, n + 4, ui::ResultCancel);
    d->CenterIn(screen);
    return d;
}

PromptDialog NewPromptDialog(std::string title, std::string_view label, std::string_view initial,
                             ui::Rect screen) {
    PromptDialog p;
    p.dialog = newSized(std::move(title), smallDialogWidth, 8);
    addLabel(*p.dialog, std::string(label), controlInset, 2, smallControlWidth);
    p.input = addInput(*p.dialog, initial, controlInset, 3, smallControlWidth);
    addOKCancel(*p.dialog, 5);
    p.dialog->CenterIn(screen);
    return p;
}

// --- lists ---

ChoiceDialog NewChoiceDialog(std::string title, std::vector<std::string> items, int selected,
                             ui::Rect screen) {
    int rows = std::min(static_cast<int>(items.size()), choiceMaxRows);
    ChoiceDialog c;
    c.dialog = newSized(std::move(title), choiceDialogWidth, rows + 6);
    c.list = c.dialog->Add(ui::NewListBox(std::move(items)));
    c.list->SetBounds(
        c.dialog->Layout(controlInset, 2, choiceDialogWidth - 2 * controlInset, rows));
    c.list->Select(selected);
    ui::Dialog* dp = c.dialog.get();
    c.list->OnChoose = [dp](int) { dp->Close(ui::ResultOK); };
    addClosingButton(*c.dialog, okLabel, 18, rows + 3, ui::ResultOK, true);
    addClosingButton(*c.dialog, cancelLabel, 28, rows + 3, ui::ResultCancel);
    c.dialog->CenterIn(screen);
    return c;
}

OutputDialog NewOutputDialog(std::string title, std::vector<std::string> lines, ui::Rect screen) {
    int w = std::max(std::min(screen.W - 8, outputDialogMaxWidth), outputDialogMinWidth);
    int h = std::max(std::min(screen.H - 6, outputDialogMaxHeight), outputDialogMinHeight);
    OutputDialog o;
    o.dialog = newSized(std::move(title), w, h);
    o.list = o.dialog->Add(ui::NewListBox(std::move(lines)));
    o.list->SetBounds(o.dialog->Layout(controlInset, 2, w - 2 * controlInset, h - 6));
    constexpr std::string_view closeLabel = "~C~lose";
    addClosingButton(*o.dialog, closeLabel, (w - ui::ButtonWidth(closeLabel)) / 2, h - 3,
                     ui::ResultOK, true);
    o.dialog->CenterIn(screen);
    return o;
}

// --- form ---

std::map<std::string, std::string> ParametersDialog::Values() const {
    std::map<std::string, std::string> values;
    for (size_t i = 0; i < labels.size() && i < fields.size(); ++i) {
        values[labels[i]] = fields[i]->Text();
    }
    return values;
}

int MaxParameterFields(int screenHeight) {
    return std::max(1, (screenHeight - parameterChrome) / 2);
}

ParametersDialog NewParametersDialog(std::string title, std::vector<std::string> labels,
                                     const std::map<std::string, std::string>& initial,
                                     ui::Rect screen) {
    int n = static_cast<int>(labels.size());
    ParametersDialog f;
    f.dialog = newSized(std::move(title), smallDialogWidth, 2 * n + parameterChrome);
    for (int i = 0; i < n; ++i) {
        const std::string& label = labels[static_cast<size_t>(i)];
        addLabel(*f.dialog, label + ":", controlInset, 2 + 2 * i, smallControlWidth);
        auto value = initial.find(label);
        std::string_view text = value == initial.end() ? std::string_view() : value->second;
        f.fields.push_back(addInput(*f.dialog, text, controlInset, 3 + 2 * i, smallControlWidth));
    }
    addOKCancel(*f.dialog, 2 * n + 3);
    f.labels = std::move(labels);
    f.dialog->CenterIn(screen);
    return f;
}

// --- find ---

FindDialog NewFindDialog(std::string_view initial, bool matchCase, ui::Rect screen) {
    FindDialog f;
    f.dialog = newSized("Find", smallDialogWidth, 10);
    addLabel(*f.dialog, "Text to find:", controlInset, 2, smallControlWidth);
    f.needle = addInput(*f.dialog, initial, controlInset, 3, smallControlWidth);
    f.matchCase = f.dialog->Add(ui::NewCheckBox("~C~ase sensitive", matchCase));
    f.matchCase->SetBounds(f.dialog->Layout(controlInset, 5, smallControlWidth, 1));
    // The check box owns c, so Cancel answers to n.
    addOKCancel(*f.dialog, 7, "Ca~n~cel");
    f.dialog->CenterIn(screen);
    return f;
}

// --- paths ---

StartPoint splitStartPath(std::string_view startPath) {
    std::error_code ec;
    if (startPath.empty()) {
        auto wd = WorkingDirectory();
        return {wd ? CleanPath(*wd) : std::string("."), ""};
    }
    std::string path(startPath);
    if (path.front() != '/') {
        fs::path abs = fs::absolute(path, ec);
        if (!ec) {
            path = abs.string();
        }
    }
    path = CleanPath(path);
    if (isDirectory(path)) {
        return {path, ""};
    }
    return {DirName(path), BaseName(path)};
}

std::vector<std::string> directoryEntries(std::vector<DirectoryEntry> entries) {
    std::vector<std::string> dirs;
    std::vector<std::string> files;
    for (DirectoryEntry& e : entries) {
        if (e.name.empty() || e.name.front() == '.') {
            continue;
        }
        if (e.directory) {
            dirs.push_back(std::move(e.name) + "/");
        } else {
            files.push_back(std::move(e.name));
        }
    }
    // std::string compares as unsigned bytes, which is the order wanted.
    std::sort(dirs.begin(), dirs.end());
    std::sort(files.begin(), files.end());
    std::vector<std::string> rows{std::string(parentEntry)};
    rows.insert(rows.end(), std::make_move_iterator(dirs.begin()),
                std::make_move_iterator(dirs.end()));
    rows.insert(rows.end(), std::make_move_iterator(files.begin()),
                std::make_move_iterator(files.end()));
    return rows;
}

// --- file dialog ---

// Lives as long as the dialog's callbacks or the caller's record; the controls it points to are
// owned by the dialog, which the callbacks cannot outlive. While the record alone keeps it alive
// (after the dialog is gone) only Directory() and Entries() may be used.
struct FileDialog::State {
    std::string title;
    std::string directory;
    std::vector<std::string> entries;
    ui::Dialog* dialog = nullptr;
    ui::InputLine* name = nullptr;
    ui::ListBox* list = nullptr;

    void readDirectory() {
        std::string shown = directory;
        int room = smallDialogWidth - static_cast<int>(title.size());
        if (room >= 4 && utf8::StringWidth(directory) > room) {
            shown = "…" + std::string(lastCells(directory, room - 1));
        }
        dialog->SetTitle(title + " — " + shown);

        auto listed = listDirectory(directory);
        entries = listed ? directoryEntries(std::move(*listed))
                         : std::vector<std::string>{std::string(parentEntry)};
        list->SetItems(entries);
    }

    void enter(std::string_view dir) {
        directory = CleanPath(dir);
        name->SetText("");
        readDirectory();
    }

    std::string path() const {
        std::string text = name->Text();
        std::string_view typed = TrimSpace(text);
        if (typed.empty()) {
            return "";
        }
        if (typed.front() == '/') {
            return CleanPath(typed);
        }
        return joinPath(directory, typed);
    }

    void showSelection(int index) {
        if (index < 0 || index >= static_cast<int>(entries.size())) {
            return;
        }
        std::string_view row = entries[static_cast<size_t>(index)];
        if (row == parentEntry) {
            name->SetText("");
            return;
        }
        if (row.ends_with('/')) {
            row.remove_suffix(1);
        }
        name->SetText(row);
    }

    void choose() {
        int index = list->Selected();
        if (index < 0 || index >= static_cast<int>(entries.size())) {
            return;
        }
        std::string row = entries[static_cast<size_t>(index)];
        if (row.ends_with('/')) {
            row.pop_back();
            enter(joinPath(directory, row));
            return;
        }
        name->SetText(row);
        dialog->Close(ui::ResultOK);
    }

    void confirm() {
        std::string p = path();
        if (p.empty()) {
            choose();
        } else if (isDirectory(p)) {
            enter(p);
        } else {
            dialog->Close(ui::ResultOK);
        }
    }
};

FileDialog::FileDialog(std::shared_ptr<State> state) : state_(std::move(state)) {}

std::string FileDialog::Path() const { return state_->path(); }
const std::string& FileDialog::Directory() const { return state_->directory; }
const std::vector<std::string>& FileDialog::Entries() const { return state_->entries; }
void FileDialog::showSelection(int index) { state_->showSelection(index); }
void FileDialog::choose() { state_->choose(); }
void FileDialog::confirm() { state_->confirm(); }
void FileDialog::enter(std::string_view directory) { state_->enter(directory); }

FileDialog NewFileDialog(std::string title, std::string_view startPath, ui::Rect screen) {
    auto s = std::make_shared<FileDialog::State>();
    StartPoint start = splitStartPath(startPath);
    s->title = std::move(title);
    s->directory = CleanPath(start.directory);

    FileDialog f(s);
    f.dialog = newSized(s->title, fileDialogWidth, fileDialogHeight);
    ui::Dialog& d = *f.dialog;
    s->dialog = &d;
    addLabel(d, "Name:", controlInset, 2, 10);
    constexpr int fieldWidth = fileDialogWidth - 2 * controlInset;
    s->name = f.name = addInput(d, start.name, controlInset, 3, fieldWidth);
    s->list = f.list = d.Add(ui::NewListBox({}));
    f.list->SetBounds(d.Layout(controlInset, 5, fieldWidth, 9));
    addButton(
        d, okLabel, 30, 15, [s] { s->confirm(); }, true);
    addClosingButton(d, cancelLabel, 40, 15, ui::ResultCancel);
    // Filled before the callbacks are set: the starting name must survive the first listing.
    s->readDirectory();
    f.list->OnChoose = [s](int) { s->choose(); };
    f.list->OnSelect = [s](int index) { s->showSelection(index); };
    d.CenterIn(screen);
    return f;
}

}  // namespace tavrin::app
