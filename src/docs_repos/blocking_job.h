// A blocking job whose failure to complete (it threw, or the pool dropped it)
// is a value the command can report, not an exception.
//
//   auto job = run_job([path] { return remove_dir(path); });
//   auto done = co_await std::move(job);  // not inside the co_await: see run_blocking
//   if (auto* failure = std::get_if<JobFailure>(&done)) ...
#pragma once

#include <exception>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include <boost/asio/awaitable.hpp>

#include "platform/runtime/runtime.h"

namespace vc::docs_repos {

struct JobFailure {
  std::string text;
};

template <class Fn>
boost::asio::awaitable<std::variant<std::invoke_result_t<Fn>, JobFailure>> run_job(Fn fn) {
  using Done = std::variant<std::invoke_result_t<Fn>, JobFailure>;
  try {
    auto job = runtime::run_blocking(std::move(fn));
    co_return Done(std::in_place_index<0>, co_await std::move(job));
  } catch (const std::exception& error) {
    co_return Done(JobFailure{error.what()});
  } catch (...) {
    co_return Done(JobFailure{"the job ended without a result"});
  }
}

}  // namespace vc::docs_repos
