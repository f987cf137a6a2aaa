#include "shared_runs.h"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>

#include <stdexcept>

namespace vc::project_files_indexing {
namespace {

namespace asio = boost::asio;

// Callers on one thread, so that every one of them has reached its first
// suspension before the test lets the running job finish.
class SharedRunsTest : public ::testing::Test {
 protected:
  // A job that counts its starts and ends when the gate opens, with `value`
  // or, when `value` is negative, with an exception.
  SharedRuns<int>::Work gated(int value) {
    return [this, value]() -> asio::awaitable<int> {
      ++starts_;
      boost::system::error_code opened;
      co_await gate_.async_wait(asio::redirect_error(asio::use_awaitable, opened));
      if (value < 0) throw std::runtime_error("job failed");
      co_return value;
    };
  }

  void call(const std::string& key, SharedRuns<int>::Work work, std::string& answer) {
    asio::co_spawn(io_, runs_.run(key, std::move(work)), [&answer](std::exception_ptr thrown, int value) {
      if (!thrown) {
        answer = std::to_string(value);
        return;
      }
      try {
        std::rethrow_exception(thrown);
      } catch (const std::exception& e) {
        answer = e.what();
      }
    });
  }

  // Wakes the waiting jobs; later ones pass at once.
  void open_gate() { gate_.expires_at(asio::steady_timer::time_point::min()); }

  asio::io_context io_;
  asio::steady_timer gate_{io_, asio::steady_timer::time_point::max()};
  SharedRuns<int> runs_;
  int starts_ = 0;
};

TEST_F(SharedRunsTest, CallersDuringARunShareItsOutcome) {
  struct Case {
    const char* name;
    int value;
    const char* answer;
  };
  const Case cases[] = {{"a value", 7, "7"}, {"an exception", -1, "job failed"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    starts_ = 0;
    gate_.expires_at(asio::steady_timer::time_point::max());
    std::vector<std::string> answers(5);
    for (auto& answer : answers) call("folder", gated(c.value), answer);
    io_.restart();
    io_.poll();
    EXPECT_EQ(starts_, 1);
    EXPECT_EQ(answers, std::vector<std::string>(5));  // all still waiting

    // The four that came during the first run share one follow-up.
    open_gate();
    io_.run();
    EXPECT_EQ(starts_, 2);
    EXPECT_EQ(answers, std::vector<std::string>(5, c.answer));
  }
}

// The folder may have changed after a run has begun: every caller has to get
// an outcome of a run that began after it asked.
TEST_F(SharedRunsTest, CallersDuringARunGetARunBegunAfterThem) {
  int folder_version = 0;
  auto reading_folder = [this, &folder_version]() -> SharedRuns<int>::Work {
    return [this, &folder_version]() -> asio::awaitable<int> {
      ++starts_;
      int seen = folder_version;
      boost::system::error_code opened;
      co_await gate_.async_wait(asio::redirect_error(asio::use_awaitable, opened));
      co_return seen;
    };
  };
  std::string first, second, third;
  call("folder", reading_folder(), first);
  io_.poll();
  folder_version = 1;
  call("folder", reading_folder(), second);
  call("folder", reading_folder(), third);
  io_.poll();
  EXPECT_EQ(starts_, 1);

  open_gate();
  io_.run();
  EXPECT_EQ(first, "0");
  EXPECT_EQ(second, "1");
  EXPECT_EQ(third, "1");
  EXPECT_EQ(starts_, 2);
}

TEST_F(SharedRunsTest, OtherKeysAndLaterCallersRunOnTheirOwn) {
  std::string first, other, later;
  call("folder", gated(1), first);
  call("another folder", gated(2), other);
  io_.poll();
  EXPECT_EQ(starts_, 2);
  open_gate();
  io_.run();
  EXPECT_EQ(first, "1");
  EXPECT_EQ(other, "2");

  call("folder", gated(3), later);
  io_.restart();
  io_.run();
  EXPECT_EQ(starts_, 3);
  EXPECT_EQ(later, "3");
}

}  // namespace
}  // namespace vc::project_files_indexing
