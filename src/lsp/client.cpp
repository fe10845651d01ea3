/*
 * Speaks the Language Server Protocol to one server over a JSON-RPC connection. Document
 * notifications are queued by enqueue and written in order by a single writer thread, and
 * full-text changes to the same file are merged while they wait. Requests first wait for that
 * queue to drain, so the server answers against the text it was last sent. Server notifications
 * and requests arrive on the connection's reader thread and go to the handlers given to
 * SetHandlers. Start comes before any write, Initialize before any request, and Close ends both
 * the queue and the connection.
 */
#include "lsp/client.hpp"

#include <cassert>

#include <fmt/format.h>

#include "lsp/decode.hpp"
#include "lsp/framing.hpp"

namespace tavrin::lsp {

namespace {

json::Value documentId(const std::string& path) {
    json::Value id = json::Value::object();
    id["uri"] = PathToURI(path);
    return id;
}

// The position's character comes from RuneToUTF16 applied to lineText and the rune column, so
// callers must pass the text of that same line.
json::Value positionParams(const std::string& path, int line, int runeColumn,
                           std::string_view lineText) {
    json::Value params = json::Value::object();
    params["textDocument"] = documentId(path);
    json::Value pos = json::Value::object();
    pos["line"] = line;
    pos["character"] = RuneToUTF16(lineText, runeColumn);
    params["position"] = std::move(pos);
    return params;
}

// The initialize parameters, members in sorted order at every level.
json::Value initializeParams(const std::string& root, const std::string& name) {
    // Built as text and then parsed, with the name and root URI escaped by EncodeString. The
    // assert catches a template that no longer parses; a release build then sends a
    // default-constructed value.
    std::string text = fmt::format(
        R"({{"capabilities":{{"textDocument":{{)"
        R"("completion":{{"completionItem":{{"documentationFormat":["plaintext"],"snippetSupport":false}}}},)"
        R"("hover":{{"contentFormat":["plaintext","markdown"]}},)"
        R"("implementation":{{}},"publishDiagnostics":{{}},"references":{{}},)"
        R"("synchronization":{{"didSave":true}},"typeDefinition":{{}}}},)"
        R"("workspace":{{"configuration":true}}}},)"
        R"("clientInfo":{{"name":{}}},"processId":null,"rootUri":{}}})",
        json::EncodeString(name), json::EncodeString(PathToURI(root)));
    auto v = json::Parse(text);
    assert(v.has_value());
    return v ? *v : json::Value();
}

}  // namespace

// An empty name falls back to a fixed default. The three callbacks capture this, and the
// destructor closes the connection through Close.
Client::Client(std::unique_ptr<jsonrpc::Stream> stream, std::string root, std::string name)
    : root_(std::move(root)), name_(name.empty() ? "tavrin-editors" : std::move(name)) {
    conn_ = std::make_unique<jsonrpc::Conn>(
        std::move(stream), std::make_unique<Framing>(),
        [this](const std::string& method, const json::Raw& params) { onNotify(method, params); },
        [this](const jsonrpc::Request& req) { onRequest(req); },
        [this](const Error& why) { onClosed(why); });
}

Client::~Client() { (void)Close(); }

void Client::SetHandlers(ClientHandlers handlers) {
    std::lock_guard lock(handlersMu_);
    handlers_ = std::move(handlers);
}

// The connection is started before the writer thread that writes to it.
void Client::Start() {
    conn_->Start();
    // The writer thread reads the queue of notifications, writes them to the connection and
    // wakes callers waiting for the queue to drain.
    writer_ = std::jthread([this](std::stop_token stop) { writeLoop(stop); });
}

// Setting closed_ and clearing the queue under the lock makes every later enqueue fail with
// ErrClosed and drops unwritten notifications. The notify wakes flush callers, whose predicate now
// holds, and the writer.
Status Client::Close() {
    {
        std::lock_guard lock(queueMu_);
        closed_ = true;
        queue_.clear();
    }
    queueCv_.notify_all();
    // The connection first: a write blocked on a server that stopped reading then returns.
    Status st = conn_->Close();
    // The writer may be blocked inside a write; conn_->Close above makes that write return, so
    // this join does not wait on it. Requesting stop ends the writer's wait on the queue.
    if (writer_.joinable()) {
        writer_.request_stop();
        writer_.join();
    }
    return st;
}

bool Client::Ready() const {
    std::lock_guard lock(mu_);
    return ready_;
}

size_t Client::NotificationsWritten() const {
    std::lock_guard lock(queueMu_);
    return written_;
}

// ready_ is set only after both the initialize call and the initialized notification succeed;
// until then requestRead refuses with ErrNotReady.
Status Client::Initialize(const Context& ctx) {
    auto got = conn_->CallRaw(ctx.WithTimeout(InitializeTimeout), "initialize",
                              initializeParams(root_, name_));
    if (!got) {
        return Fail(Wrap("lsp: initialize", got.error()));
    }
    if (Status s = conn_->Notify("initialized", json::Value::object()); !s) {
        return Fail(Wrap("lsp: initialized", s.error()));
    }
    std::lock_guard lock(mu_);
    ready_ = true;
    return {};
}

Status Client::Shutdown(const Context& ctx) {
    // Set before the call, so the end of the connection during shutdown and exit is not passed to
    // OnClosed.
    shuttingDown_ = true;
    Status result;
    auto got = conn_->CallRaw(ctx.WithTimeout(RequestTimeout), "shutdown");
    if (!got) {
        result = Fail(got.error());
    } else {
        (void)conn_->Notify("exit");
    }
    Status closed = Close();
    // The shutdown call's error wins; otherwise Close's result is returned. The exit notification
    // is sent only when shutdown was answered.
    return result ? closed : result;
}

// Runs on the connection's reader thread. Each handler is copied under handlersMu_ and called
// after the lock is released, so a handler may call SetHandlers without deadlocking. Unknown
// methods and malformed parameters are ignored.
void Client::onNotify(const std::string& method, const json::Raw& params) {
    if (method == "textDocument/publishDiagnostics") {
        std::function<void(const std::string&, std::vector<Diagnostic>)> handler;
        {
            std::lock_guard lock(handlersMu_);
            handler = handlers_.OnDiagnostics;
        }
        if (!handler) {
            return;
        }
        // Parsed only once a handler is set, so unwatched diagnostics cost no decoding.
        auto v = json::Parse(params.text);
        if (!v || !v->is_object()) {
            return;
        }
        std::string uri;
        std::vector<Diagnostic> list;
        if (!json::Field(*v, "uri", uri) || !json::Field(*v, "diagnostics", list)) {
            return;
        }
        handler(URIToPath(uri), std::move(list));
    } else if (method == "window/logMessage" || method == "window/showMessage") {
        std::function<void(const std::string&)> handler;
        {
            std::lock_guard lock(handlersMu_);
            handler = handlers_.OnLog;
        }
        if (!handler) {
            return;
        }
        auto v = json::Parse(params.text);
        std::string message;
        // Both logged and shown messages go to OnLog; an empty message is dropped.
        if (!v || !v->is_object() || !json::Field(*v, "message", message) || message.empty()) {
            return;
        }
        handler(message);
    }
}

void Client::onClosed(const Error& why) {
    std::function<void(const Error&)> handler;
    {
        std::lock_guard lock(handlersMu_);
        handler = handlers_.OnClosed;
    }
    // The end of the connection is not reported once Shutdown has begun.
    if (handler && !shuttingDown_) {
        handler(why);
    }
}

void Client::onRequest(const jsonrpc::Request& req) {
    // This server holds back every later answer while one of its own requests is unanswered,
    // so each is answered at once, here on the reader thread.
    if (req.Method == "workspace/configuration") {
        // Replies with one empty object per requested item, never fewer than one: three items give
        // [{},{},{}], and a missing or malformed items field gives [{}].
        size_t n = 0;
        auto v = json::Parse(req.Params.text);
        if (v && v->is_object()) {
            auto it = v->find("items");
            if (it != v->end() && it->is_array()) {
                n = it->size();
            }
        }
        json::Value reply = json::Value::array();
        for (size_t i = 0; i < std::max<size_t>(n, 1); ++i) {
            reply.push_back(json::Value::object());
        }
        (void)req.Reply(reply);
    } else if (req.Method == "client/registerCapability" ||
               req.Method == "client/unregisterCapability" ||
               req.Method == "window/workDoneProgress/create") {
        (void)req.Reply({});
    } else {
        (void)req.Reply(
            {}, jsonrpc::ToError(jsonrpc::ResponseError{CodeMethodNotFound, req.Method, {}}));
    }
}

// Fails with ErrClosed after Close. When the newest queued message for this path is also an
// unwritten Change, that message takes on the new version and text and keeps its place. Example:
// queue [Open a v1, Change a v2] plus Change a v3 stays two long, the second entry now v3. Queue
// [Change a v2, Save a] plus Change a v3 grows to three, so the change stays after the save.
Status Client::enqueue(Outgoing out) {
    {
        std::lock_guard lock(queueMu_);
        if (closed_) {
            return Fail(MakeError(ErrClosed));
        }
        if (out.carries == Carries::Change) {
            // The newest queued message about this document: if it is a change nobody has
            // written yet, the new full text simply takes its place.
            for (auto it = queue_.rbegin(); it != queue_.rend(); ++it) {
                if (it->path != out.path) {
                    continue;
                }
                if (it->carries == Carries::Change) {
                    it->version = out.version;
                    // Swapped, so that the old megabyte is freed after the lock is let go.
                    std::swap(it->text, out.text);
                    return {};
                }
                // A newer Open, Save or Params message for this path stops the search, so the
                // change is appended after it.
                break;
            }
        }
        queue_.push_back(std::move(out));
    }
    queueCv_.notify_all();
    return {};
}

// Params messages go through the generic encoder. The others are built by hand in scratch, so a
// possibly large text is escaped once, straight into the buffer. Errors from both notify calls are
// ignored.
void Client::write(Outgoing& out, std::string& scratch) {
    if (out.carries == Carries::Params) {
        (void)conn_->Notify(out.method, out.params);
        return;
    }
    // Member for member what encoding the records would give, the text escaped only once.
    scratch.clear();
    switch (out.carries) {
        case Carries::Open:
            scratch += R"({"textDocument":{"uri":)";
            AppendJSONString(scratch, out.uri);
            scratch += R"(,"languageId":"go","version":)";
            scratch += std::to_string(out.version);
            scratch += R"(,"text":)";
            AppendJSONString(scratch, out.text);
            scratch += "}}";
            break;
        case Carries::Change:
            scratch += R"({"textDocument":{"uri":)";
            AppendJSONString(scratch, PathToURI(out.path));
            scratch += R"(,"version":)";
            scratch += std::to_string(out.version);
            scratch += R"(},"contentChanges":[{"text":)";
            AppendJSONString(scratch, out.text);
            scratch += "}]}";
            break;
        case Carries::Save:
            scratch += R"({"textDocument":{"uri":)";
            AppendJSONString(scratch, out.uri);
            // Closes textDocument. The text, when not empty, then sits beside it, and the last
            // brace closes the params object.
            scratch += '}';
            if (!out.text.Empty()) {
                scratch += R"(,"text":)";
                AppendJSONString(scratch, out.text);
            }
            scratch += '}';
            break;
        case Carries::Params: break;
    }
    (void)conn_->NotifyRaw(out.method, scratch);
}

// Runs until stop is requested. A stop returns even with messages still queued; Close clears the
// queue before requesting it.
void Client::writeLoop(std::stop_token stop) {
    // Kept between messages: a large file's changes then reuse one allocation.
    std::string scratch;
    while (true) {
        Outgoing next;
        {
            std::unique_lock lock(queueMu_);
            // Wakes when the queue has a message or stop is requested.
            queueCv_.wait(lock, stop, [&] { return !queue_.empty(); });
            if (stop.stop_requested() || queue_.empty()) {
                return;
            }
            next = std::move(queue_.front());
            queue_.pop_front();
            // writing_ covers a message taken off the queue but not yet written, so flush does not
            // see an empty queue and return while that message is still in flight.
            writing_ = true;
        }
        // A failed write is dropped: the next full text carries everything again.
        write(next, scratch);
        {
            std::lock_guard lock(queueMu_);
            writing_ = false;
            ++written_;
        }
        queueCv_.notify_all();
    }
}

// Waits until the queue is empty and nothing is being written, or until Close has run. When the
// wait gives up, ctx's error is returned, or ErrCanceled if ctx reports none.
Status Client::flush(const Context& ctx) {
    std::unique_lock lock(queueMu_);
    if (!ctx.Wait(queueCv_, lock, [&] { return closed_ || (queue_.empty() && !writing_); })) {
        Status why = ctx.Err();
        return Fail(why ? MakeError(ErrCanceled) : why.error());
    }
    return {};
}

// Opening resets the document's version to 1, so the first DidChange after it sends version 2.
Status Client::DidOpen(const std::string& path, SharedText text) {
    {
        std::lock_guard lock(mu_);
        versions_[path] = 1;
    }
    return enqueue(Outgoing{
        "textDocument/didOpen", path, Carries::Open, 1, PathToURI(path), std::move(text), {}});
}

Status Client::DidChange(const std::string& path, SharedText text) {
    int version = 0;
    {
        std::lock_guard lock(mu_);
        // A path never opened starts from 0, so its first change is version 1. The count rises
        // even when enqueue then fails.
        version = ++versions_[path];
    }
    return enqueue(Outgoing{
        "textDocument/didChange", path, Carries::Change, version, {}, std::move(text), {}});
}

// The Save encoding does not write the version; the text is included only when it is not empty.
Status Client::DidSave(const std::string& path, SharedText text) {
    return enqueue(Outgoing{
        "textDocument/didSave", path, Carries::Save, 0, PathToURI(path), std::move(text), {}});
}

Status Client::DidClose(const std::string& path) {
    {
        std::lock_guard lock(mu_);
        // Once the version is forgotten, a later DidOpen and DidChange count again from 1.
        versions_.erase(path);
    }
    json::Value params = json::Value::object();
    params["textDocument"] = documentId(path);
    return enqueue(
        Outgoing{"textDocument/didClose", path, Carries::Params, 0, {}, {}, std::move(params)});
}

// Reported as a single created-file event for the path.
Status Client::FileCreated(const std::string& path) {
    json::Value event = json::Value::object();
    event["uri"] = PathToURI(path);
    event["type"] = lsp::FileCreated;
    json::Value params = json::Value::object();
    params["changes"] = json::Value::array({std::move(event)});
    return enqueue(Outgoing{
        "workspace/didChangeWatchedFiles", path, Carries::Params, 0, {}, {}, std::move(params)});
}

Expected<json::Raw> Client::request(const Context& ctx, std::string_view method,
                                    const json::Value& params) {
    auto got = requestRead(ctx, method, params, nullptr);
    if (!got) {
        return Fail(got.error());
    }
    return std::move(got->Raw);
}

// One timeout bounds both the wait for queued notifications and the call itself. Flushing first
// means the server has been sent every text queued before this request.
Expected<jsonrpc::ReadResult> Client::requestRead(const Context& ctx, std::string_view method,
                                                  const json::Value& params,
                                                  jsonrpc::ResultReader reader) {
    if (!Ready()) {
        return Fail(MakeError(ErrNotReady));
    }
    Context bounded = ctx.WithTimeout(RequestTimeout);
    if (Status s = flush(bounded); !s) {
        return Fail(s.error());
    }
    return conn_->CallRead(bounded, method, params, reader);
}

Expected<std::vector<CompletionItem>> Client::Complete(const Context& ctx, const std::string& path,
                                                       int line, int runeColumn,
                                                       std::string_view lineText) {
    // A completion list can run to megabytes: it is read as the reply is checked, in one pass.
    auto got = requestRead(ctx, "textDocument/completion",
                           positionParams(path, line, runeColumn, lineText), readCompletion);
    if (!got) {
        return Fail(got.error());
    }
    // The reader may decode the reply while it is read. If that left no item list, the raw text is
    // decoded here instead.
    if (auto* items = std::any_cast<std::vector<CompletionItem>>(&got->Read)) {
        return std::move(*items);
    }
    return decodeCompletion(got->Raw.text);
}

Expected<std::string> Client::Hover(const Context& ctx, const std::string& path, int line,
                                    int runeColumn, std::string_view lineText) {
    auto raw = request(ctx, "textDocument/hover", positionParams(path, line, runeColumn, lineText));
    if (!raw) {
        return Fail(raw.error());
    }
    return decodeHover(raw->text);
}

Expected<std::vector<Location>> Client::locations(const Context& ctx, std::string_view method,
                                                  const std::string& path, int line, int runeColumn,
                                                  std::string_view lineText) {
    auto raw = request(ctx, method, positionParams(path, line, runeColumn, lineText));
    if (!raw) {
        return Fail(raw.error());
    }
    return decodeLocations(raw->text);
}

Expected<std::vector<Location>> Client::Definition(const Context& ctx, const std::string& path,
                                                   int line, int runeColumn,
                                                   std::string_view lineText) {
    return locations(ctx, "textDocument/definition", path, line, runeColumn, lineText);
}

Expected<std::vector<Location>> Client::TypeDefinition(const Context& ctx, const std::string& path,
                                                       int line, int runeColumn,
                                                       std::string_view lineText) {
    return locations(ctx, "textDocument/typeDefinition", path, line, runeColumn, lineText);
}

Expected<std::vector<Location>> Client::Implementation(const Context& ctx, const std::string& path,
                                                       int line, int runeColumn,
                                                       std::string_view lineText) {
    return locations(ctx, "textDocument/implementation", path, line, runeColumn, lineText);
}

Expected<std::vector<Location>> Client::References(const Context& ctx, const std::string& path,
                                                   int line, int runeColumn,
                                                   std::string_view lineText,
                                                   bool includeDeclaration) {
    json::Value params = positionParams(path, line, runeColumn, lineText);
    params["context"] = json::Value{{"includeDeclaration", includeDeclaration}};
    auto raw = request(ctx, "textDocument/references", params);
    if (!raw) {
        return Fail(raw.error());
    }
    return decodeLocations(raw->text);
}

Expected<std::vector<Symbol>> Client::DocumentSymbols(const Context& ctx, const std::string& path) {
    json::Value params = json::Value::object();
    params["textDocument"] = documentId(path);
    auto raw = request(ctx, "textDocument/documentSymbol", params);
    if (!raw) {
        return Fail(raw.error());
    }
    return decodeDocumentSymbols(raw->text, PathToURI(path));
}

Expected<std::vector<Symbol>> Client::WorkspaceSymbols(const Context& ctx,
                                                       const std::string& query) {
    json::Value params = json::Value::object();
    params["query"] = query;
    auto raw = request(ctx, "workspace/symbol", params);
    if (!raw) {
        return Fail(raw.error());
    }
    return decodeWorkspaceSymbols(raw->text);
}

}  // namespace tavrin::lsp
