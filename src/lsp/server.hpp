#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/context.hpp"
#include "lsp/client.hpp"
#include "platform/child.hpp"
#include "profile/profile.hpp"

namespace tavrin::lsp {

// A running language server: the child process and its client. Stop shuts it down; the
// destructor stops it too, so no server outlives its owner.
class Server {
public:
    Server(platform::Child child, std::unique_ptr<lsp::Client> client)
        : child_(std::move(child)), client_(std::move(client)) {}
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    lsp::Client& Client() { return *client_; }
    // The server's process id, which is also its process group's.
    pid_t Pid() const { return child_.Pid(); }

    // `shutdown` and `exit`, then closes the pipes and waits for the process. The whole takes
    // at most RequestTimeout, plus a moment: a server that has not ended by then is killed
    // with everything it started. Returns the shutdown error. Safe to call twice.
    Status Stop(const Context& ctx);

private:
    platform::Child child_;
    std::unique_ptr<lsp::Client> client_;
    bool stopped_ = false;
};

// The executable of `server`: its command on the search path, else in the first of its extra
// directories that holds it. Fails with ErrServerNotFound.
[[nodiscard]] Expected<std::string> FindServer(const profile::Server& server);

// Starts `command` with `args` in `root` (its standard error discarded), connects, installs
// `handlers` before anything is read, and initialises. A server whose initialisation fails is
// stopped before the error is returned.
[[nodiscard]] Expected<std::unique_ptr<Server>> StartServerCommand(
    const Context& ctx, const std::string& command, const std::vector<std::string>& args,
    const std::string& root, const std::string& clientName, ClientHandlers handlers = {});

}  // namespace tavrin::lsp
