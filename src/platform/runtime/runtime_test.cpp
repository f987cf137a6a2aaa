#include "runtime.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "async_mutex.h"
#include "own_thread.h"
#include "platform/testing/run_to_end.h"
#include "platform/testing/temp_dir.h"

namespace vc::runtime {
namespace {

using vc::testing::run_to_end;

TEST(Runtime, BlockingWorkRunsOffTheTaskThread) {
  auto threads = run_to_end([]() -> asio::awaitable<std::pair<std::thread::id, std::thread::id>> {
    auto task_thread = std::this_thread::get_id();
    auto blocking_thread = co_await run_blocking([] { return std::this_thread::get_id(); });
    co_return std::pair{task_thread, *blocking_thread};
  }());
  EXPECT_NE(threads.first, threads.second);
}

TEST(Runtime, BlockingWorkOwnsItsCapturesExactlyOnce) {
  // The function and its captured state are moved through two coroutine
  // frames; a double destruction of the heap-held text aborts here.
  auto size = run_to_end([]() -> asio::awaitable<std::size_t> {
    auto job = [text = std::string(1000, 'x')] { return text.size(); };
    auto done = co_await run_blocking(std::move(job));
    co_return *done;
  }());
  EXPECT_EQ(size, 1000u);
}

// A job that owns heap state is destroyed exactly once and hands back what it
// captured intact.
TEST(Runtime, BlockingJobStateIsDestroyedOnce) {
  auto owned = std::make_shared<std::string>("state of the job");
  auto text = run_to_end([](std::shared_ptr<std::string> state) -> asio::awaitable<std::string> {
    std::string path = "/a/path/long/enough/to/live/on/the/heap/" + *state;
    auto job = run_blocking([state, path] { return path + "|" + *state; });
    auto done = co_await std::move(job);
    co_return std::move(*done);
  }(owned));
  EXPECT_EQ(text, "/a/path/long/enough/to/live/on/the/heap/state of the job|state of the job");
  EXPECT_EQ(owned.use_count(), 1);
}

// The job's own outcome comes back as it is; what kept it from completing
// comes back as a failure with its text, never as an exception in the
// awaiting coroutine. The value needs no default.
TEST(Runtime, BlockingOutcomeOrTheTextOfWhatKeptItFromCompleting) {
  struct NoDefault {
    explicit NoDefault(int n) : n(n) {}
    int n;
  };
  const auto caller = std::this_thread::get_id();
  auto ran = run_to_end([](std::thread::id caller) -> asio::awaitable<JobResult<Result<NoDefault, std::string>>> {
    auto job = run_blocking([caller]() -> Result<NoDefault, std::string> {
      if (std::this_thread::get_id() == caller) return fail(std::string("ran on the caller"));
      return NoDefault(7);
    });
    auto done = co_await std::move(job);
    co_return done;
  }(caller));
  ASSERT_TRUE(ran);
  ASSERT_TRUE(*ran) << ran->error();
  EXPECT_EQ((*ran)->n, 7);

  const struct {
    const char* name;
    std::function<int()> job;
    const char* text;
  } failures[] = {
      {"exception", [] () -> int { throw std::runtime_error("job panicked"); }, "job panicked"},
      {"anything else thrown", [] () -> int { throw 42; }, "the job ended without a result"},
  };
  for (const auto& failure : failures) {
    SCOPED_TRACE(failure.name);
    auto threw = run_to_end([](std::function<int()> fn) -> asio::awaitable<JobResult<int>> {
      auto job = run_blocking(std::move(fn));
      auto done = co_await std::move(job);
      co_return done;
    }(failure.job));
    ASSERT_FALSE(threw);
    EXPECT_EQ(threw.error().text, failure.text);
  }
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
        (void)co_await run_blocking([] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); });
        --in;
      }
      p->set_value();
    }(mutex, inside, worst, promise));
  }
  for (auto& f : done) f.get();
  EXPECT_EQ(worst.load(), 1);
}

// Runs the exit probe and waits up to `limit` for it to end: its exit status,
// or nullopt when it was still running and has been killed.
std::optional<int> probe_status(const std::vector<std::string>& args, std::chrono::seconds limit) {
  std::vector<char*> argv{const_cast<char*>(VC_EXIT_PROBE)};
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawn(&pid, VC_EXIT_PROBE, nullptr, nullptr, argv.data(), environ) != 0) return std::nullopt;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return WIFEXITED(status) ? std::optional<int>(WEXITSTATUS(status)) : std::nullopt;
}

TEST(BlockingPool, TheProcessEndsAfterItsJobsInProgressOrTheirGrace) {
  vc::testing::TempDir dir;
  const auto written = dir.path() / "written";
  struct Case {
    std::vector<std::string> args;
    std::filesystem::path leaves;  // what the job has written by the end, if anything
  };
  const Case cases[] = {
      {{"finishes", written.string()}, written},  // waited for
      {{"stuck"}, {}},                            // not waited for past the grace
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.front());
    // The allowance beyond the grace is the probe's own start and end.
    EXPECT_EQ(probe_status(c.args, kBlockingExitGrace + std::chrono::seconds(30)), 0);
    if (!c.leaves.empty()) {
      EXPECT_TRUE(std::filesystem::exists(c.leaves));
    }
  }
}

TEST(TaskPool, AResultHandedOverAsTheProcessEndsIsDropped) {
  EXPECT_EQ(probe_status({"late-result"}, std::chrono::seconds(30)), 0);
}

TEST(OwnThread, ResultComesBackOnTheTaskPool) {
  auto threads = run_to_end([]() -> asio::awaitable<std::vector<std::thread::id>> {
    auto before = std::this_thread::get_id();
    auto worker = co_await run_on_own_thread([] { return std::this_thread::get_id(); });
    co_return std::vector{before, *worker, std::this_thread::get_id()};
  }());
  EXPECT_NE(threads[1], threads[0]);
  EXPECT_NE(threads[1], threads[2]);  // resumed on a pool worker, not on the finished thread
}

TEST(OwnThread, AnEscapingExceptionIsTheFailure) {
  auto failed = run_to_end([]() -> asio::awaitable<JobResult<int>> {
    auto outcome = co_await run_on_own_thread([]() -> int { throw std::runtime_error("boom"); });
    co_return outcome;
  }());
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().text, "boom");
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
