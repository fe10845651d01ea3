/*
 * Implements a re-armable one-shot timer around one optional deadline shared under mu_. Arm and
 * Cancel only rewrite that deadline and wake the thread through changed_. The first Arm starts the
 * thread, which waits for a deadline and then for it to pass or change, calling fire_ with the
 * lock released. Stop ends both waits through the stop token and then joins.
 */
#include "platform/timer.hpp"

namespace tavrin::platform {

void OneShotTimer::Arm(std::chrono::nanoseconds delay) {
    {
        std::lock_guard lock(mu_);
        deadline_ = std::chrono::steady_clock::now() + delay;
    }
    changed_.notify_all();
    if (!thread_.joinable()) {
        thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
    }
}

void OneShotTimer::Cancel() {
    {
        std::lock_guard lock(mu_);
        deadline_.reset();
    }
    changed_.notify_all();
}

void OneShotTimer::Stop() {
    if (thread_.joinable()) {
        thread_.request_stop();
        thread_.join();
    }
    std::lock_guard lock(mu_);
    deadline_.reset();
}

void OneShotTimer::run(std::stop_token stop) {
    std::unique_lock lock(mu_);
    while (!stop.stop_requested()) {
        if (!deadline_) {
            changed_.wait(lock, stop, [&] { return deadline_.has_value(); });
            continue;
        }
        auto due = *deadline_;
        // True when the deadline was moved or dropped before it passed: start over.
        if (changed_.wait_until(lock, stop, due, [&] { return deadline_ != due; })) {
            continue;
        }
        if (stop.stop_requested()) {
            break;
        }
        // Cleared before firing so the loop waits again afterwards; an Arm made while fire_ runs
        // sets a new deadline that the next turn picks up.
        deadline_.reset();
        lock.unlock();
        fire_();
        lock.lock();
    }
}

}  // namespace tavrin::platform
