#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/context.hpp"
#include "jsonrpc/conn.hpp"
#include "lsp/protocol.hpp"

namespace tavrin::lsp {

// Callbacks for what the server sends on its own. All run on the connection's reader thread
// and must only hand the data over.
struct ClientHandlers {
    std::function<void(const std::string& path, std::vector<Diagnostic> diagnostics)> OnDiagnostics;
    std::function<void(const std::string& message)> OnLog;
    // Once, when the connection ends other than by Close or Shutdown: the server closed it
    // (jsonrpc::ErrClosed; it died or quit) or sent what cannot be read (that error).
    std::function<void(const Error& why)> OnClosed;
};

// A typed client of one language server over any stream.
//
// Document notifications never block their caller: they are queued for a writer thread, and
// while a change of a document is still queued a newer full text replaces it (the server sees
// fewer messages, the same final text and rising versions). Requests first wait, within their
// time limit, until everything queued before them has been written, so they always see the
// text the editor has.
class Client {
public:
    // An empty `name` becomes "tavrin-editors".
    Client(std::unique_ptr<jsonrpc::Stream> stream, std::string root, std::string name);
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // Replaces the callbacks; safe at any time, from any thread.
    void SetHandlers(ClientHandlers handlers);

    // Starts the connection's reader thread and the writer thread.
    void Start();
    // `initialize` (within InitializeTimeout on top of ctx), then `initialized`.
    [[nodiscard]] Status Initialize(const Context& ctx);
    bool Ready() const;
    // `shutdown` within RequestTimeout; `exit` only if that succeeded; then Close.
    [[nodiscard]] Status Shutdown(const Context& ctx);
    // Closes the connection without a word to the server; stops both threads.
    Status Close();

    // Document synchronisation by full text. Each queues its message and fails only when the
    // client is closed. The writer encodes the texts: the caller's thread only hands them over.
    [[nodiscard]] Status DidOpen(const std::string& path, SharedText text);
    [[nodiscard]] Status DidChange(const std::string& path, SharedText text);
    [[nodiscard]] Status DidSave(const std::string& path, SharedText text);
    [[nodiscard]] Status DidClose(const std::string& path);
    [[nodiscard]] Status FileCreated(const std::string& path);

    // Requests, each within RequestTimeout on top of ctx, failing with ErrNotReady before
    // Initialize. `line` is zero-based; `runeColumn` counts runes in `lineText`, that line's
    // full text. Connection errors come back as they are (peer errors keep their code).
    [[nodiscard]] Expected<std::vector<CompletionItem>> Complete(const Context& ctx,
                                                                 const std::string& path, int line,
                                                                 int runeColumn,
                                                                 std::string_view lineText);
    [[nodiscard]] Expected<std::string> Hover(const Context& ctx, const std::string& path, int line,
                                              int runeColumn, std::string_view lineText);
    [[nodiscard]] Expected<std::vector<Location>> Definition(const Context& ctx,
                                                             const std::string& path, int line,
                                                             int runeColumn,
                                                             std::string_view lineText);
    [[nodiscard]] Expected<std::vector<Location>> TypeDefinition(const Context& ctx,
                                                                 const std::string& path, int line,
                                                                 int runeColumn,
                                                                 std::string_view lineText);
    [[nodiscard]] Expected<std::vector<Location>> Implementation(const Context& ctx,
                                                                 const std::string& path, int line,
                                                                 int runeColumn,
                                                                 std::string_view lineText);
    [[nodiscard]] Expected<std::vector<Location>> References(const Context& ctx,
                                                             const std::string& path, int line,
                                                             int runeColumn,
                                                             std::string_view lineText,
                                                             bool includeDeclaration);
    [[nodiscard]] Expected<std::vector<Symbol>> DocumentSymbols(const Context& ctx,
                                                                const std::string& path);
    [[nodiscard]] Expected<std::vector<Symbol>> WorkspaceSymbols(const Context& ctx,
                                                                 const std::string& query);

    // How many notifications the writer has put on the wire (for tests and benchmarks).
    size_t NotificationsWritten() const;

private:
    // What a queued notification carries: parameters built by the caller, or a document's full
    // text.
    enum class Carries { Params, Open, Change, Save };

    // A notification waiting for the writer. A document's text is kept apart from the rest, so
    // that a newer change can replace a queued one cheaply and the writer encodes the text
    // once, straight into the message, off the caller's thread.
    struct Outgoing {
        std::string method;
        std::string path;
        Carries carries = Carries::Params;
        int version = 0;
        std::string uri;  // Open and Save; a change finds its own when written
        SharedText text;
        jsonrpc::Params params;
    };

    void onNotify(const std::string& method, const json::Raw& params);
    void onRequest(const jsonrpc::Request& req);
    void onClosed(const Error& why);
    Status enqueue(Outgoing out);
    // The writer thread: takes queued notifications in order and writes them; wakes flushers.
    void writeLoop(std::stop_token stop);
    // Sends `out`, its parameters encoded into `scratch` when it carries a text.
    void write(Outgoing& out, std::string& scratch);
    // Waits until everything queued so far is written, or ctx ends.
    Status flush(const Context& ctx);
    Expected<json::Raw> request(const Context& ctx, std::string_view method,
                                const json::Value& params);
    // As request, with `reader` taking the result as the reply is checked.
    Expected<jsonrpc::ReadResult> requestRead(const Context& ctx, std::string_view method,
                                              const json::Value& params,
                                              jsonrpc::ResultReader reader);
    Expected<std::vector<Location>> locations(const Context& ctx, std::string_view method,
                                              const std::string& path, int line, int runeColumn,
                                              std::string_view lineText);

    std::string root_;
    std::string name_;

    mutable std::mutex handlersMu_;  // guards handlers_; never held while calling one
    ClientHandlers handlers_;

    mutable std::mutex mu_;  // guards ready_ and versions_
    bool ready_ = false;
    std::map<std::string, int> versions_;

    // Lock order: queueMu_ is never held while taking another lock or writing.
    mutable std::mutex queueMu_;
    std::condition_variable_any queueCv_;  // a message queued, written, or the writer stopping
    std::deque<Outgoing> queue_;
    bool writing_ = false;  // the writer holds a message taken off the queue
    bool closed_ = false;
    size_t written_ = 0;

    std::unique_ptr<jsonrpc::Conn> conn_;
    std::jthread writer_;
    // Set by Shutdown: the server then ends the connection as asked, which is no news.
    std::atomic<bool> shuttingDown_ = false;
};

}  // namespace tavrin::lsp
