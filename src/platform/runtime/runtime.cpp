#include "runtime.h"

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

asio::thread_pool& task_pool() {
  static asio::thread_pool pool(worker_count());
  return pool;
}

namespace {

// At the process's end the jobs in progress are waited for, for a while: a
// job can be stuck in the OS past any end (a read from a server that stalled,
// which git does not time out), and the process must end all the same. The
// pool is then left to go with the process; jobs not yet started are dropped,
// as a pool's destruction would drop them.
class BlockingPool {
 public:
  BlockingPool() : pool_(new asio::thread_pool(worker_count())) {}
  BlockingPool(const BlockingPool&) = delete;
  BlockingPool& operator=(const BlockingPool&) = delete;

  ~BlockingPool() {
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

asio::thread_pool& blocking_pool() {
  static BlockingPool pool;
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
