#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "base/context.hpp"
#include "buffer/buffer.hpp"
#include "lsp/server.hpp"
#include "profile/profile.hpp"

namespace tavrin::app {

// One diagnostic with the canonical path of its file, for the problems list.
struct FileDiagnostic {
    std::string Path;
    lsp::Diagnostic Diagnostic;
    bool operator==(const FileDiagnostic&) const = default;
};

// The text of `b` for the language server: what is still as the file was read is shared, only
// the rest is copied, so handing a large file over costs little more than its edited lines.
lsp::SharedText SharedTextOf(const buffer::Buffer& b);

// What the language-server status box shows.
struct Report {
    std::string Status;
    std::string ServerPath;
    std::string Root;
    bool Ready = false;
    bool operator==(const Report&) const = default;
};

// The application's single point of contact with the language server: it starts the server in
// the background and stops it at exit, keeps a status text for the status line, remembers which
// documents the server was told about, stores the diagnostics the server publishes, and passes
// document events and queries on once the server is ready. Until then every operation is
// harmless: events are dropped and queries fail with lsp::ErrNotReady.
//
// Threads: the start thread (owned here), the connection's reader thread (diagnostics) and the
// UI thread (everything else). `onUpdate` runs after every status change and every diagnostics
// update, on whichever of these made it, and must be safe from any thread (the application's
// wake). Queries block their caller for at most lsp::RequestTimeout.
class Language {
public:
    Language(profile::Server server, std::string clientName, std::function<void()> onUpdate);
    // Stops the server if it still runs.
    ~Language();
    Language(const Language&) = delete;
    Language& operator=(const Language&) = delete;

    // Runs Start(root) on a thread of its own and returns at once; Stop cancels a start that is
    // still going. Called at most once.
    void StartInBackground(std::string root);
    // Finds, starts and initialises the server, reporting progress and failure only through
    // the status text.
    void Start(const Context& ctx, const std::string& root);
    // Cancels a start in progress and shuts the server down (bounded by the server's shutdown
    // deadline); the service then has no client, and its status text is left as it was.
    void Stop();

    std::string Status() const;
    // Stays true after the server died: queries then fail with the closed connection's error,
    // and the status text says what happened.
    bool Ready() const;
    // The running server's process id; 0 when there is none.
    pid_t ServerPid() const;
    app::Report Report() const;

    // True exactly once per run: the first time it is asked while the server is ready. The
    // application then announces every open document with DidOpen, since those opened before
    // the server was ready were dropped.
    bool TakeAnnouncement();

    // Document events, from the UI thread. Each sends nothing without a client or a path; send
    // errors are dropped (the next full text carries everything again).
    // The texts go to the client's writer thread (see SharedTextOf).
    void DidOpen(const std::string& path, lsp::SharedText text);
    bool Knows(const std::string& path) const;
    void DidChange(const std::string& path, lsp::SharedText text);
    void DidSave(const std::string& path, lsp::SharedText text);
    void FileCreated(const std::string& path);
    // Also forgets the document and drops its diagnostics, with or without a client.
    void DidClose(const std::string& path);

    // Queries; `line` is zero-based, `column` counts runes in `lineText`, that line's text.
    // They fail with lsp::ErrNotReady without a client, else as the client's requests do.
    using LocationQuery = Expected<std::vector<lsp::Location>> (Language::*)(const Context&,
                                                                             const std::string&,
                                                                             int, int,
                                                                             std::string_view);
    [[nodiscard]] Expected<std::vector<lsp::CompletionItem>> Complete(const Context& ctx,
                                                                      const std::string& path,
                                                                      int line, int column,
                                                                      std::string_view lineText);
    [[nodiscard]] Expected<std::string> Hover(const Context& ctx, const std::string& path, int line,
                                              int column, std::string_view lineText);
    [[nodiscard]] Expected<std::vector<lsp::Location>> Definition(const Context& ctx,
                                                                  const std::string& path, int line,
                                                                  int column,
                                                                  std::string_view lineText);
    [[nodiscard]] Expected<std::vector<lsp::Location>> TypeDefinition(const Context& ctx,
                                                                      const std::string& path,
                                                                      int line, int column,
                                                                      std::string_view lineText);
    [[nodiscard]] Expected<std::vector<lsp::Location>> Implementation(const Context& ctx,
                                                                      const std::string& path,
                                                                      int line, int column,
                                                                      std::string_view lineText);
    // Always asks for the declaration too.
    [[nodiscard]] Expected<std::vector<lsp::Location>> References(const Context& ctx,
                                                                  const std::string& path, int line,
                                                                  int column,
                                                                  std::string_view lineText);
    [[nodiscard]] Expected<std::vector<lsp::Symbol>> DocumentSymbols(const Context& ctx,
                                                                     const std::string& path);
    [[nodiscard]] Expected<std::vector<lsp::Symbol>> WorkspaceSymbols(const Context& ctx,
                                                                      const std::string& query);

    // The diagnostics last published for `path`, in the server's order; empty when none.
    std::vector<lsp::Diagnostic> Diagnostics(const std::string& path) const;
    // The first error among them, if any.
    std::optional<lsp::Diagnostic> FirstError(const std::string& path) const;
    // As the two above for a key that already is the canonical path: a caller that keeps its
    // files' keys asks every turn without resolving the path anew, a system call per directory.
    std::vector<lsp::Diagnostic> DiagnosticsAt(const std::string& key) const;
    std::optional<lsp::Diagnostic> FirstErrorAt(const std::string& key) const;
    // Grows whenever the stored diagnostics change, never shrinks: what was drawn from them at
    // one revision still holds while it stays the same. Starts at 1.
    uint64_t DiagnosticsRevision() const { return diagnosticsRevision_.load(); }
    // Every stored diagnostic, by path (byte-wise) and then start line.
    std::vector<FileDiagnostic> AllDiagnostics() const;

    // The client's OnDiagnostics, run on the connection's reader thread: replaces the file's
    // list (an empty one too) and calls onUpdate, unless the list is the one already stored.
    void receiveDiagnostics(const std::string& path, std::vector<lsp::Diagnostic> diagnostics);

private:
    void setStatus(std::string text);
    // The client's OnClosed, on the reader thread: the server died or broke the protocol.
    void serverLost(const Error& why);
    // The connected client, shared so that a query in flight keeps it alive; null when none.
    std::shared_ptr<lsp::Client> client() const;

    const profile::Server wanted_;
    const std::string clientName_;
    const std::function<void()> onUpdate_;

    mutable std::mutex mu_;  // guards everything below
    std::shared_ptr<lsp::Server> server_;
    std::shared_ptr<lsp::Client> client_;  // set only once initialised: connected means ready
    std::string serverPath_;
    std::string root_;
    std::string status_ = "LSP: off";
    std::string lost_;  // the status a lost server left, even before its client was stored
    std::map<std::string, std::vector<lsp::Diagnostic>> diagnostics_;
    std::atomic<uint64_t> diagnosticsRevision_ = 1;  // raised under mu_ with each change above
    std::set<std::string> documents_;
    bool announced_ = false;

    std::jthread starter_;  // runs Start for StartInBackground; stopped and joined by Stop
};

}  // namespace tavrin::app
