#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "testkit/temp_dir.hpp"

namespace tavrin::testkit {

// One private tmux server with one pane, for end-to-end tests of programs in a real terminal.
// The server's socket lives in a directory of its own that goes with the object, and the server
// is killed when the object goes. Tests type with SendKeys (tmux key names) or SendText (literal
// text), and read the pane with Capture.
class Tmux {
public:
    // Whether tmux is on the search path; tests skip without it.
    static bool Available();

    // Starts `shellCommand` (run by tmux through /bin/sh) in a pane of width × height with
    // TERM=xterm-256color, in `dir` (empty: the current directory).
    Tmux(int width, int height, const std::string& shellCommand, const std::string& dir = "");
    ~Tmux();
    Tmux(const Tmux&) = delete;
    Tmux& operator=(const Tmux&) = delete;

    bool Started() const { return started_; }
    // The server's socket, for clients of one's own (tmux -S).
    const std::string& Socket() const { return socket_; }

    // Runs a tmux command on this server; its standard output, or nothing when it failed.
    std::optional<std::string> Run(std::vector<std::string> args);
    void SendKeys(std::vector<std::string> keys);
    void SendText(const std::string& text);
    // The pane's text, one string per row; with `styles`, with the escape sequences of -e.
    std::vector<std::string> Capture(bool styles = false);
    // The whole pane as one text with line feeds.
    std::string Screen();
    // A tmux format evaluated for the pane ("#{alternate_on}").
    std::string Display(const std::string& format);
    void Resize(int width, int height);

    // Polls `done` until it holds or `timeout` passes; whether it held. The default is long
    // because the suite runs beside sanitizer builds on two shared cores, where an editor can
    // take seconds to start; a wait that succeeds costs no more for it.
    static bool Eventually(const std::function<bool()>& done,
                           std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // Waits until the pane shows `text` somewhere.
    bool WaitForText(const std::string& text,
                     std::chrono::milliseconds timeout = std::chrono::seconds(20));

private:
    TempDir dir_;
    std::string socket_;
    bool started_ = false;
};

// `s` quoted for /bin/sh.
std::string ShellQuote(const std::string& s);

}  // namespace tavrin::testkit
