#include "base/guarded.hpp"

#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace tavrin {
namespace {

// Writers on several threads and a reader taking the data out: nothing is lost or seen twice
// (ThreadSanitizer checks the locking when the tests run under it).
TEST(Guarded, WritersAndATakingReaderShareOneValue) {
    Guarded<std::vector<int>> out;
    constexpr int perThread = 2000;
    std::vector<int> taken;
    {
        std::vector<std::jthread> writers;
        for (int t = 0; t < 3; ++t) {
            writers.emplace_back([&] {
                for (int i = 0; i < perThread; ++i) {
                    out.With([&](std::vector<int>& v) { v.push_back(1); });
                }
            });
        }
        for (int i = 0; i < 100; ++i) {
            auto part = out.With([](std::vector<int>& v) { return std::exchange(v, {}); });
            taken.insert(taken.end(), part.begin(), part.end());
        }
    }
    auto rest = out.With([](std::vector<int>& v) { return std::exchange(v, {}); });
    EXPECT_EQ(taken.size() + rest.size(), size_t{3 * perThread});
}

}  // namespace
}  // namespace tavrin
