/*
 * Connects the editor to a language server: a background thread finds, starts and initialises the
 * server, while the UI thread sends document events and asks questions through whatever client is
 * current. Status, server, client, root, server path, the keys of documents the server was told
 * about, and diagnostics all sit behind mu_. Callers copy the client pointer out under the lock
 * and talk to it after letting go. Every change worth redrawing reaches the UI only through
 * onUpdate_, called on whichever thread made it. Stop, also run by the destructor, cancels and
 * joins the start thread before stopping the server.
 */
#include "app/language.hpp"

#include <algorithm>

namespace tavrin::app {

// Starts from ReadText's bytes when it gives a file and from empty text otherwise, then appends
// every piece JoinText hands over; openBuffer sends the result to the server with DidOpen.
lsp::SharedText SharedTextOf(const buffer::Buffer& b) {
    auto file = b.ReadText();
    lsp::SharedText text = file ? lsp::SharedText(file->Bytes, file->Size) : lsp::SharedText();
    b.JoinText([&](std::string_view piece) { text.Append(piece); });
    return text;
}

Language::Language(profile::Server server, std::string clientName, std::function<void()> onUpdate)
    : wanted_(std::move(server)),
      clientName_(std::move(clientName)),
      onUpdate_(std::move(onUpdate)) {}

Language::~Language() { Stop(); }

// Assigning a new jthread to starter_ asks any earlier start thread to stop and joins it first, so
// a second call waits for the first to finish.
void Language::StartInBackground(std::string root) {
    // The start thread finds and starts the server and waits for its initialisation (up to
    // lsp::InitializeTimeout); it writes the status and the server under mu_ and wakes the UI
    // through onUpdate. Stop cancels it through its stop token.
    starter_ = std::jthread(
        [this, root = std::move(root)](std::stop_token stop) { Start(Context(stop), root); });
}

// Runs on the start thread. The root is recorded first so Report shows it while the server is
// still being looked for.
void Language::Start(const Context& ctx, const std::string& root) {
    {
        std::lock_guard lock(mu_);
        root_ = root;
    }
    setStatus("LSP: starting…");
    // Turns a failure into the status line. No server or client is set on this path, so Ready
    // stays false and queries answer ErrNotReady.
    auto failed = [&](const Error& err) {
        if (ctx.Token().stop_requested()) {
            return;  // abandoned at quit: the status stays as it was
        }
        if (Is(err, lsp::ErrServerNotFound)) {
            setStatus("LSP: no " + wanted_.Command + " — " + wanted_.InstallHint);
        } else {
            setStatus("LSP: " + err.text);
        }
    };
    auto path = lsp::FindServer(wanted_);
    if (!path) {
        failed(path.error());
        return;
    }
    {
        // Recorded only once the server is found, so Report shows an empty path when no server was
        // found.
        std::lock_guard lock(mu_);
        serverPath_ = *path;
    }
    lsp::ClientHandlers handlers;
    // These handlers lock mu_ themselves, so it does not matter which thread the client calls them
    // on.
    handlers.OnDiagnostics = [this](const std::string& file, std::vector<lsp::Diagnostic> list) {
        receiveDiagnostics(file, std::move(list));
    };
    handlers.OnClosed = [this](const Error& why) { serverLost(why); };
    auto started =
        lsp::StartServerCommand(ctx, *path, wanted_.Args, root, clientName_, std::move(handlers));
    if (!started) {
        failed(started.error());
        return;
    }
    std::shared_ptr<lsp::Server> server(std::move(*started));
    {
        // One step with the status, so that a server lost just now is not reported ready.
        std::lock_guard lock(mu_);
        server_ = server;
        // The aliasing constructor makes client_ share ownership of the whole server. A query
        // still holding a client copy keeps the server alive after Stop has dropped server_.
        client_ = std::shared_ptr<lsp::Client>(server, &server->Client());
        // A non-empty lost_ here means serverLost ran while client_ was still null and returned
        // early; its message is shown now instead of ready.
        status_ = lost_.empty() ? "LSP: ready" : lost_;
    }
    if (onUpdate_) {
        onUpdate_();
    }
}

// lost_ is always recorded, but client_ is not cleared, so Ready afterwards depends on the
// client's own Ready.
void Language::serverLost(const Error& why) {
    {
        std::lock_guard lock(mu_);
        lost_ = "LSP: " + why.text;
        if (!client_) {
            return;  // still starting (its own failure is reported) or already stopped
        }
        status_ = lost_;
    }
    if (onUpdate_) {
        onUpdate_();
    }
}

pid_t Language::ServerPid() const {
    std::lock_guard lock(mu_);
    // Zero when no server has started or after Stop.
    return server_ ? server_->Pid() : 0;
}

void Language::Stop() {
    // The join must come before server_ is taken. Otherwise the start thread could still store a
    // server after it was cleared, and that server would outlive Stop. A second call finds nothing
    // to join and no server, and does nothing.
    if (starter_.joinable()) {
        starter_.request_stop();
        starter_.join();
    }
    std::shared_ptr<lsp::Server> server;
    {
        std::lock_guard lock(mu_);
        server = std::move(server_);
        server_.reset();
        client_.reset();
    }
    // The shutdown runs outside the lock, so nothing waiting on mu_ is held up by it.
    if (server) {
        (void)server->Stop(Context());
    }
}

std::string Language::Status() const {
    std::lock_guard lock(mu_);
    return status_;
}

bool Language::Ready() const {
    auto c = client();
    return c && c->Ready();
}

// Ready is read after the block because it takes mu_ again through client().
app::Report Language::Report() const {
    app::Report r;
    {
        std::lock_guard lock(mu_);
        r.Status = status_;
        r.ServerPath = serverPath_;
        r.Root = root_;
    }
    r.Ready = Ready();
    return r;
}

// True exactly once: on the first call after the client is ready. Calls made before that return
// false without using up the announcement. The caller then tells the server of the documents
// opened while it was starting.
bool Language::TakeAnnouncement() {
    auto c = client();
    if (!c || !c->Ready()) {
        return false;
    }
    std::lock_guard lock(mu_);
    return !std::exchange(announced_, true);
}

namespace {

// A query of the client once there is one; before that, "not ready".
template <class F>
auto ask(const std::shared_ptr<lsp::Client>& client, F&& query) -> decltype(query(*client)) {
    // The return type follows the query's, so each public query gets a failed Expected of its own
    // type when there is no client yet.
    if (!client) {
        return Fail(MakeError(lsp::ErrNotReady));
    }
    return query(*client);
}

}  // namespace

std::shared_ptr<lsp::Client> Language::client() const {
    std::lock_guard lock(mu_);
    return client_;
}

void Language::setStatus(std::string text) {
    {
        std::lock_guard lock(mu_);
        status_ = std::move(text);
    }
    if (onUpdate_) {
        onUpdate_();
    }
}

void Language::DidOpen(const std::string& path, lsp::SharedText text) {
    auto c = client();
    if (!c || path.empty()) {
        return;
    }
    // The key is kept only when the client accepted the open, so Knows answers whether the server
    // was actually told of the file.
    if (c->DidOpen(path, std::move(text))) {
        std::string key = lsp::CanonicalPath(path);
        std::lock_guard lock(mu_);
        documents_.insert(std::move(key));
    }
}

bool Language::Knows(const std::string& path) const {
    std::string key = lsp::CanonicalPath(path);
    std::lock_guard lock(mu_);
    return documents_.contains(key);
}

void Language::DidChange(const std::string& path, lsp::SharedText text) {
    if (auto c = client(); c && !path.empty()) {
        (void)c->DidChange(path, std::move(text));
    }
}

void Language::DidSave(const std::string& path, lsp::SharedText text) {
    if (auto c = client(); c && !path.empty()) {
        (void)c->DidSave(path, std::move(text));
    }
}

void Language::FileCreated(const std::string& path) {
    if (auto c = client(); c && !path.empty()) {
        (void)c->FileCreated(path);
    }
}

void Language::DidClose(const std::string& path) {
    if (auto c = client(); c && !path.empty()) {
        (void)c->DidClose(path);
    }
    // The key and its diagnostics are forgotten even when there is no client. The revision moves
    // only if diagnostics were dropped, so the UI redraws only when something disappeared.
    std::string key = lsp::CanonicalPath(path);
    std::lock_guard lock(mu_);
    documents_.erase(key);
    if (diagnostics_.erase(key) > 0) {
        ++diagnosticsRevision_;
    }
}

Expected<std::vector<lsp::CompletionItem>> Language::Complete(const Context& ctx,
                                                              const std::string& path, int line,
                                                              int column,
                                                              std::string_view lineText) {
    return ask(client(),
               [&](lsp::Client& c) { return c.Complete(ctx, path, line, column, lineText); });
}

Expected<std::string> Language::Hover(const Context& ctx, const std::string& path, int line,
                                      int column, std::string_view lineText) {
    return ask(client(),
               [&](lsp::Client& c) { return c.Hover(ctx, path, line, column, lineText); });
}

Expected<std::vector<lsp::Location>> Language::Definition(const Context& ctx,
                                                          const std::string& path, int line,
                                                          int column, std::string_view lineText) {
    return ask(client(),
               [&](lsp::Client& c) { return c.Definition(ctx, path, line, column, lineText); });
}

Expected<std::vector<lsp::Location>> Language::TypeDefinition(const Context& ctx,
                                                              const std::string& path, int line,
                                                              int column,
                                                              std::string_view lineText) {
    return ask(client(),
               [&](lsp::Client& c) { return c.TypeDefinition(ctx, path, line, column, lineText); });
}

Expected<std::vector<lsp::Location>> Language::Implementation(const Context& ctx,
                                                              const std::string& path, int line,
                                                              int column,
                                                              std::string_view lineText) {
    return ask(client(),
               [&](lsp::Client& c) { return c.Implementation(ctx, path, line, column, lineText); });
}

Expected<std::vector<lsp::Location>> Language::References(const Context& ctx,
                                                          const std::string& path, int line,
                                                          int column, std::string_view lineText) {
    return ask(client(), [&](lsp::Client& c) {
        return c.References(ctx, path, line, column, lineText, true);
    });
}

Expected<std::vector<lsp::Symbol>> Language::DocumentSymbols(const Context& ctx,
                                                             const std::string& path) {
    return ask(client(), [&](lsp::Client& c) { return c.DocumentSymbols(ctx, path); });
}

Expected<std::vector<lsp::Symbol>> Language::WorkspaceSymbols(const Context& ctx,
                                                              const std::string& query) {
    return ask(client(), [&](lsp::Client& c) { return c.WorkspaceSymbols(ctx, query); });
}

void Language::receiveDiagnostics(const std::string& path,
                                  std::vector<lsp::Diagnostic> diagnostics) {
    std::string key = lsp::CanonicalPath(path);
    {
        std::lock_guard lock(mu_);
        // A file heard of for the first time is added with an empty list and always stored. Even
        // an empty list then bumps the revision, because added is true.
        auto [it, added] = diagnostics_.try_emplace(std::move(key));
        if (!added && it->second == diagnostics) {
            // The server says again what it said (it does after every change of a file that
            // compiles): nothing to redraw, so the UI is not woken for it.
            return;
        }
        it->second = std::move(diagnostics);
        ++diagnosticsRevision_;
    }
    if (onUpdate_) {
        onUpdate_();
    }
}

std::vector<lsp::Diagnostic> Language::Diagnostics(const std::string& path) const {
    return DiagnosticsAt(lsp::CanonicalPath(path));
}

std::optional<lsp::Diagnostic> Language::FirstError(const std::string& path) const {
    return FirstErrorAt(lsp::CanonicalPath(path));
}

std::vector<lsp::Diagnostic> Language::DiagnosticsAt(const std::string& key) const {
    std::lock_guard lock(mu_);
    auto it = diagnostics_.find(key);
    return it == diagnostics_.end() ? std::vector<lsp::Diagnostic>{} : it->second;
}

// This is the first error in the order the server sent, not necessarily the one nearest the top of
// the file.
std::optional<lsp::Diagnostic> Language::FirstErrorAt(const std::string& key) const {
    std::lock_guard lock(mu_);
    auto it = diagnostics_.find(key);
    if (it == diagnostics_.end()) {
        return std::nullopt;
    }
    for (const lsp::Diagnostic& d : it->second) {
        if (d.Severity == lsp::SeverityError) {
            return d;
        }
    }
    return std::nullopt;
}

// Entries are copied under the lock and sorted after releasing it. The sort is by canonical key,
// then start line. std::sort is not stable, so diagnostics starting on the same line may come out
// in any order.
std::vector<FileDiagnostic> Language::AllDiagnostics() const {
    std::vector<FileDiagnostic> all;
    {
        std::lock_guard lock(mu_);
        for (const auto& [path, list] : diagnostics_) {
            for (const lsp::Diagnostic& d : list) {
                all.push_back(FileDiagnostic{path, d});
            }
        }
    }
    std::sort(all.begin(), all.end(), [](const FileDiagnostic& a, const FileDiagnostic& b) {
        if (a.Path != b.Path) {
            return a.Path < b.Path;
        }
        return a.Diagnostic.Range.Start.Line < b.Diagnostic.Range.Start.Line;
    });
    return all;
}

}  // namespace tavrin::app
