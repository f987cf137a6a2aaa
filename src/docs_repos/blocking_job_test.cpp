/*
 * Drives run_job from a coroutine spawned on the runtime, and blocks the test thread on a promise
 * until the variant arrives. It checks both alternatives. A job's own failed Result stays at index
 * 0. A thrown exception becomes JobFailure at index 1, carrying what().
 */
#include "blocking_job.h"

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>
#include <thread>

#include "platform/result/result.h"

namespace vc::docs_repos {
namespace {

using Done = std::variant<Result<void, std::string>, JobFailure>;

template <class Fn>
boost::asio::awaitable<void> await_job(Fn fn, std::promise<Done>& done) {
  auto job = run_job(std::move(fn));
  done.set_value(co_await std::move(job));
}

template <class Fn>
Done finish(Fn fn) {
  std::promise<Done> done;
  auto future = done.get_future();
  runtime::spawn(await_job(std::move(fn), done));
  return future.get();
}

TEST(BlockingJob, OutcomeOrTheTextOfWhatKeptItFromCompleting) {
  const auto caller = std::this_thread::get_id();
  auto ran = finish([caller]() -> Result<void, std::string> {
    // If the job ran on the caller's thread, it would answer with a different text, so the
    // expectation below also shows that it ran elsewhere.
    if (std::this_thread::get_id() == caller) return fail(std::string("ran on the caller"));
    return fail(std::string("job's own error"));
  });
  ASSERT_EQ(ran.index(), 0u);
  EXPECT_EQ(std::get<0>(ran).error(), "job's own error");

  auto threw = finish([]() -> Result<void, std::string> { throw std::runtime_error("job panicked"); });
  ASSERT_EQ(threw.index(), 1u);
  EXPECT_EQ(std::get<1>(threw).text, "job panicked");
}

}  // namespace
}  // namespace vc::docs_repos
