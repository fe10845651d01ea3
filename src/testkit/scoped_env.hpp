#pragma once

#include <map>
#include <optional>
#include <string>

namespace tavrin::testkit {

// Sets or unsets environment variables for the length of a test and restores every one of them
// when it goes. Not thread-safe, like the environment itself: use it before starting threads.
class ScopedEnv {
public:
    ScopedEnv() = default;
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

    void Set(const std::string& name, const std::string& value);
    void Unset(const std::string& name);
    // The Go toolchain and language server offline and inside `dir`: modules resolved without a
    // network, caches and the module path in the test's own directory, no toolchain download.
    void UseOfflineGo(const std::string& dir);

private:
    void remember(const std::string& name);
    std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace tavrin::testkit
