#include "runtime.h"

#include <boost/asio/co_spawn.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <future>
#include <thread>

namespace vc::runtime {

std::size_t worker_count() {
  static const std::size_t count = std::max<std::size_t>(2, std::thread::hardware_concurrency());
  return count;
}

namespace {

// At the process's end the work in progress is waited for, for a while: a
// blocking job can be stuck in the OS past any end (a read from a server that
// stalled, which git does not time out), and the process must end all the
// same. Work not yet started is dropped, as a pool's destruction would drop
// it, but the pool itself is left to go with the process: threads outside it
// (a project walk, a tool server's launch, a blocking job past its grace)
// hand their results to the task pool whenever they finish, the process's
// end included, and such a late result must land in a stopped pool, not in
// freed memory.
class LastingPool {
 public:
  LastingPool() : pool_(new asio::thread_pool(worker_count())) {}
  LastingPool(const LastingPool&) = delete;
  LastingPool& operator=(const LastingPool&) = delete;

  ~LastingPool() {
    pool_->stop();
    std::promise<void> joined;
    auto done = joined.get_future();
    std::thread([pool = pool_, joined = std::move(joined)]() mutable {
      pool->join();
      joined.set_value();
    }).detach();
    done.wait_for(kBlockingExitGrace);
  }

  asio::thread_pool& get() { return *pool_; }

 private:
  asio::thread_pool* pool_;
};

}  // namespace

asio::thread_pool& task_pool() {
  static LastingPool pool;
  return pool.get();
}

asio::thread_pool& blocking_pool() {
  static LastingPool pool;
  return pool.get();
}

void spawn(asio::awaitable<void> task) {
  asio::co_spawn(task_pool(), std::move(task), [](std::exception_ptr error) {
    if (!error) return;
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "task ended with an exception: %s\n", e.what());
    } catch (...) {
      std::fprintf(stderr, "task ended with an unknown exception\n");
    }
  });
}

}  // namespace vc::runtime
