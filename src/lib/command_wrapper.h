// The generic half of every command wrapper: extract the arguments in order,
// stop at the first that fails, await the body, encode its outcome and answer.
//
//   co_await run_command(std::move(message), {"appHandle", "id", "pathStr"},
//                        std::function(index_files));
#pragma once

#include <array>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include <boost/asio/awaitable.hpp>

#include "platform/ipc/args.h"
#include "platform/ipc/invoke.h"
#include "platform/result/result.h"

namespace vc::lib {

namespace asio = boost::asio;
using ipc::Json;

// What a command body may finish with.
using Unit = Result<void, std::string>;
using Value = Result<Json, std::string>;

// JSON the body has written itself, for answers whose exact form Json cannot
// give: a fixed key order, or 32-bit floats in their shortest form.
struct JsonText {
  std::string text;
};
using Serialised = Result<JsonText, std::string>;

namespace detail {

template <class T>
Result<T, std::string> take(const ipc::InvokeMessage& message, std::string_view key) {
  if constexpr (std::is_same_v<T, ipc::AppHandle>) {
    return message.app();
  } else {
    return ipc::extract<T>(message, key);
  }
}

template <class... Args, std::size_t... I>
Result<std::tuple<Args...>, std::string> take_all(const ipc::InvokeMessage& message,
                                                  const std::array<std::string_view, sizeof...(Args)>& keys,
                                                  std::index_sequence<I...>) {
  std::tuple<std::optional<Args>...> slots;
  std::string error;
  auto fill = [&]<std::size_t N>() {
    using T = std::tuple_element_t<N, std::tuple<Args...>>;
    auto value = take<T>(message, keys[N]);
    if (!value) {
      error = std::move(value).error();
      return false;
    }
    std::get<N>(slots).emplace(std::move(*value));
    return true;
  };
  (void)fill;  // unused for commands without arguments
  if (!(fill.template operator()<I>() && ...)) return fail(std::move(error));
  return std::tuple<Args...>(std::move(*std::get<I>(slots))...);
}

inline ipc::Answer encode(Unit outcome) {
  if (!outcome) return ipc::Answer::failure_text(outcome.error());
  return ipc::Answer::success(nullptr);
}

inline ipc::Answer encode(Value outcome) {
  if (!outcome) return ipc::Answer::failure_text(outcome.error());
  return ipc::Answer::success(*outcome);
}

inline ipc::Answer encode(Serialised outcome) {
  if (!outcome) return ipc::Answer::failure_text(outcome.error());
  return ipc::Answer{true, std::move(outcome->text)};
}

}  // namespace detail

template <class Outcome, class... Args>
asio::awaitable<void> run_command(
    ipc::InvokeMessage message, std::array<std::string_view, sizeof...(Args)> keys,
    std::function<asio::awaitable<Outcome>(Args...)> body) {
  auto args = detail::take_all<Args...>(message, keys, std::index_sequence_for<Args...>{});
  if (!args) {
    message.answer(ipc::Answer::failure_text(args.error()));
    co_return;
  }
  // An exception escaping a body would end the task unseen and leave the
  // page's call waiting for ever; it is answered as the body's failure.
  ipc::Answer answer;
  try {
    answer = detail::encode(co_await std::apply(body, std::move(*args)));
  } catch (const std::exception& e) {
    answer = ipc::Answer::failure_text(e.what());
  }
  message.answer(std::move(answer));
}

}  // namespace vc::lib
