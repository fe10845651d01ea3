/*
 * Tracks when an autosave falls due. NoteEdit moves the due time to one delay past now and, with
 * the steady clock, arms the one-shot timer to wake the loop. The loop then calls TakeDue, which
 * clears the pending state once that time is reached.
 */
#include "app/autosave.hpp"

namespace tavrin::app {

Autosave::Autosave(platform::Wake wake)
    : now_([] { return std::chrono::steady_clock::now(); }), timer_(std::move(wake)) {}

void Autosave::Set(bool enabled, std::chrono::nanoseconds delay) {
    enabled_ = enabled;
    // A zero or negative delay keeps the current one, so Set(false, 0ns) only switches autosave
    // off.
    if (delay > std::chrono::nanoseconds::zero()) {
        delay_ = delay;
    }
    if (!enabled) {
        Cancel();
    }
}

void Autosave::NoteEdit() {
    if (!enabled_) {
        return;
    }
    due_ = now_() + delay_;
    if (realClock_) {
        timer_.Arm(delay_);
    }
}

void Autosave::Cancel() {
    due_.reset();
    timer_.Cancel();
}

bool Autosave::TakeDue() {
    if (!due_ || now_() < *due_) {
        return false;
    }
    Cancel();
    return true;
}

void Autosave::SetClock(std::function<TimePoint()> now) {
    now_ = std::move(now);
    realClock_ = false;
    timer_.Cancel();
}

}  // namespace tavrin::app
