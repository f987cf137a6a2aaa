#include "runtime.h"

#include <algorithm>
#include <cstdio>
#include <exception>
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

asio::thread_pool& blocking_pool() {
  static asio::thread_pool pool(worker_count());
  return pool;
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
