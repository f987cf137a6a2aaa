// A mutex that suspends the awaiting coroutine instead of blocking its thread.
// A capacity-1 concurrent channel holds the single permit: sending takes it,
// receiving gives it back.
//
//   AsyncMutex mutex;
//   auto guard = co_await mutex.scoped_lock();   // released when guard dies
#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/error_code.hpp>

#include <optional>

#include "runtime.h"

namespace vc::runtime {

class AsyncMutex {
 public:
  class Guard {
   public:
    explicit Guard(AsyncMutex* mutex) : mutex_(mutex) {}
    Guard(Guard&& other) noexcept : mutex_(std::exchange(other.mutex_, nullptr)) {}
    Guard& operator=(Guard&&) = delete;
    ~Guard() {
      if (mutex_) mutex_->unlock();
    }

   private:
    AsyncMutex* mutex_;
  };

  AsyncMutex() : permit_(task_pool().get_executor(), 1) {}

  asio::awaitable<void> lock() {
    // A free permit is taken at once: suspending would cost a trip through
    // the pool's queue. A waiter's send completes inside unlock(), so a
    // newcomer never overtakes it.
    if (permit_.try_send(boost::system::error_code{})) co_return;
    co_await permit_.async_send(boost::system::error_code{}, asio::use_awaitable);
  }

  void unlock() { permit_.try_receive([](boost::system::error_code) {}); }

  asio::awaitable<Guard> scoped_lock() {
    co_await lock();
    co_return Guard(this);
  }

 private:
  asio::experimental::concurrent_channel<void(boost::system::error_code)> permit_;
};

}  // namespace vc::runtime
