#include "page_protocol.h"

#include <charconv>
#include <random>
#include <utility>

#include <fmt/format.h>

#include "page_extension.h"

namespace vc::webview {
namespace {

Result<ipc::Bytes, std::string> octets(const ipc::Json& array) {
  if (!array.is_array()) return fail(std::string("`bytes` must be an array of octets"));
  ipc::Bytes bytes;
  bytes.reserve(array.size());
  for (const ipc::Json& item : array) {
    if (!item.is_number_unsigned() || item.get<std::uint64_t>() > 255)
      return fail(std::string("`bytes` must be an array of octets"));
    bytes.push_back(static_cast<std::uint8_t>(item.get<std::uint64_t>()));
  }
  return bytes;
}

std::optional<unsigned> escaped_unit(std::string_view text, std::size_t at) {
  if (text.size() < at + 6 || text[at] != '\\' || text[at + 1] != 'u') return std::nullopt;
  unsigned unit = 0;
  auto digits = text.substr(at + 2, 4);
  auto [end, error] = std::from_chars(digits.data(), digits.data() + 4, unit, 16);
  if (error != std::errc() || end != digits.data() + 4) return std::nullopt;
  return unit;
}

bool is_high(unsigned unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low(unsigned unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// JSON.stringify escapes an unpaired UTF-16 surrogate as "\ud83d", which has
// no UTF-8 form and which the JSON parser refuses, losing the whole call for
// one broken character. Each such escape becomes U+FFFD instead.
std::string with_paired_surrogates(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    if (text[at] != '\\' || at + 1 >= text.size()) {
      out += text[at++];
      continue;
    }
    auto unit = escaped_unit(text, at);
    if (!unit || !(is_high(*unit) || is_low(*unit))) {
      out.append(text.substr(at, 2));  // any other escape, "\\" included
      at += 2;
      continue;
    }
    auto next = escaped_unit(text, at + 6);
    if (is_high(*unit) && next && is_low(*next)) {
      out.append(text.substr(at, 12));
      at += 12;
      continue;
    }
    out += "\\ufffd";
    at += 6;
  }
  return out;
}

// The page writes every other character as it stands, so a call without
// such an escape, nearly every one, is parsed without a copy.
bool may_hold_surrogate_escape(std::string_view text) {
  return text.find("\\ud") != std::string_view::npos || text.find("\\uD") != std::string_view::npos;
}

// Takes as long for a wrong key as for a nearly right one.
bool same_key(std::string_view given, std::string_view key) {
  if (given.size() != key.size()) return false;
  unsigned char difference = 0;
  for (std::size_t at = 0; at < key.size(); ++at)
    difference |= static_cast<unsigned char>(given[at] ^ key[at]);
  return difference == 0;
}

}  // namespace

std::string new_page_key() {
  std::random_device source;
  std::string key;
  for (int word = 0; word < 8; ++word) key += fmt::format("{:08x}", source());
  return key;
}

std::string invoke_channel_script(std::string_view key, bool keep_for_driver) {
  // The sender is made from the channel as it is before any other script
  // runs, so a later change to the handler or to Function.prototype does
  // not see the key. The extension's take function is kept here alone.
  return fmt::format(
      R"js((() => {{
  const handler = window.webkit.messageHandlers.invoke;
  const post = handler.postMessage.bind(handler);
  const parse = JSON.parse;
  const take = window.{1};
  delete window.{1};
  const key = "{0}";
  const answer = (text) => {{
    const reply = parse(text);
    return reply.shared === undefined ? reply : take(reply.shared);
  }};
  Object.defineProperty(window, "__VEMORA_INVOKE__", {{
    configurable: {2},
    value: (message) => post({{ ...message, key }}).then(answer),
  }});
}})();)js",
      key, kTakeAnswerProperty, keep_for_driver ? "false" : "true");
}

Result<PageCall, std::string> parse_page_call(std::string_view json_text, std::string_view key) {
  ipc::Json message =
      may_hold_surrogate_escape(json_text)
          ? ipc::Json::parse(with_paired_surrogates(json_text), nullptr, /*allow_exceptions=*/false)
          : ipc::Json::parse(json_text, nullptr, /*allow_exceptions=*/false);
  if (!message.is_object()) return fail(std::string("invoke message must be a JSON object"));
  auto given = message.find("key");
  if (given == message.end() || !given->is_string() || !same_key(given->get_ref<const std::string&>(), key))
    return fail(std::string(kForeignFrameRefusal));
  auto cmd = message.find("cmd");
  if (cmd == message.end() || !cmd->is_string())
    return fail(std::string("invoke message has no command name"));
  if (auto bytes = message.find("bytes"); bytes != message.end()) {
    auto payload = octets(*bytes);
    if (!payload) return fail(std::move(payload).error());
    return PageCall{cmd->get<std::string>(), std::move(*payload)};
  }
  auto args = message.find("args");
  ipc::Json payload = args == message.end() ? ipc::Json::object() : std::move(*args);
  return PageCall{cmd->get<std::string>(), std::move(payload)};
}

std::string encode_answer(ipc::Answer answer) {
  // answer.json is already serialised JSON; it is spliced in, not re-parsed,
  // and the envelope is written around it in its own buffer: an answer can
  // be tens of MB, and a second buffer would cost its copy and its pages.
  const std::string_view head = answer.ok ? kValueAnswerHead : kErrorAnswerHead;
  std::string text = std::move(answer.json);
  text.reserve(head.size() + text.size() + kAnswerTail.size());
  text.insert(0, head);
  text += kAnswerTail;
  return text;
}

std::string endpoints_script(const EnvLookup& env) {
  ipc::Json endpoints = ipc::Json::object();
  for (const PageEndpoint& endpoint : kPageEndpoints)
    if (auto value = env(endpoint.variable)) endpoints[endpoint.page_name] = *value;
  // Invalid UTF-8 in a variable is replaced rather than allowed to throw.
  return "window.__VEMORA_ENDPOINTS__ = " +
         endpoints.dump(-1, ' ', false, ipc::Json::error_handler_t::replace) + ";";
}

}  // namespace vc::webview
