#pragma once

// A tmux control-mode client for benchmarks that poll a pane: it answers a capture in well under
// a millisecond, where a tmux process per poll would take several.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace benchtmux {

// A tmux client in control mode attached to the pane's session: commands go in as lines, and
// each answer comes back between %begin and %end lines; the notifications around them are
// skipped.
class ControlClient {
public:
    explicit ControlClient(const std::string& socket) {
        int in[2], out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0) {
            return;
        }
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, in[0], 0);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        for (int fd : {in[0], in[1], out[0], out[1]}) {
            posix_spawn_file_actions_addclose(&fa, fd);
        }
        std::vector<std::string> args = {"tmux", "-S",     socket, "-f", "/dev/null",
                                         "-C",   "attach", "-t",   "t"};
        std::vector<char*> argv;
        for (std::string& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        if (posix_spawnp(&pid_, "tmux", &fa, nullptr, argv.data(), environ) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&fa);
        ::close(in[0]);
        ::close(out[1]);
        to_ = ::fdopen(in[1], "w");
        from_ = ::fdopen(out[0], "r");
        // Pane output is not wanted here, only answers.
        Command("refresh-client -f no-output");
    }
    ~ControlClient() {
        if (to_ != nullptr) {
            std::fclose(to_);
        }
        if (from_ != nullptr) {
            std::fclose(from_);
        }
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    ControlClient(const ControlClient&) = delete;
    ControlClient& operator=(const ControlClient&) = delete;

    // The command's output, or nothing when tmux refused it or the client is gone.
    std::optional<std::string> Command(const std::string& line) {
        if (to_ == nullptr || from_ == nullptr) {
            return std::nullopt;
        }
        std::fputs((line + "\n").c_str(), to_);
        std::fflush(to_);
        std::string out;
        bool inside = false;
        char* buf = nullptr;
        size_t cap = 0;
        std::optional<std::string> result;
        for (ssize_t n; (n = ::getline(&buf, &cap, from_)) > 0;) {
            std::string_view l(buf, static_cast<size_t>(n));
            if (!inside) {
                inside = l.starts_with("%begin");
                continue;
            }
            if (l.starts_with("%end")) {
                result = out;
                break;
            }
            if (l.starts_with("%error")) {
                break;
            }
            out += l;
        }
        std::free(buf);
        return result;
    }

private:
    pid_t pid_ = -1;
    FILE* to_ = nullptr;
    FILE* from_ = nullptr;
};

}  // namespace benchtmux
