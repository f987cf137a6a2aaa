// The asynchronous runtime: a task pool on which commands run as coroutines,
// and a blocking pool for work that must not hold a task worker (git, index
// writes, directory removal).
//
//   vc::runtime::spawn([]() -> boost::asio::awaitable<void> {
//     auto counting = vc::runtime::run_blocking([] { return slow_count(); });
//     auto n = co_await std::move(counting);
//     if (!n) ... n.error().text ...;
//   });
#pragma once

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <chrono>
#include <cstddef>
#include <exception>
#include <string>
#include <type_traits>
#include <utility>

#include "platform/result/result.h"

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

// What kept a blocking job from handing back its value: it threw (the
// exception's text), or it ended without one.
struct JobFailure {
  std::string text;
};

// A job's value, or its failure. The value needs no default: the result is
// built once, where the job ends.
template <class T>
using JobResult = Result<T, JobFailure>;

namespace detail {

// Runs `work` to its end and never throws.
template <class Fn>
JobResult<std::invoke_result_t<Fn&>> outcome_of(Fn& work) {
  try {
    if constexpr (std::is_void_v<std::invoke_result_t<Fn&>>) {
      work();
      return {};
    } else {
      return work();
    }
  } catch (const std::exception& error) {
    return fail(JobFailure{error.what()});
  } catch (...) {
    return fail(JobFailure{"the job ended without a result"});
  }
}

}  // namespace detail

// Runs `fn` on the blocking pool and resumes the awaiting coroutine on its own
// executor with the job's result; nothing is thrown into the coroutine.
//
// g++ 12 destroys a temporary that has a destructor twice when it sits
// inside a co_await (or co_return) expression. So this is no coroutine: the
// job travels as an initiation argument and the initiation captures nothing.
// And everywhere in this code an awaitable whose arguments own anything (a
// string, a path, a shared pointer, a lambda's captures) is bound to a local
// first and awaited from there; the same holds for a value handed to
// co_return:
//
//   auto job = run_blocking([path] { return remove(path); });
//   auto removed = co_await std::move(job);
//   if (!removed) ... removed.error().text ...;
template <class Fn>
asio::awaitable<JobResult<std::invoke_result_t<Fn&>>> run_blocking(Fn fn) {
  using Outcome = JobResult<std::invoke_result_t<Fn&>>;
  return asio::async_initiate<decltype(asio::use_awaitable), void(Outcome)>(
      [](auto handler, Fn work) {
        asio::post(blocking_pool(), [handler = std::move(handler), work = std::move(work)]() mutable {
          Outcome outcome = detail::outcome_of(work);
          auto resume_on = asio::get_associated_executor(handler);
          asio::post(resume_on, [handler = std::move(handler), outcome = std::move(outcome)]() mutable {
            std::move(handler)(std::move(outcome));
          });
        });
      },
      asio::use_awaitable, std::move(fn));
}

// Number of threads in each pool (at least 2 each).
std::size_t worker_count();

}  // namespace vc::runtime
