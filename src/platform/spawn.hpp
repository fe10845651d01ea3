#pragma once

#include <spawn.h>

#include <string>
#include <vector>

#include "platform/process.hpp"

// What every way of starting a child shares: its environment, its argument arrays and the
// spawn attributes that must be released whatever happens.
namespace tavrin::platform {

// This process's environment with `additions` ("NAME=value") laid over it: an addition replaces
// every entry of its name, or is appended.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& additions);

// The null-terminated array of pointers into `strings` that exec takes; valid while `strings`
// lives unchanged.
std::vector<char*> CStrings(std::vector<std::string>& strings);

// A wait status as an exit code, or a signal (code -1).
ExitStatus ExitStatusOf(int raw);

// Owns the spawn attributes and file actions for one start. The child always gets default
// signal handling and an empty mask: what this process ignores or blocks (SIGPIPE above all) is
// not the child's business. `flags` adds POSIX_SPAWN_SETSID or POSIX_SPAWN_SETPGROUP (a group of
// its own).
struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    explicit SpawnSetup(short flags = 0);
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

}  // namespace tavrin::platform
