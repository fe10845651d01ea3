#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

#include "platform/wake.hpp"

namespace tavrin::platform {

// A one-shot timer that can be re-armed: `fire` runs once, on the timer's own thread, when the
// last armed delay has passed without a new Arm or a Cancel. The thread starts with the first
// Arm and lives until Stop. Its mutex is written by hand rather than Guarded because the timer's
// thread waits on it through a condition variable.
class OneShotTimer {
public:
    explicit OneShotTimer(Wake fire) : fire_(std::move(fire)) {}
    ~OneShotTimer() { Stop(); }
    OneShotTimer(const OneShotTimer&) = delete;
    OneShotTimer& operator=(const OneShotTimer&) = delete;

    // Replaces any pending expiry by one `delay` from now.
    void Arm(std::chrono::nanoseconds delay);
    // Drops the pending expiry, if any.
    void Cancel();
    // Ends the thread; a pending expiry never fires. Safe to call twice.
    void Stop();

private:
    void run(std::stop_token stop);

    Wake fire_;
    std::mutex mu_;  // guards deadline_
    std::condition_variable_any changed_;
    std::optional<std::chrono::steady_clock::time_point> deadline_;
    // Reads deadline_, calls fire_ (outside the lock) when it passes.
    std::jthread thread_;
};

}  // namespace tavrin::platform
