/*
 * Launches a language server as a child process joined by two pipes, drives it through a JSON-RPC
 * client and shuts it down. StartServerCommand builds the pipes, child, stream and client in that
 * order, then initialises. Stop sends shutdown through the client, closes it, and waits for the
 * process, killing it if it outlives the deadline. FindServer looks for the executable on the
 * search path first, then in the profile's extra directories.
 */
#include "lsp/server.hpp"

#include <sys/stat.h>

#include <fmt/format.h>

#include "jsonrpc/stream.hpp"

namespace tavrin::lsp {

namespace {

// How long a server that was told to exit, or whose start was abandoned, gets to end by itself
// once the shutdown deadline has passed.
constexpr auto exitGrace = std::chrono::milliseconds(200);

// stat follows links, so a link to a regular file counts. A path that fails stat, or that is a
// directory, does not.
bool isFileNotDir(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

}  // namespace

// The destructor stops with a default Context and discards the status. After an explicit Stop,
// stopped_ makes this call a no-op.
Server::~Server() { (void)Stop(Context()); }

Status Server::Stop(const Context& ctx) {
    if (stopped_) {
        return {};
    }
    // The flag is set first, so a second call returns at once even if this one fails partway
    // through.
    stopped_ = true;
    auto deadline = Context::Clock::now() + RequestTimeout;
    Status result = client_->Shutdown(ctx.WithDeadline(deadline));
    (void)client_->Close();
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Context::Clock::now());
    // When ctx reports no error, the child gets exitGrace after shutdown. When ctx reports an
    // error, it gets whatever is left of the deadline, but never less than exitGrace.
    if (!ctx.Err() || left < exitGrace) {
        left = exitGrace;
    }
    if (!child_.WaitFor(left)) {
        // Wait after Kill reaps the killed child.
        child_.Kill();
        child_.Wait();
    }
    return result;
}

Expected<std::string> FindServer(const profile::Server& server) {
    if (auto found = platform::LookPath(server.Command)) {
        return *found;
    }
    std::string dirs;
    for (const std::string& dir : server.Dirs) {
        if (dir.empty()) {
            continue;
        }
        std::string candidate = profile::JoinPath(dir, server.Command);
        if (isFileNotDir(candidate)) {
            return candidate;
        }
        // Each non-empty directory tried adds " or dir", which produces messages such as "gopls is
        // not in PATH or /a or /b".
        dirs += " or " + dir;
    }
    return Fail(
        MakeError(ErrServerNotFound, fmt::format("{} is not in PATH{}", server.Command, dirs)));
}

Expected<std::unique_ptr<Server>> StartServerCommand(const Context& ctx, const std::string& command,
                                                     const std::vector<std::string>& args,
                                                     const std::string& root,
                                                     const std::string& clientName,
                                                     ClientHandlers handlers) {
    auto input = platform::OpenPipe();
    if (!input) {
        return Fail(Wrap("lsp: connecting to the server's input", input.error()));
    }
    auto output = platform::OpenPipe();
    if (!output) {
        return Fail(Wrap("lsp: connecting to the server's output", output.error()));
    }
    platform::Command cmd{command, args, {}, root};
    // The child's stdin is the read end of input and its stdout is the write end of output. The -1
    // is passed for standard error.
    auto child = platform::Child::Start(cmd, {input->Read.Get(), output->Write.Get(), -1});
    if (!child) {
        return Fail(Wrap(fmt::format("lsp: starting {}", command), child.error()));
    }
    // The child has its own copies; ours would keep the pipes open after it ends.
    input->Read.Close();
    output->Write.Close();

    auto stream =
        std::make_unique<jsonrpc::PipeStream>(std::move(input->Write), std::move(output->Read));
    auto client = std::make_unique<Client>(std::move(stream), root, clientName);
    // Handlers are set before Start, so no message the client reads can arrive with no handler
    // installed.
    client->SetHandlers(std::move(handlers));
    client->Start();
    auto server = std::make_unique<Server>(std::move(*child), std::move(client));
    // The Stop status is discarded here, and the caller sees the initialisation error instead.
    if (Status s = server->Client().Initialize(ctx); !s) {
        (void)server->Stop(ctx);
        return Fail(s.error());
    }
    return server;
}

}  // namespace tavrin::lsp
