/*
 * Checks the lock in the cases its callers rely on: exclusion within one process, a blocked waiter
 * that gets the lock on release, release when the holding process is killed, and the error text
 * when the file cannot be created. Each test uses its own temporary directory, so lock files never
 * meet between tests.
 */
#include "file_lock.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/testing/temp_dir.h"

namespace vc::file_lock {
namespace {

using Wait = FileLock::Wait;

TEST(FileLock, HeldOnceWithinTheProcessAndFreeWhenDropped) {
  testing::TempDir dir;
  const auto file = dir.path() / "job.lock";
  {
    auto first = FileLock::acquire(file, Wait::No);
    ASSERT_TRUE(first.ok()) << first.error();
    ASSERT_TRUE(first->has_value());
    auto second = FileLock::acquire(file, Wait::No);
    ASSERT_TRUE(second.ok()) << second.error();
    // The second acquire opens its own descriptor, so it conflicts with the first even in the same
    // process.
    EXPECT_FALSE(second->has_value());
  }
  auto again = FileLock::acquire(file, Wait::No);
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_TRUE(again->has_value());
  EXPECT_TRUE(std::filesystem::exists(file));
}

TEST(FileLock, AWaitingHolderGetsItWhenTheFirstLetsGo) {
  testing::TempDir dir;
  const auto file = dir.path() / "job.lock";
  auto first = FileLock::acquire(file, Wait::No);
  ASSERT_TRUE(first.ok() && first->has_value());
  std::atomic<bool> got = false;
  // The thread blocks inside flock until the first lock is dropped.
  std::thread waiting([&] {
    auto second = FileLock::acquire(file, Wait::Yes);
    got = second.ok() && second->has_value();
  });
  // Not a timing check: the waiter cannot have it while the first holds it.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(got);
  // Resetting the optional destroys the FileLock and closes its descriptor, which lets the
  // waiter's flock return.
  first->reset();
  waiting.join();
  EXPECT_TRUE(got);
}

// The holder killed outright leaves the lock free: that is how a job that
// ended with its process is told from one that still runs elsewhere.
TEST(FileLock, KilledHolderInAnotherProcessLeavesItFree) {
  testing::TempDir dir;
  const auto file = dir.path() / "job.lock";
  // The pipe makes the parent wait until the child holds the lock. Without it, the parent's probe
  // could run before the child's acquire and find the lock free.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto held = FileLock::acquire(file, Wait::No);
    const char byte = held.ok() && held->has_value() ? 'y' : 'n';
    (void)!::write(ready[1], &byte, 1);
    // The child keeps the lock until it is killed; it never leaves this loop by itself.
    for (;;) ::pause();
  }
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ASSERT_EQ(byte, 'y');
  auto while_alive = FileLock::acquire(file, Wait::No);
  ASSERT_TRUE(while_alive.ok()) << while_alive.error();
  EXPECT_FALSE(while_alive->has_value());

  ::kill(child, SIGKILL);
  int status = 0;
  // Reaping the child ensures the kernel has closed its descriptors before the lock is probed.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  auto after_kill = FileLock::acquire(file, Wait::No);
  ASSERT_TRUE(after_kill.ok()) << after_kill.error();
  EXPECT_TRUE(after_kill->has_value());
  ::close(ready[0]);
  ::close(ready[1]);
}

TEST(FileLock, AFileThatCannotBeCreatedFailsWithTheReason) {
  testing::TempDir dir;
  auto lock = FileLock::acquire(dir.path() / "missing" / "job.lock", Wait::No);
  ASSERT_FALSE(lock.ok());
  EXPECT_EQ(lock.error(), "cannot open " + (dir.path() / "missing" / "job.lock").string() +
                              ": No such file or directory");
}

}  // namespace
}  // namespace vc::file_lock
