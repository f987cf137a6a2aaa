// The page's side of the invoke channel as the host reads and answers it.
// The page posts {cmd, args} (a JSON object of arguments) or {cmd, bytes}
// (an array of octets); the host answers with the JSON text of
// {ok: true, value} or {ok: false, error}, which the page parses.
//
//   auto call = vc::webview::parse_page_call(json_text);
//   if (!call) reply_error(call.error());
//   ... vc::webview::encode_answer(answer) is the JSON text the promise receives.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ipc/invoke.h"
#include "platform/result/result.h"

namespace vc::webview {

struct PageCall {
  std::string command;
  ipc::Payload payload;
};

Result<PageCall, std::string> parse_page_call(std::string_view json_text);

std::string encode_answer(const ipc::Answer& answer);

// The script that hands the page its endpoint overrides before any of its own
// scripts run: only the variables that are set, as JSON string values.
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;
std::string endpoints_script(const EnvLookup& env);

}  // namespace vc::webview
