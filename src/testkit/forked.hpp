#pragma once

#include <sys/types.h>
#include <functional>
#include <string>

namespace tavrin::testkit {

// What a test body run in a child process reports: empty for success, else the failure. A text
// that begins with SkipPrefix asks the test to skip (the rest says why).
inline constexpr std::string_view SkipPrefix = "skip: ";

// Runs `body` in a forked child and returns its report; a child that dies or exits without one
// is a failure. For what must not touch the test process: a lowered resource limit, another
// user id, a mount namespace. The body must not use GoogleTest's assertions, which would count
// in the child only.
std::string RunForked(const std::function<std::string()>& body);

// The user and group that tests drop to when they run as root, which ignores permission bits.
inline constexpr uid_t NobodyId = 65534;

// In a forked child: when the process is root, becomes NobodyId (user and group) so that
// permission bits apply; otherwise stays as it is, for they already do. Returns a skip report
// when it cannot, else empty.
std::string DropRoot();

// In a forked child: gives the process a mount namespace of its own, so that what it mounts
// goes with it. Returns a skip report when mounting is not permitted, else empty.
std::string PrivateMounts();

// In a forked child after PrivateMounts: mounts a tmpfs of `bytes` on the existing directory
// `dir`. Returns a skip report when it cannot, else empty.
std::string MountTmpfs(const std::string& dir, size_t bytes);

}  // namespace tavrin::testkit
