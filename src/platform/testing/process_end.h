// Test helper: whether a process the test started, or one that its children
// started and left to the system, has ended.
//
//   ASSERT_TRUE(vc::testing::reaped_within(pid, std::chrono::seconds(10)));
#pragma once

#include <chrono>

namespace vc::testing {

// True once `pid` is neither running nor an unreaped child of ours.
bool reaped(int pid);
// Waits up to `limit` for reaped(pid).
bool reaped_within(int pid, std::chrono::milliseconds limit);

}  // namespace vc::testing
