#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

// Child processes started from an argument vector, never through a shell, so that no argument
// is ever re-interpreted.
namespace tavrin::platform {

// The program could not be found on the search path.
inline constexpr Sentinel ErrNotFoundInPath{"exec: executable file not found in $PATH"};

// What to start.
struct Command {
    std::string Path;               // the program; run as given (see LookPath for searching)
    std::vector<std::string> Args;  // the arguments after the program name
    // "NAME=value" entries laid over this process's environment; a later entry for a name wins.
    std::vector<std::string> Env;
    std::string Dir;  // working directory of the child; empty: this process's
};

// How a child ended: an exit code, or the signal that killed it.
struct ExitStatus {
    int Code = 0;
    int Signal = 0;  // non-zero when a signal ended the process; Code is then -1

    bool Success() const { return Signal == 0 && Code == 0; }
    // "exit status 2", "signal 9 (killed)".
    std::string String() const;
    bool operator==(const ExitStatus&) const = default;
};

// The outcome of a run to completion: the exit status and everything written to the standard
// output and error. A non-zero exit status is an outcome, not an error.
struct Captured {
    ExitStatus Status;
    std::string Stdout;
    std::string Stderr;
};

// Runs `cmd` with its standard input on /dev/null, waits for it and collects both outputs.
// Fails only when the program cannot be started or its outputs cannot be read.
[[nodiscard]] Expected<Captured> RunCaptured(const Command& cmd);

// The full path of the executable `name`: `name` itself when it holds a "/", else the first
// executable regular file of that name in the directories of $PATH. Relative entries of $PATH
// (including empty ones, which mean the current directory) are not searched, so that a program
// planted in whatever directory the editor runs in is never picked up by accident.
[[nodiscard]] Expected<std::string> LookPath(std::string_view name);

}  // namespace tavrin::platform
