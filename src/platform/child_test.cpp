#include "platform/child.hpp"

#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include <gtest/gtest.h>

namespace tavrin::platform {
namespace {

TEST(Child, WaitsWithALimitAndKillsTheWholeGroup) {
    auto pipe = OpenPipe();
    ASSERT_TRUE(pipe.has_value());
    // The child starts a grandchild of its own and both run on.
    auto child = Child::Start(Command{"/bin/sh", {"-c", "sleep 30 & echo started; wait"}, {}, {}},
                              {-1, pipe->Write.Get(), -1});
    ASSERT_TRUE(child.has_value()) << child.error().text;
    pipe->Write.Close();
    char buf[16];
    ASSERT_GT(::read(pipe->Read.Get(), buf, sizeof buf), 0);

    EXPECT_FALSE(child->WaitFor(std::chrono::milliseconds(20)).has_value());
    EXPECT_TRUE(child->Running());
    child->Kill();
    ExitStatus st = child->Wait();
    EXPECT_EQ(st.Signal, SIGKILL);
    EXPECT_FALSE(child->Running());
    // The grandchild went with it: nobody holds the pipe's writing end any more.
    EXPECT_EQ(::read(pipe->Read.Get(), buf, sizeof buf), 0);

    auto missing = Child::Start(Command{"/nonexistent/x", {}, {}, {}}, {});
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().text, "no such file or directory");

    auto quick = Child::Start(Command{"/bin/sh", {"-c", "exit 3"}, {}, {}}, {});
    ASSERT_TRUE(quick.has_value());
    EXPECT_EQ(quick->Wait(), (ExitStatus{3, 0}));
}

}  // namespace
}  // namespace tavrin::platform
