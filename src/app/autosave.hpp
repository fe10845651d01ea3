#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include "platform/timer.hpp"
#include "platform/wake.hpp"
#include "settings/settings.hpp"

namespace tavrin::app {

using TimePoint = std::chrono::steady_clock::time_point;

// When modified files are next written by themselves: a quiet while after the last edit, while
// autosave is on. The writing itself is the application's, on the UI thread; the timer here only
// wakes the loop when the while is over. UI thread only, except the timer's own thread, which
// does nothing but wake.
class Autosave {
public:
    explicit Autosave(platform::Wake wake);
    ~Autosave() { Stop(); }
    Autosave(const Autosave&) = delete;
    Autosave& operator=(const Autosave&) = delete;

    // Switches autosave on or off; a delay above zero replaces the current one. Switching off
    // drops a pending autosave.
    void Set(bool enabled, std::chrono::nanoseconds delay);
    bool Enabled() const { return enabled_; }
    std::chrono::nanoseconds Delay() const { return delay_; }
    bool Pending() const { return due_.has_value(); }

    // After an edit: while on, the autosave is due one delay from now, and no sooner.
    void NoteEdit();
    // Drops the pending autosave.
    void Cancel();
    // Whether the pending autosave's time has come; if so it is no longer pending.
    bool TakeDue();

    // Replaces the clock. A clock other than the steady one also stands in for the timer: its
    // time moves only when its owner moves it, and the owner then runs the loop, so nothing else
    // needs to wake it.
    void SetClock(std::function<TimePoint()> now);
    bool RealClock() const { return realClock_; }

    // Ends the timer's thread. Safe to call twice.
    void Stop() { timer_.Stop(); }

private:
    bool enabled_ = false;
    std::chrono::nanoseconds delay_ = settings::DefaultAutosaveDelay;
    std::optional<TimePoint> due_;  // unset while no autosave is pending
    std::function<TimePoint()> now_;
    bool realClock_ = true;
    platform::OneShotTimer timer_;
};

}  // namespace tavrin::app
