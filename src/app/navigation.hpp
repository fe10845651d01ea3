#pragma once

// The texts of code navigation, symbols and problems, apart from the application so that
// they can be checked on their own.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/language.hpp"
#include "editor/view.hpp"
#include "lsp/protocol.hpp"

namespace tavrin::app {

// Hover lines kept for the describe box.
inline constexpr int hoverMaxLines = 8;

// The hover text for the describe box: the Markdown fences dropped, the first eight lines left,
// white space trimmed at both ends.
std::string trimHover(std::string_view text);

// One line per location, in the given order: "main.go:12  the trimmed source line", or just
// "main.go:12" when the line is missing or blank. `linesOf` gives a file's lines; it is asked
// once per distinct path.
std::vector<std::string> locationLabels(
    const std::vector<lsp::Location>& locations,
    const std::function<std::vector<std::string>(const std::string&)>& linesOf);

// A symbol of a file's outline, indented two spaces per level, with its kind's short name.
std::string outlineLabel(const lsp::Symbol& symbol);
// A symbol of the project: its name, kind, container and file.
std::string projectLabel(const lsp::Symbol& symbol);
// "error    main.go:3  the message", the message on one line.
std::string problemLabel(const FileDiagnostic& problem);

editor::Severity markSeverity(int severity);
// The gutter marks for a file's diagnostics: the worst one on each start line.
editor::Marks marksFor(const std::vector<lsp::Diagnostic>& diagnostics);

}  // namespace tavrin::app
