// Work that gets a thread of its own rather than a pool worker: the awaiting
// coroutine is suspended, not its worker, and resumes on its own executor
// once the thread has finished. The result has the shape of a blocking job's
// (runtime.h): an exception that ends the thread, or a thread that could not
// be started, comes back as the failure instead of crossing into the
// coroutine.
//
//   auto walking = vc::runtime::run_on_own_thread([config] { return walk(config); });
//   auto rows = co_await std::move(walking);
//   if (!rows) ...;   // the thread ended abnormally
#pragma once

#include <boost/asio/async_result.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/associated_executor.hpp>

#include <memory>
#include <thread>

#include "runtime.h"

namespace vc::runtime {

namespace detail {

template <class Executor, class Fn, class Handler, class Outcome>
struct OwnThreadJob {
  Executor resume_on;
  Fn work;
  Handler done;

  void finish(Outcome outcome) {
    asio::post(resume_on, [done = std::move(done), outcome = std::move(outcome)]() mutable {
      std::move(done)(std::move(outcome));
    });
  }
};

}  // namespace detail

// Not a coroutine itself, for the reason run_blocking gives.
template <class Fn>
asio::awaitable<JobResult<std::invoke_result_t<Fn&>>> run_on_own_thread(Fn fn) {
  using Outcome = JobResult<std::invoke_result_t<Fn&>>;
  return asio::async_initiate<decltype(asio::use_awaitable), void(Outcome)>(
      [](auto handler, Fn work) {
        auto executor = asio::get_associated_executor(handler);
        using Job = detail::OwnThreadJob<decltype(executor), Fn, decltype(handler), Outcome>;
        auto job = std::make_unique<Job>(Job{executor, std::move(work), std::move(handler)});
        try {
          std::thread([raw = job.get()] {
            std::unique_ptr<Job> owned(raw);
            Outcome outcome = detail::outcome_of(owned->work);
            owned->finish(std::move(outcome));
          }).detach();
          job.release();
        } catch (const std::exception& error) {
          job->finish(fail(JobFailure{error.what()}));  // no thread could be started
        }
      },
      asio::use_awaitable, std::move(fn));
}

}  // namespace vc::runtime
