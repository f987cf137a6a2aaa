// Typed extraction of one command argument from an invoke payload by its
// camelCase key. The failure is the text the page receives.
//
//   auto path = vc::ipc::extract<std::string>(message, "pathStr");
//   if (!path) return message.answer(Answer::failure_text(path.error()));
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "invoke.h"
#include "platform/result/result.h"

namespace vc::ipc {

// Supported kinds: std::string (required), std::optional<std::string> (absent
// or null is no value), std::vector<std::string>, Json (any value, null kept).
template <class T>
Result<T, std::string> extract(const InvokeMessage& message, std::string_view key);

std::string invalid_args_text(std::string_view key, std::string_view command,
                              std::string_view reason);

}  // namespace vc::ipc
