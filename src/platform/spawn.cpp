/*
 * Helpers shared by code that starts children with posix_spawn: a setup that resets signal state
 * for the child, an environment built from this process's with additions laid over it, the char*
 * array exec takes, and a wait status decoded into an ExitStatus.
 */
#include "platform/spawn.hpp"

#include <signal.h>
#include <sys/wait.h>

#include <string_view>

extern char** environ;

namespace tavrin::platform {

SpawnSetup::SpawnSetup(short flags) {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    // An empty mask and default actions for every signal; these take effect only through the
    // SETSIGMASK and SETSIGDEF flags added below.
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    if ((flags & POSIX_SPAWN_SETPGROUP) != 0) {
        // Process group 0 gives the child a group whose id is its own pid.
        posix_spawnattr_setpgroup(&attr, 0);
    }
    posix_spawnattr_setflags(
        &attr, static_cast<short>(flags | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF));
}

std::vector<std::string> EnvironmentWith(const std::vector<std::string>& additions) {
    std::vector<std::string> env;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        env.emplace_back(*e);
    }
    auto nameOf = [](std::string_view entry) { return entry.substr(0, entry.find('=')); };
    for (const std::string& add : additions) {
        bool replaced = false;
        for (std::string& cur : env) {
            // Names compare up to the first '=' (an entry without one is its whole name); every
            // match is replaced in place, so duplicates all take the addition and the order of
            // environ is kept.
            if (nameOf(cur) == nameOf(add)) {
                cur = add;
                replaced = true;
            }
        }
        if (!replaced) {
            env.push_back(add);
        }
    }
    return env;
}

std::vector<char*> CStrings(std::vector<std::string>& strings) {
    std::vector<char*> p;
    p.reserve(strings.size() + 1);
    for (std::string& s : strings) {
        p.push_back(s.data());
    }
    // The trailing nullptr ends the array; the pointers are only good while `strings` is neither
    // changed nor freed.
    p.push_back(nullptr);
    return p;
}

ExitStatus ExitStatusOf(int raw) {
    // A child ended by a signal has no exit code, hence -1 with the signal number; otherwise the
    // code with signal 0.
    if (WIFSIGNALED(raw)) {
        return ExitStatus{-1, WTERMSIG(raw)};
    }
    return ExitStatus{WEXITSTATUS(raw), 0};
}

}  // namespace tavrin::platform
