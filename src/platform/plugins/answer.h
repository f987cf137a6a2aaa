// Answers a plugin call from the blocking pool, so that file, database and
// keyring work never holds the GTK main thread or a task worker.
//
//   answer_blocking(std::move(message), [path] { return read(path); });
#pragma once

#include <string>
#include <type_traits>
#include <utility>

#include "platform/ipc/invoke.h"
#include "platform/result/result.h"
#include "platform/runtime/runtime.h"

namespace vc::plugins {

// An answer the work has written as JSON text itself, passed on as it is.
struct JsonText {
  std::string text;
};

// `work` returns Result<J, std::string> with J a JSON type (ordered or not)
// or JsonText: the answer or the error text.
template <class Work>
void answer_blocking(ipc::InvokeMessage message, Work work) {
  runtime::spawn([](ipc::InvokeMessage message, Work work) -> runtime::asio::awaitable<void> {
    auto job = runtime::run_blocking([work = std::move(work)]() mutable {
      auto outcome = work();
      if (!outcome) return ipc::Answer::failure_text(outcome.error());
      if constexpr (std::is_same_v<std::decay_t<decltype(*outcome)>, JsonText>)
        return ipc::Answer{true, std::move(outcome->text)};
      else
        return ipc::Answer{true, ipc::dump_lenient(*outcome)};
    });
    auto answer = co_await std::move(job);
    message.answer(answer ? std::move(*answer) : ipc::Answer::failure_text(answer.error().text));
  }(std::move(message), std::move(work)));
}

}  // namespace vc::plugins
