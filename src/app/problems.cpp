// The language service in the application: starting and stopping it, telling it about the
// documents, the problems list, the gutter marks and the language-server report.
#include <fmt/format.h>

#include "app/app.hpp"
#include "app/dialogs.hpp"
#include "app/navigation.hpp"
#include "base/path.hpp"

namespace tavrin::app {

namespace {

// Every word is padded to seven characters, and an unknown severity gets seven spaces, so the file
// column lines up in the problems list.
std::string_view severityWord(int severity) {
    switch (severity) {
        case lsp::SeverityError: return "error  ";
        case lsp::SeverityWarning: return "warning";
        case lsp::SeverityInformation: return "info   ";
        case lsp::SeverityHint: return "hint   ";
        default: return "       ";
    }
}

}  // namespace

std::string problemLabel(const FileDiagnostic& problem) {
    std::string message = problem.Diagnostic.Message;
    // Newlines become spaces so a multi-line message stays on the label's one line.
    std::replace(message.begin(), message.end(), '\n', ' ');
    return fmt::format("{}  {}:{}  {}", severityWord(problem.Diagnostic.Severity),
                       BaseName(problem.Path), problem.Diagnostic.Range.Start.Line + 1, message);
}

// Severity 0 and any unknown value are marked as errors.
editor::Severity markSeverity(int severity) {
    switch (severity) {
        case lsp::SeverityWarning: return editor::MarkWarning;
        case lsp::SeverityInformation: return editor::MarkInformation;
        case lsp::SeverityHint: return editor::MarkHint;
        default: return editor::MarkError;
    }
}

editor::Marks marksFor(const std::vector<lsp::Diagnostic>& diagnostics) {
    editor::Marks marks;
    for (const lsp::Diagnostic& d : diagnostics) {
        editor::Severity s = markSeverity(d.Severity);
        // The first diagnostic on a line sets its mark. A later one replaces it only when its
        // severity compares greater, as when an error beats a warning and a hint on the same line.
        auto [it, added] = marks.emplace(d.Range.Start.Line, s);
        if (!added && s > it->second) {
            it->second = s;
        }
    }
    return marks;
}

// --- life cycle ---

void App::StartLanguageServer(const std::string& root) { language_.StartInBackground(root); }

void App::StopLanguageServer() { language_.Stop(); }

void App::announceOpenDocuments() {
    // Does nothing unless the language service reports that an announcement is due. It then sends
    // the whole text of every open document.
    if (!language_.TakeAnnouncement()) {
        return;
    }
    for (ui::Window* w : desktop_.Windows()) {
        if (Document* d = documentOf(w)) {
            language_.DidOpen(d->buf->Path(), SharedTextOf(*d->buf));
        }
    }
}

// `lastUnsentEdit_` moves with every edit. `firstUnsentEdit_` is set only on the first edit since
// the last send, so `changeMaxDelay` caps the total wait however long the typing goes on.
void App::noteUnsent(Document& d) {
    d.unsent = true;
    lastUnsentEdit_ = std::chrono::steady_clock::now();
    if (!firstUnsentEdit_) {
        firstUnsentEdit_ = lastUnsentEdit_;
    }
}

void App::sendChanges(bool now) {
    // The unsent flags and the burst start are cleared, because a server that becomes ready gets
    // every open text whole.
    if (!language_.Ready()) {
        // Nothing listens: the server gets every open text whole once it is ready.
        for (ui::Window* w : desktop_.Windows()) {
            if (Document* d = documentOf(w)) {
                d->unsent = false;
            }
        }
        firstUnsentEdit_.reset();
        return;
    }
    std::vector<Document*> edited;
    for (ui::Window* w : desktop_.Windows()) {
        if (Document* d = documentOf(w); d && d->unsent) {
            edited.push_back(d);
        }
    }
    // Nothing edited ends the burst, so the next edit starts a new maximum delay.
    if (edited.empty()) {
        firstUnsentEdit_.reset();
        return;
    }
    if (!now) {
        auto t = std::chrono::steady_clock::now();
        // The earlier of two times: a quiet interval after the last edit, or the maximum delay
        // after the first. Steady typing keeps pushing the first back but never past the second.
        auto due = std::min(lastUnsentEdit_ + changeInterval,
                            firstUnsentEdit_.value_or(t) + changeMaxDelay);
        if (t < due) {
            // Armed for the first moment the text could be due and armed again from there while
            // the typing goes on, rather than on every key: each arming wakes the timer's thread.
            if (changeTimerDue_ <= t || due < changeTimerDue_) {
                changeTimerDue_ = due;
                changeTimer_.Arm(due - t);
            }
            return;
        }
    }
    // From here the send goes ahead: either it was asked for now, or the due time has passed.
    firstUnsentEdit_.reset();
    for (Document* d : edited) {
        d->unsent = false;
        // A document with no path is marked sent but never told to the server.
        if (!d->buf->Path().empty()) {
            language_.DidChange(d->buf->Path(), SharedTextOf(*d->buf));
        }
    }
}

void App::announceSaved(const std::string& path, const buffer::Buffer& buf, bool created) {
    // A server that is not ready yet hears of every open file when it is
    // (announceOpenDocuments), and reads the project's files itself.
    if (!language_.Ready()) {
        return;
    }
    // A path the server does not know yet, such as a new file saved for the first time, is opened
    // rather than saved. A newly created file is also reported as created.
    if (language_.Knows(path)) {
        language_.DidSave(path, SharedTextOf(buf));
    } else {
        language_.DidOpen(path, SharedTextOf(buf));
    }
    if (created) {
        language_.FileCreated(path);
    }
}

void App::refreshMarks() {
    // A document is refreshed only when the diagnostics revision or its own key has changed since
    // its marks were last set.
    uint64_t revision = language_.DiagnosticsRevision();
    // Unnamed documents use this empty key, which clears their marks and asks the server for
    // nothing.
    static const std::string noKey;
    for (ui::Window* w : desktop_.Windows()) {
        Document* d = documentOf(w);
        if (!d) {
            continue;
        }
        const std::string& key = d->buf->Path().empty() ? noKey : fileKey(*d);
        if (d->marksRevision == revision && d->marksKey == key) {
            continue;
        }
        d->marksRevision = revision;
        d->marksKey = key;
        std::vector<lsp::Diagnostic> list;
        if (!key.empty()) {
            list = language_.DiagnosticsAt(key);
        }
        d->view->SetMarks(list.empty() ? editor::Marks{} : marksFor(list));
    }
}

// --- problems ---

std::string App::noProblemsMessage() const {
    // Before the server is ready, the empty list says why through the service status instead of
    // "No problems reported".
    return language_.Ready() ? "No problems reported" : language_.Status();
}

void App::ShowProblems() {
    std::vector<FileDiagnostic> problems = language_.AllDiagnostics();
    if (problems.empty()) {
        Message(noProblemsMessage());
        return;
    }
    std::vector<std::string> labels;
    for (const FileDiagnostic& p : problems) {
        labels.push_back(problemLabel(p));
    }
    ChoiceDialog cd = NewChoiceDialog(fmt::format("Problems ({})", problems.size()),
                                      std::move(labels), 0, screenRect());
    ui::ListBox* list = cd.list;
    // The problems are copied into the close action. The jump goes to the start of the chosen
    // diagnostic's range.
    pushModal(std::move(cd.dialog), [this, list, problems](ui::Result r) {
        int i = list->Selected();
        if (r == ui::ResultOK && i >= 0 && i < static_cast<int>(problems.size())) {
            const FileDiagnostic& p = problems[static_cast<size_t>(i)];
            jumpTo(lsp::Location{lsp::PathToURI(p.Path), p.Diagnostic.Range});
        }
    });
}

// --- the language-server report ---

void App::ShowLanguageStatus() {
    std::vector<std::string> lines = languageReport();
    ShowMessage("Language server", fmt::format("{}", fmt::join(lines, "\n")));
}

std::vector<std::string> App::languageReport() {
    // Starts with the status, then the server path and root when known. A ready server adds the
    // current file's report; otherwise the three explanatory lines are added.
    app::Report r = language_.Report();
    std::vector<std::string> lines{r.Status};
    if (!r.ServerPath.empty()) {
        lines.push_back("Server: " + r.ServerPath);
    }
    if (!r.Root.empty()) {
        lines.push_back("Root:   " + r.Root);
    }
    if (r.Ready) {
        for (std::string& l : currentFileReport()) {
            lines.push_back(std::move(l));
        }
    } else {
        lines.insert(lines.end(), {"", "Editing and colouring work without it;",
                                   "only completion needs a language server."});
    }
    return lines;
}

std::vector<std::string> App::currentFileReport() {
    Document* d = activeDocument();
    if (!d) {
        return {};
    }
    const std::string& path = d->buf->Path();
    // An unnamed window, a file the server has not been told about, and a file with a first error
    // each end the report differently.
    if (path.empty()) {
        return {"", "This window has no file yet, so the server",
                "has nothing to answer about. Save it first."};
    }
    std::vector<std::string> lines{"File:   " + BaseName(path)};
    if (!language_.Knows(path)) {
        lines.insert(lines.end(), {"", "The server has not been told about it."});
        return lines;
    }
    if (auto err = language_.FirstError(path)) {
        lines.insert(lines.end(), {"Problem: " + err->Message, "",
                                   "Completion needs the file's package to compile."});
    }
    return lines;
}

// --- completion ---

void App::RequestCompletion() {
    editor::View* v = activeView();
    if (!v) {
        return;
    }
    // Unlike the location queries, completion checks readiness first and shows the status without
    // asking.
    if (!language_.Ready()) {
        Message(language_.Status());
        return;
    }
    sendChanges(true);
    buffer::Buffer& b = v->Buffer();
    buffer::Position cur = b.Cursor();
    auto items = language_.Complete(Context(), b.Path(), cur.Line, cur.Col, b.Line(cur.Line));
    if (!items) {
        Message("Completion: " + items.error().text);
        return;
    }
    if (items->empty()) {
        // An empty answer is explained, by the file's first compile error when there is one.
        Message(noCompletionsReason(b.Path()));
        return;
    }
    editor::ScreenCell at = v->CursorScreenPosition();
    // The popup opens at the cursor's screen cell, filtered by the word already typed before the
    // cursor.
    completion_.Show(std::move(*items), v->WordBeforeCursor(), at.X, at.Y, screenRect());
}

std::string App::noCompletionsReason(const std::string& path) const {
    if (auto err = language_.FirstError(path)) {
        return "No completions — this file does not compile: " + err->Message;
    }
    return "No completions here";
}

// Keeps a visible popup's filter in step with the word before the cursor as it changes.
void App::refreshCompletionPrefix() {
    if (!completion_.Visible()) {
        return;
    }
    if (editor::View* v = activeView()) {
        completion_.SetPrefix(v->WordBeforeCursor());
    }
}

void App::acceptCompletion(const lsp::CompletionItem& item) {
    if (editor::View* v = activeView()) {
        // The accepted item's insertion text replaces the word before the cursor.
        v->ReplaceWordBeforeCursor(item.Insertion());
    }
}

}  // namespace tavrin::app
