// The page's side of the invoke channel as the host reads and answers it.
// The page posts {cmd, args} (a JSON object of arguments) or {cmd, bytes}
// (an array of octets), with the key of its start; the host answers with the
// JSON text of {ok: true, value} or {ok: false, error}, or for a large answer
// with {shared: token}, naming the answer it handed to the page's extension.
// The channel's script parses the text or takes the shared answer, so the
// page's sender resolves to the answer object either way.
//
//   const std::string key = vc::webview::new_page_key();
//   add_top_frame_script(vc::webview::invoke_channel_script(key, driven));
//   auto call = vc::webview::parse_page_call(json_text, key);
//   if (!call) reply_error(call.error());
//   ... vc::webview::encode_answer(answer) is the JSON text the promise receives.
#pragma once

#include <array>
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

// The script message carries no frame, and every frame of the view, an
// about:blank one of the page's own included, can post to the channel. So
// the main frame alone learns a random key, from a script the host runs
// in it before any of the page's, and a message without it is refused.
std::string new_page_key();

// Holds the key and the extension's take function in a closure and puts a
// sender that adds the key on the window as __VEMORA_INVOKE__, for the page
// to take away as its first script loads. Under a WebDriver the sender
// stays, for the driver's own scripts.
std::string invoke_channel_script(std::string_view key, bool keep_for_driver);

inline constexpr std::string_view kForeignFrameRefusal =
    "invoke is only accepted from the main frame of the app's own page";

Result<PageCall, std::string> parse_page_call(std::string_view json_text, std::string_view key);

// The JSON text the channel receives for an answer: {"ok":true,"value":…} or
// {"ok":false,"error":…}, the answer's own text between head and tail.
std::string encode_answer(ipc::Answer answer);
inline constexpr std::string_view kValueAnswerHead = R"({"ok":true,"value":)";
inline constexpr std::string_view kErrorAnswerHead = R"({"ok":false,"error":)";
inline constexpr std::string_view kAnswerTail = "}";

// The outside services the page connects to, each at the service's own
// origin unless its environment variable sets another address.
struct PageEndpoint {
  const char* page_name;  // its member of window.__VEMORA_ENDPOINTS__
  const char* variable;
  const char* service_origin;
};
inline constexpr std::array<PageEndpoint, 4> kPageEndpoints = {{
    {"openaiBaseUrl", "VEMORA_OPENAI_BASE_URL", "https://api.openai.com"},
    {"anthropicBaseUrl", "VEMORA_ANTHROPIC_BASE_URL", "https://api.anthropic.com"},
    {"geminiBaseUrl", "VEMORA_GEMINI_BASE_URL", "https://generativelanguage.googleapis.com"},
    {"modelsUrl", "VEMORA_MODELS_URL", "https://models.vemora.chat"},
}};

// The script that hands the page its endpoint overrides before any of its own
// scripts run: only the variables that are set, as JSON string values.
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;
std::string endpoints_script(const EnvLookup& env);

}  // namespace vc::webview
