#pragma once

#include <mutex>
#include <utility>

namespace tavrin {

// A value shared between threads, reachable only under its lock: every access is a callback run
// while the lock is held. Keep the callbacks short: copy or swap the data out and do slow work
// (system calls, waking the loop, calling other callbacks) after With returns.
//
//     reader thread:  out.With([&](Output& o) { o.lines.push_back(line); }); wake();
//     UI thread:      auto lines = out.With([](Output& o) { return std::exchange(o.lines, {}); });
template <class T>
class Guarded {
public:
    Guarded() = default;
    explicit Guarded(T value) : value_(std::move(value)) {}
    Guarded(const Guarded&) = delete;
    Guarded& operator=(const Guarded&) = delete;

    template <class F>
    decltype(auto) With(F&& f) {
        std::lock_guard lock(mu_);
        return std::forward<F>(f)(value_);
    }

private:
    std::mutex mu_;
    T value_{};
};

}  // namespace tavrin
