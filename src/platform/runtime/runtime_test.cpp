#include "runtime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "async_mutex.h"

namespace vc::runtime {
namespace {

template <class T>
T run_to_end(asio::awaitable<T> task) {
  std::promise<T> done;
  auto future = done.get_future();
  spawn([](asio::awaitable<T> t, std::promise<T> p) -> asio::awaitable<void> {
    p.set_value(co_await std::move(t));
  }(std::move(task), std::move(done)));
  return future.get();
}

TEST(Runtime, BlockingWorkRunsOffTheTaskThread) {
  auto threads = run_to_end([]() -> asio::awaitable<std::pair<std::thread::id, std::thread::id>> {
    auto task_thread = std::this_thread::get_id();
    auto blocking_thread = co_await run_blocking([] { return std::this_thread::get_id(); });
    co_return std::pair{task_thread, blocking_thread};
  }());
  EXPECT_NE(threads.first, threads.second);
}

// A job that owns heap state is destroyed exactly once and hands back what it
// captured intact.
TEST(Runtime, BlockingJobStateIsDestroyedOnce) {
  auto owned = std::make_shared<std::string>("state of the job");
  auto text = run_to_end([](std::shared_ptr<std::string> state) -> asio::awaitable<std::string> {
    std::string path = "/a/path/long/enough/to/live/on/the/heap/" + *state;
    auto job = run_blocking([state, path] { return path + "|" + *state; });
    co_return co_await std::move(job);
  }(owned));
  EXPECT_EQ(text, "/a/path/long/enough/to/live/on/the/heap/state of the job|state of the job");
  EXPECT_EQ(owned.use_count(), 1);
}

TEST(Runtime, BlockingExceptionReachesTheAwaiter) {
  bool caught = run_to_end([]() -> asio::awaitable<bool> {
    try {
      co_await run_blocking([]() -> int { throw std::runtime_error("boom"); });
    } catch (const std::runtime_error&) {
      co_return true;
    }
    co_return false;
  }());
  EXPECT_TRUE(caught);
}

TEST(AsyncMutex, AdmitsOneHolderAtATime) {
  AsyncMutex mutex;
  std::atomic<int> inside{0};
  std::atomic<int> worst{0};
  constexpr int kTasks = 50;
  std::vector<std::future<void>> done;
  for (int i = 0; i < kTasks; ++i) {
    auto promise = std::make_shared<std::promise<void>>();
    done.push_back(promise->get_future());
    spawn([](AsyncMutex& m, std::atomic<int>& in, std::atomic<int>& max,
             std::shared_ptr<std::promise<void>> p) -> asio::awaitable<void> {
      {
        auto guard = co_await m.scoped_lock();
        int now = ++in;
        int seen = max.load();
        while (now > seen && !max.compare_exchange_weak(seen, now)) {
        }
        co_await run_blocking([] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); });
        --in;
      }
      p->set_value();
    }(mutex, inside, worst, promise));
  }
  for (auto& f : done) f.get();
  EXPECT_EQ(worst.load(), 1);
}

}  // namespace
}  // namespace vc::runtime

#include "stack_thread.h"

namespace vc::runtime {
namespace {

TEST(StackThread, RunsWithTheRequestedStack) {
  std::size_t seen = 0;
  auto done = run_joined_with_stack(8 * 1024 * 1024, [&] {
    pthread_attr_t attr;
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &seen);
    pthread_attr_destroy(&attr);
  });
  ASSERT_TRUE(done);
  EXPECT_GE(seen, 8u * 1024 * 1024);
}

}  // namespace
}  // namespace vc::runtime
