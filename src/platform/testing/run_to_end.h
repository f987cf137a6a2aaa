// Runs a task on the runtime's task pool, as the bridge runs a command, and
// waits on the test's own thread for what it gives back.
//
//   auto tools = vc::testing::run_to_end(client->list_tools());
//
// A task that ends by an exception never gives a value: the wait then fails
// with std::future_error (broken promise) instead of blocking for ever.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <future>
#include <memory>
#include <utility>

#include "platform/runtime/runtime.h"

namespace vc::testing {

template <class T>
T run_to_end(boost::asio::awaitable<T> task) {
  auto done = std::make_shared<std::promise<T>>();
  auto future = done->get_future();
  runtime::spawn([](boost::asio::awaitable<T> t, std::shared_ptr<std::promise<T>> p) -> boost::asio::awaitable<void> {
    p->set_value(co_await std::move(t));
  }(std::move(task), done));
  return future.get();
}

}  // namespace vc::testing
