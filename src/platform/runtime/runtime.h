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

#include <chrono>
#include <cstddef>
#include <type_traits>
#include <utility>

namespace vc::runtime {

namespace asio = boost::asio;

// Worker pools live for the whole process; they are created on first use.
// The process's end waits for each pool's work in progress (the blocking
// pool's jobs, above all) for at most this long, then ends without it.
inline constexpr std::chrono::seconds kBlockingExitGrace{10};
asio::thread_pool& task_pool();
asio::thread_pool& blocking_pool();

// Runs a coroutine detached on the task pool. Nobody waits for it; an escaping
// exception is logged and swallowed so one task cannot take the process down.
void spawn(asio::awaitable<void> task);

namespace detail {

// The job lives in this coroutine's frame as a parameter.
template <class Fn>
asio::awaitable<std::invoke_result_t<Fn>> call(Fn fn) {
  co_return fn();
}

}  // namespace detail

// Runs `fn` on the blocking pool and resumes the awaiting coroutine with its
// result (or rethrows what it threw).
//
// g++ 12 destroys a temporary that has a destructor twice when it sits inside
// a co_await expression. So this is no coroutine, and a caller whose job
// captures anything (a string, a path, a shared pointer) binds the awaitable
// to a local first:
//
//   auto job = run_blocking([path] { return remove(path); });
//   auto removed = co_await std::move(job);
template <class Fn>
asio::awaitable<std::invoke_result_t<Fn>> run_blocking(Fn fn) {
  return asio::co_spawn(blocking_pool(), detail::call(std::move(fn)), asio::use_awaitable);
}

// Number of threads in each pool (at least 2 each).
std::size_t worker_count();

}  // namespace vc::runtime
