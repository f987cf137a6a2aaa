#include "credentials_plugin.h"

#include <libsecret/secret.h>

#include <fmt/format.h>

#include <memory>
#include <optional>

#include "platform/ipc/args.h"
#include "platform/plugins/answer.h"

namespace vc::plugins::credentials {
namespace {

using ipc::Json;
using Outcome = Result<Json, std::string>;

const SecretSchema* api_key_schema() {
  static const SecretSchema schema = {
      "com.vemora.chat.ApiKey",
      SECRET_SCHEMA_NONE,
      {{"provider", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &schema;
}

struct Unref {
  void operator()(GError* error) const { g_error_free(error); }
  void operator()(GHashTable* table) const { g_hash_table_unref(table); }
  void operator()(SecretValue* value) const { secret_value_unref(value); }
};
template <class T>
using Owned = std::unique_ptr<T, Unref>;

Owned<GHashTable> attributes(const std::string& provider) {
  return Owned<GHashTable>(secret_attributes_build(api_key_schema(), "provider", provider.c_str(), nullptr));
}

// The service's own text; it never contains the secret.
std::string reason(GError* error) {
  Owned<GError> owned(error);
  return owned ? owned->message : "unknown error";
}

Outcome read_failure(const std::string& provider, const std::string& why) {
  return fail(fmt::format("Could not read the API key for {} from the system keyring: {}",
                          provider, why));
}

// One search that unlocks and loads the secrets answers all three cases at
// once: a key, no entry, or entries left locked because the unlock prompt
// was dismissed or could not be shown (a plain lookup answers "nothing" for
// those, as if the key were missing). The Secret Service is always asked
// directly over D-Bus, so a missing service is an error rather than a
// fall-back to some local file.
Outcome get(const std::string& provider) {
  GError* error = nullptr;
  GList* items = secret_service_search_sync(
      nullptr, api_key_schema(), attributes(provider).get(),
      static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK |
                                     SECRET_SEARCH_LOAD_SECRETS),
      nullptr, &error);
  if (error) return read_failure(provider, reason(error));
  std::optional<std::string> key;
  bool locked = false;
  for (GList* item = items; item && !key; item = item->next) {
    Owned<SecretValue> value(secret_item_get_secret(SECRET_ITEM(item->data)));
    if (value) {
      gsize length = 0;
      const gchar* text = secret_value_get(value.get(), &length);
      key.emplace(text, length);
    }
    locked = locked || secret_item_get_locked(SECRET_ITEM(item->data));
  }
  g_list_free_full(items, g_object_unref);
  if (key) return Json(std::move(*key));
  if (locked) return read_failure(provider, "the keyring is locked");
  return Json(nullptr);
}

Outcome set(const std::string& provider, const std::string& key) {
  GError* error = nullptr;
  if (key.empty()) {
    secret_service_clear_sync(nullptr, api_key_schema(), attributes(provider).get(), nullptr,
                              &error);
    if (error)
      return fail(fmt::format("Could not remove the API key for {} from the system keyring: {}",
                              provider, reason(error)));
    return Json(nullptr);
  }
  Owned<SecretValue> value(secret_value_new(key.data(), static_cast<gssize>(key.size()), "text/plain"));
  std::string label = fmt::format("Vemora Chat API key ({})", provider);
  bool stored = secret_service_store_sync(nullptr, api_key_schema(), attributes(provider).get(),
                                          SECRET_COLLECTION_DEFAULT, label.c_str(), value.get(),
                                          nullptr, &error);
  // A dismissed unlock prompt leaves the service there but the keyring shut.
  if (!stored && g_error_matches(error, SECRET_ERROR, SECRET_ERROR_IS_LOCKED)) {
    g_error_free(error);
    return fail(fmt::format("Could not store the API key for {}: the keyring is locked", provider));
  }
  if (!stored)
    return fail(fmt::format(
        "Could not store the API key for {}: the system keyring (Secret Service) is not "
        "available: {}",
        provider, reason(error)));
  return Json(nullptr);
}

}  // namespace

Plugin plugin() {
  Plugin plugin;
  plugin.name = "credentials";
  plugin.init = [](const ipc::AppHandle&, const Json&) -> Result<void, std::string> { return {}; };
  plugin.call = [](std::string_view command, ipc::InvokeMessage message, const acl::Access&) {
    if (command != "get" && command != "set") return false;
    auto provider = ipc::extract<std::string>(message, "provider");
    if (!provider) return message.answer(ipc::Answer::failure_text(provider.error())), true;
    if (command == "get") {
      auto job = [provider = *provider] { return get(provider); };
      answer_blocking(std::move(message), std::move(job));
      return true;
    }
    auto key = ipc::extract<std::string>(message, "key");
    if (!key) return message.answer(ipc::Answer::failure_text(key.error())), true;
    auto job = [provider = *provider, key = *key] { return set(provider, key); };
    answer_blocking(std::move(message), std::move(job));
    return true;
  };
  return plugin;
}

}  // namespace vc::plugins::credentials
