// Code navigation: describe, definitions and the other location queries, symbols, and jumping
// to a place the language server named.
#include "app/navigation.hpp"

#include <fstream>
#include <map>
#include <sstream>

#include <fmt/format.h>

#include "app/app.hpp"
#include "app/dialogs.hpp"
#include "base/path.hpp"
#include "base/strings.hpp"
#include "base/utf8.hpp"

namespace tavrin::app {

namespace {

// Puts a command title into the middle of a sentence: "Type definition" becomes "No type
// definition found".
std::string lowered(std::string_view s) { return utf8::Lower(s); }

}  // namespace

// Fence lines are skipped before the count, so they never use up the eight. Blank lines between
// fenced blocks are kept and do count. The final trim turns input made only of white space and
// fences into "".
std::string trimHover(std::string_view text) {
    std::vector<std::string> kept;
    for (std::string& line : SplitLines(text)) {
        if (line.starts_with("```")) {
            continue;
        }
        // The check comes before the push, so at most hoverMaxLines lines are kept and the rest of
        // the text is never read.
        if (static_cast<int>(kept.size()) == hoverMaxLines) {
            break;
        }
        kept.push_back(std::move(line));
    }
    std::string joined = fmt::format("{}", fmt::join(kept, "\n"));
    return std::string(Trim(joined));
}

std::vector<std::string> locationLabels(
    const std::vector<lsp::Location>& locations,
    const std::function<std::vector<std::string>(const std::string&)>& linesOf) {
    // Caches each file's lines by path, so `linesOf` runs once per distinct path even when the
    // locations interleave files.
    std::map<std::string, std::vector<std::string>> files;
    std::vector<std::string> labels;
    for (const lsp::Location& loc : locations) {
        std::string path = lsp::URIToPath(loc.URI);
        auto it = files.find(path);
        if (it == files.end()) {
            it = files.emplace(path, linesOf(path)).first;
        }
        // Server lines are zero-based and the label shows line + 1. A negative line, a line past
        // the end, or a file that gives no lines leaves just "name:line".
        int line = loc.Range.Start.Line;
        std::string label = fmt::format("{}:{}", BaseName(path), line + 1);
        if (line >= 0 && line < static_cast<int>(it->second.size())) {
            std::string_view text = Trim(it->second[static_cast<size_t>(line)]);
            if (!text.empty()) {
                label += "  ";
                label += text;
            }
        }
        labels.push_back(std::move(label));
    }
    return labels;
}

// Depth 2 gives four spaces; a kind whose short name is empty adds nothing after the name.
std::string outlineLabel(const lsp::Symbol& symbol) {
    std::string label;
    for (int i = 0; i < symbol.Depth; ++i) {
        label += "  ";
    }
    label += symbol.Name;
    if (std::string_view kind = lsp::String(symbol.Kind); !kind.empty()) {
        label += "  ";
        label += kind;
    }
    return label;
}

// Each part is left out when empty, e.g. "Area  method  in Square  (shapes.go)", or just "x".
std::string projectLabel(const lsp::Symbol& symbol) {
    std::string label = symbol.Name;
    if (std::string_view kind = lsp::String(symbol.Kind); !kind.empty()) {
        label += "  ";
        label += kind;
    }
    if (!symbol.Container.empty()) {
        label += "  in " + symbol.Container;
    }
    if (std::string path = lsp::URIToPath(symbol.Location.URI); !path.empty()) {
        label += "  (" + BaseName(path) + ")";
    }
    return label;
}

// --- the application's commands ---

void App::DescribeSymbol() {
    editor::View* v = activeView();
    // With no window, describe falls back to the keyboard help.
    if (!v) {
        ShowKeyboardHelp();
        return;
    }
    // Sends pending edits at once, so the server answers about the text on screen and not an older
    // copy.
    sendChanges(true);
    buffer::Buffer& b = v->Buffer();
    buffer::Position cur = b.Cursor();
    auto hover = language_.Hover(Context(), b.Path(), cur.Line, cur.Col, b.Line(cur.Line));
    // An absent answer and one made only of white space are both "nothing".
    if (!hover || Trim(*hover).empty()) {
        Message("Nothing to describe here");
        return;
    }
    ShowMessage("Symbol", trimHover(*hover));
}

// All four commands share `askForLocations` and differ only in the `Language` query passed as a
// member-function pointer.
void App::GoToDefinition() { askForLocations("Definition", &Language::Definition); }
void App::GoToTypeDefinition() { askForLocations("Type definition", &Language::TypeDefinition); }
void App::FindImplementations() { askForLocations("Implementations", &Language::Implementation); }
void App::FindReferences() { askForLocations("References", &Language::References); }

void App::askForLocations(const std::string& title, app::Language::LocationQuery query) {
    editor::View* v = activeView();
    if (!v) {
        return;
    }
    sendChanges(true);
    buffer::Buffer& b = v->Buffer();
    buffer::Position cur = b.Cursor();
    // The query returns an expected list; on failure an empty list and the error go on to
    // `showLocations`.
    auto found = (language_.*query)(Context(), b.Path(), cur.Line, cur.Col, b.Line(cur.Line));
    showLocations(title, found ? *found : std::vector<lsp::Location>{},
                  found ? std::nullopt : std::optional<Error>(found.error()));
}

void App::showLocations(const std::string& title, const std::vector<lsp::Location>& locations,
                        const std::optional<Error>& error) {
    // A not-ready server is reported by its status, e.g. "LSP: off", rather than by the error
    // text.
    if (error) {
        if (Is(*error, lsp::ErrNotReady)) {
            Message(language_.Status());
        } else {
            Message(lowered(title) + ": " + error->text);
        }
        return;
    }
    if (locations.empty()) {
        Message("No " + lowered(title) + " found");
        return;
    }
    // A single location is jumped to at once, with no dialog.
    if (locations.size() == 1) {
        jumpTo(locations.front());
        return;
    }
    chooseLocation(title, locations);
}

void App::chooseLocation(const std::string& title, const std::vector<lsp::Location>& locations) {
    std::vector<std::string> labels =
        locationLabels(locations, [this](const std::string& path) { return linesOf(path); });
    ChoiceDialog cd = NewChoiceDialog(fmt::format("{} ({})", title, locations.size()),
                                      std::move(labels), 0, screenRect());
    ui::ListBox* list = cd.list;
    // The locations are copied into the close action so they outlast this call. Cancelling or
    // having no selection (-1) fails the range check and does nothing.
    pushModal(std::move(cd.dialog), [this, list, locations](ui::Result r) {
        int i = list->Selected();
        if (r == ui::ResultOK && i >= 0 && i < static_cast<int>(locations.size())) {
            jumpTo(locations[static_cast<size_t>(i)]);
        }
    });
}

std::vector<std::string> App::linesOf(const std::string& path) {
    // What the user sees: an open window's text, saved or not, before the file on disk.
    if (ui::Window* w = windowFor(path)) {
        return SplitLines(documentOf(w)->buf->Text());
    }
    // A file that cannot be read gives no lines, so its labels carry only "name:line".
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return {};
    }
    std::ostringstream text;
    text << in.rdbuf();
    return SplitLines(text.str());
}

void App::SymbolInFile() {
    editor::View* v = activeView();
    if (!v) {
        return;
    }
    sendChanges(true);
    auto found = language_.DocumentSymbols(Context(), v->Buffer().Path());
    showSymbols("Symbols in file", found, outlineLabel);
}

void App::SymbolInProject() {
    PromptDialog pd = NewPromptDialog("Symbol in project", "Name:", "", screenRect());
    ui::InputLine* input = pd.input;
    // The search runs in the close action, and only on OK with a non-blank name. The pending edits
    // are sent at that moment.
    pushModal(std::move(pd.dialog), [this, input](ui::Result r) {
        if (r != ui::ResultOK) {
            return;
        }
        std::string query(TrimSpace(input->Text()));
        if (query.empty()) {
            Message("Nothing to look for");
            return;
        }
        sendChanges(true);
        auto found = language_.WorkspaceSymbols(Context(), query);
        showSymbols("Symbols matching " + query, found, projectLabel);
    });
}

void App::showSymbols(const std::string& title, const Expected<std::vector<lsp::Symbol>>& symbols,
                      const std::function<std::string(const lsp::Symbol&)>& label) {
    if (!symbols) {
        if (Is(symbols.error(), lsp::ErrNotReady)) {
            Message(language_.Status());
        } else {
            Message("Symbols: " + symbols.error().text);
        }
        return;
    }
    if (symbols->empty()) {
        Message("No symbols found");
        return;
    }
    // Labels and places are built side by side, so the list's selected index picks the matching
    // place.
    std::vector<std::string> labels;
    std::vector<lsp::Location> places;
    for (const lsp::Symbol& s : *symbols) {
        labels.push_back(label(s));
        places.push_back(s.Location);
    }
    ChoiceDialog cd = NewChoiceDialog(fmt::format("{} ({})", title, symbols->size()),
                                      std::move(labels), 0, screenRect());
    ui::ListBox* list = cd.list;
    pushModal(std::move(cd.dialog), [this, list, places](ui::Result r) {
        int i = list->Selected();
        if (r == ui::ResultOK && i >= 0 && i < static_cast<int>(places.size())) {
            jumpTo(places[static_cast<size_t>(i)]);
        }
    });
}

void App::jumpTo(const lsp::Location& location) {
    std::string path = lsp::URIToPath(location.URI);
    Open(path);
    // Open showed "Cannot open" when it failed; the window on top is then not that file's.
    ui::Window* w = windowFor(path);
    if (!w || desktop_.Active() != w) {
        return;
    }
    editor::View* v = activeView();
    buffer::Buffer& b = v->Buffer();
    int line = location.Range.Start.Line;
    // The server counts UTF-16 units; a line outside the text counts as empty.
    std::string text = b.Line(line);
    // Converts the server's UTF-16 column to a rune column, e.g. 11 becomes 10 after one emoji.
    int col = lsp::UTF16ToRune(text, location.Range.Start.Character);
    b.SetCursor(buffer::Position{line, col});
    v->EnsureCursorVisible();
}

}  // namespace tavrin::app
