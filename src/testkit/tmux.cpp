/*
 * Drives a private tmux server through a socket under dir_. Each command is a separate tmux client
 * run by Run, with no config file. The constructor starts a detached session named "t" that runs
 * the command. Send, capture, display and resize all target that session. Eventually polls a
 * condition every 20 ms until a deadline, and the destructor kills the server.
 */
#include "testkit/tmux.hpp"

#include <thread>

#include "platform/process.hpp"

namespace tavrin::testkit {

bool Tmux::Available() { return platform::LookPath("tmux").has_value(); }

// POSIX single quoting: each ' becomes '\'' (close, escaped quote, reopen), so "it's" becomes
// 'it'\''s'.
std::string ShellQuote(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'') {
            out += "'\\''";
        } else {
            out.push_back(c);
        }
    }
    return out + "'";
}

Tmux::Tmux(int width, int height, const std::string& shellCommand, const std::string& dir) {
    // A socket per instance keeps tests away from any other tmux server.
    socket_ = dir_.Join("tmux.sock");
    std::vector<std::string> args = {
        "new-session", "-d", "-x", std::to_string(width), "-y", std::to_string(height), "-s", "t"};
    if (!dir.empty()) {
        args.insert(args.end(), {"-c", dir});
    }
    // The pane keeps its last screen when the program ends, so a test can still read it.
    args.push_back("TERM=xterm-256color " + shellCommand + "; exec sleep 600");
    // started_ is true only when the session was created, and remain-on-exit keeps the pane even
    // after the sleep ends.
    started_ = Run(args).has_value();
    if (started_) {
        Run({"set-option", "-t", "t", "remain-on-exit", "on"});
    }
}

Tmux::~Tmux() { Run({"kill-server"}); }

std::optional<std::string> Tmux::Run(std::vector<std::string> args) {
    // -f /dev/null keeps user configuration from changing the session.
    args.insert(args.begin(), {"-S", socket_, "-f", "/dev/null"});
    auto tmux = platform::LookPath("tmux");
    if (!tmux) {
        return std::nullopt;
    }
    // A failed run and a non-zero exit both give nullopt, so callers cannot tell them apart.
    auto r = platform::RunCaptured(
        platform::Command{*tmux, std::move(args), {"TERM=xterm-256color"}, ""});
    if (!r || !r->Status.Success()) {
        return std::nullopt;
    }
    return r->Stdout;
}

void Tmux::SendKeys(std::vector<std::string> keys) {
    // These are tmux key names. SendText passes -l so its text is typed literally instead.
    keys.insert(keys.begin(), {"send-keys", "-t", "t"});
    Run(keys);
}

void Tmux::SendText(const std::string& text) { Run({"send-keys", "-t", "t", "-l", text}); }

std::vector<std::string> Tmux::Capture(bool styles) {
    std::vector<std::string> args = {"capture-pane", "-p", "-t", "t"};
    if (styles) {
        // -e keeps the escape sequences for colours and attributes in the captured text.
        args.push_back("-e");
    }
    std::string out = Run(args).value_or("");
    std::vector<std::string> rows;
    size_t start = 0;
    // "a\n\nb\n" splits into {"a","","b"}. Inner empty rows are kept, and the final newline adds
    // no row.
    while (start < out.size()) {
        size_t nl = out.find('\n', start);
        if (nl == std::string::npos) {
            nl = out.size();
        }
        rows.push_back(out.substr(start, nl - start));
        start = nl + 1;
    }
    return rows;
}

std::string Tmux::Screen() {
    std::string all;
    for (const std::string& r : Capture()) {
        // Every row ends with '\n', so a search can match a row break explicitly.
        all += r + "\n";
    }
    return all;
}

std::string Tmux::Display(const std::string& format) {
    std::string out = Run({"display-message", "-p", "-t", "t", format}).value_or("");
    // Only the first line of the reply is kept.
    return out.substr(0, out.find('\n'));
}

void Tmux::Resize(int width, int height) {
    Run({"resize-window", "-t", "t", "-x", std::to_string(width), "-y", std::to_string(height)});
}

// done is checked at least once even with a zero timeout. A check that happens after the deadline
// still counts when it succeeds, before the deadline test.
bool Tmux::Eventually(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        if (done()) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool Tmux::WaitForText(const std::string& text, std::chrono::milliseconds timeout) {
    // A match must lie within one row, or include the '\n' that separates rows.
    return Eventually([&] { return Screen().find(text) != std::string::npos; }, timeout);
}

}  // namespace tavrin::testkit
