#include "platform/timer.hpp"

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

namespace tavrin::platform {
namespace {

using namespace std::chrono_literals;

// Waits generously: the machine may be busy, and only the outcome matters here.
bool eventually(const std::function<bool()>& done) {
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

TEST(OneShotTimer, ReArmingReplacesTheDeadlineAndCancelDropsIt) {
    std::atomic<int> fired{0};
    OneShotTimer t([&] { ++fired; });
    // A far deadline replaced by a near one fires once, soon.
    t.Arm(1h);
    t.Arm(1ms);
    EXPECT_TRUE(eventually([&] { return fired == 1; }));
    // It can be armed again after firing.
    t.Arm(1ms);
    EXPECT_TRUE(eventually([&] { return fired == 2; }));
    // A cancelled or stopped timer never fires, and stopping does not wait for the deadline.
    t.Arm(20ms);
    t.Cancel();
    t.Arm(1h);
    t.Stop();
    t.Stop();
    std::this_thread::sleep_for(40ms);
    EXPECT_EQ(fired, 2);
}

}  // namespace
}  // namespace tavrin::platform
