// The asynchronous runtime: a task pool on which commands run as coroutines,
// and a blocking pool for work that must not hold a task worker (git, index
// writes, directory removal).
//
//   vc::runtime::spawn([]() -> boost::asio::awaitable<void> {
//     auto n = co_await vc::runtime::run_blocking([] { return slow_count(); });
//     ...
//   });
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <cstddef>
#include <type_traits>
#include <utility>

namespace vc::runtime {

namespace asio = boost::asio;

// Worker pools live for the whole process; they are created on first use.
asio::thread_pool& task_pool();
asio::thread_pool& blocking_pool();

// Runs a coroutine detached on the task pool. Nobody waits for it; an escaping
// exception is logged and swallowed so one task cannot take the process down.
void spawn(asio::awaitable<void> task);

// Runs `fn` on the blocking pool and resumes the awaiting coroutine with its
// result (or rethrows what it threw). Pass a named function object, moved: a
// temporary lambda with captures inside the co_await expression is destroyed
// twice by g++ 12.
template <class Fn>
asio::awaitable<std::invoke_result_t<Fn>> run_blocking(Fn fn) {
  using R = std::invoke_result_t<Fn>;
  // Not a coroutine itself, and `fn` travels as a coroutine parameter rather
  // than a lambda capture, for the same g++ 12 fault.
  auto run = [](Fn fn) -> asio::awaitable<R> { co_return fn(); };
  return asio::co_spawn(blocking_pool(), run(std::move(fn)), asio::use_awaitable);
}

// Number of threads in each pool (at least 2 each).
std::size_t worker_count();

}  // namespace vc::runtime
