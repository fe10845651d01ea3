#pragma once

#include <functional>

namespace tavrin::platform {

// Makes the application's loop run another turn. Given to background work (timers, watchers,
// readers) instead of the application itself; safe to call from any thread, and repeated calls
// before the loop runs may merge into one turn.
using Wake = std::function<void()>;

}  // namespace tavrin::platform
