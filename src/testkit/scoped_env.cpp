/*
 * Changes environment variables and undoes every change in the destructor. remember records a
 * variable's value only before its first change through this object. The destructor then sets or
 * unsets each one back in name order.
 */
#include "testkit/scoped_env.hpp"

#include <cstdlib>

namespace tavrin::testkit {

ScopedEnv::~ScopedEnv() {
    for (const auto& [name, value] : saved_) {
        if (value) {
            ::setenv(name.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name.c_str());
        }
    }
}

void ScopedEnv::remember(const std::string& name) {
    // Only the first change is recorded. After Set("A","1") and then Set("A","2"), destruction
    // restores the value from before both.
    if (!saved_.contains(name)) {
        const char* old = std::getenv(name.c_str());
        saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
}

void ScopedEnv::Set(const std::string& name, const std::string& value) {
    remember(name);
    ::setenv(name.c_str(), value.c_str(), 1);
}

void ScopedEnv::UseOfflineGo(const std::string& dir) {
    // Each variable goes through Set, so all of them are restored with the rest.
    Set("GOFLAGS", "-mod=mod");
    Set("GOPROXY", "off");
    Set("GOENV", "off");
    Set("GOTOOLCHAIN", "local");
    Set("GOCACHE", dir + "/gocache");
    Set("GOPATH", dir + "/gopath");
    Set("GOMODCACHE", dir + "/gopath/pkg/mod");
}

void ScopedEnv::Unset(const std::string& name) {
    remember(name);
    ::unsetenv(name.c_str());
}

}  // namespace tavrin::testkit
