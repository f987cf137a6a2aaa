// Work that gets a thread of its own rather than a pool worker: the awaiting
// coroutine is suspended, not its worker, and resumes on its own executor
// once the thread has finished. An exception that ends the thread comes back
// as the failure instead of crossing into the coroutine.
//
//   auto rows = co_await vc::runtime::run_on_own_thread([config] { return walk(config); });
//   if (!rows) ...;   // the thread ended abnormally
#pragma once

#include <boost/asio/async_result.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/associated_executor.hpp>

#include <exception>
#include <memory>
#include <thread>

#include "platform/result/result.h"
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

template <class Fn>
asio::awaitable<Result<std::invoke_result_t<Fn>, std::exception_ptr>> run_on_own_thread(Fn fn) {
  using Outcome = Result<std::invoke_result_t<Fn>, std::exception_ptr>;
  // Not a coroutine itself: the work travels as an initiation argument, and
  // the initiation captures nothing.
  return asio::async_initiate<decltype(asio::use_awaitable), void(Outcome)>(
      [](auto handler, Fn work) {
        auto executor = asio::get_associated_executor(handler);
        using Job = detail::OwnThreadJob<decltype(executor), Fn, decltype(handler), Outcome>;
        auto job = std::make_unique<Job>(Job{executor, std::move(work), std::move(handler)});
        try {
          std::thread([raw = job.get()] {
            std::unique_ptr<Job> owned(raw);
            Outcome outcome = [&]() -> Outcome {
              try {
                return owned->work();
              } catch (...) {
                return fail(std::current_exception());
              }
            }();
            owned->finish(std::move(outcome));
          }).detach();
          job.release();
        } catch (...) {
          job->finish(fail(std::current_exception()));  // no thread could be started
        }
      },
      asio::use_awaitable, std::move(fn));
}

}  // namespace vc::runtime
