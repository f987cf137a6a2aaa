/*
 * Implements extract for four argument kinds on top of two helpers: lookup finds the key's value
 * in the payload, and convert turns it into the C++ type with nlohmann's get. Every failure goes
 * through invalid_args_text, so the page sees the key and command with the reason.
 */
#include "args.h"

#include <fmt/format.h>

namespace vc::ipc {
namespace {

// Finds the value under `key`, or the failure text when the payload has none.
Result<const Json*, std::string> lookup(const InvokeMessage& message, std::string_view key,
                                        bool missing_is_error) {
  const auto& command = message.command();
  // A bytes payload has no keys at all, so this is reported for any key, the optional kind
  // included.
  if (std::holds_alternative<Bytes>(message.payload())) {
    return fail(invalid_args_text(
        key, command,
        fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload",
                    command, key)));
  }
  const Json& object = std::get<Json>(message.payload());
  // A JSON payload that is not an object, such as [1,2], is treated as having no keys, so it reads
  // as missing rather than as a type error.
  if (object.is_object()) {
    // The key must match exactly; "pathstr" does not find "pathStr".
    if (auto it = object.find(key); it != object.end()) return &*it;
  }
  // A null pointer means "absent" and is returned only when the caller accepts a missing key.
  if (!missing_is_error) return static_cast<const Json*>(nullptr);
  return fail(invalid_args_text(key, command,
                                fmt::format("command {} missing required key {}", command, key)));
}

template <class T>
Result<T, std::string> convert(const InvokeMessage& message, std::string_view key,
                               const Json& value) {
  try {
    // get throws type_error on a mismatch, for example null where a string is wanted, and the
    // exception's text becomes the reason.
    return value.get<T>();
  } catch (const Json::exception& e) {
    return fail(invalid_args_text(key, message.command(), e.what()));
  }
}

}  // namespace

std::string invalid_args_text(std::string_view key, std::string_view command,
                              std::string_view reason) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command, reason);
}

template <>
Result<std::string, std::string> extract<std::string>(const InvokeMessage& message,
                                                       std::string_view key) {
  auto found = lookup(message, key, true);
  if (!found) return fail(std::move(found).error());
  return convert<std::string>(message, key, **found);
}

template <>
Result<std::optional<std::string>, std::string> extract<std::optional<std::string>>(
    const InvokeMessage& message, std::string_view key) {
  auto found = lookup(message, key, false);
  if (!found) return fail(std::move(found).error());
  // An absent key and a JSON null both give no value; any other value must convert to a string.
  if (!*found || (*found)->is_null()) return std::optional<std::string>{};
  auto text = convert<std::string>(message, key, **found);
  if (!text) return fail(std::move(text).error());
  return std::optional<std::string>(std::move(*text));
}

template <>
Result<std::vector<std::string>, std::string> extract<std::vector<std::string>>(
    const InvokeMessage& message, std::string_view key) {
  auto found = lookup(message, key, true);
  if (!found) return fail(std::move(found).error());
  // The conversion fails for null and for any element that is not a string.
  return convert<std::vector<std::string>>(message, key, **found);
}

template <>
Result<Json, std::string> extract<Json>(const InvokeMessage& message, std::string_view key) {
  auto found = lookup(message, key, true);
  if (!found) return fail(std::move(found).error());
  // Returns the value as found, so null is a valid result for this kind.
  return **found;
}

}  // namespace vc::ipc
