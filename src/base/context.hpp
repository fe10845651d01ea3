#pragma once

#include <chrono>
#include <condition_variable>
#include <optional>
#include <stop_token>

#include "base/error.hpp"

namespace tavrin {

inline constexpr Sentinel ErrCanceled{"context canceled"};
inline constexpr Sentinel ErrDeadlineExceeded{"context deadline exceeded"};

// Context bounds a call that may wait: a cancel signal (a stop token, usually from a
// std::stop_source or a jthread) and an optional deadline. A default Context never ends.
// Copies are cheap and share the cancel signal.
class Context {
public:
    using Clock = std::chrono::steady_clock;

    Context() = default;
    explicit Context(std::stop_token token, std::optional<Clock::time_point> deadline = {})
        : token_(std::move(token)), deadline_(deadline) {}

    // This context with a deadline no later than `deadline`.
    Context WithDeadline(Clock::time_point deadline) const {
        Context c = *this;
        if (!c.deadline_ || deadline < *c.deadline_) {
            c.deadline_ = deadline;
        }
        return c;
    }
    Context WithTimeout(Clock::duration d) const { return WithDeadline(Clock::now() + d); }

    const std::stop_token& Token() const { return token_; }
    const std::optional<Clock::time_point>& Deadline() const { return deadline_; }

    // ErrCanceled or ErrDeadlineExceeded once the context has ended; success while it lasts.
    [[nodiscard]] Status Err() const {
        if (token_.stop_requested()) {
            return Fail(MakeError(ErrCanceled));
        }
        if (deadline_ && Clock::now() >= *deadline_) {
            return Fail(MakeError(ErrDeadlineExceeded));
        }
        return {};
    }

    // Waits on `cv` (with `lock` held) until `done()` holds or the context ends; returns done().
    template <class Lock, class Pred>
    bool Wait(std::condition_variable_any& cv, Lock& lock, Pred done) const {
        if (deadline_) {
            return cv.wait_until(lock, token_, *deadline_, done);
        }
        return cv.wait(lock, token_, done);
    }

private:
    std::stop_token token_;
    std::optional<Clock::time_point> deadline_;
};

}  // namespace tavrin
