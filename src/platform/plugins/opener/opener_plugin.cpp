/*
 * Serves the opener plugin's three commands by handing addresses to the desktop through GIO. The
 * call handler picks the argument key, returns false for any other command, and passes run to
 * answer_blocking with owned copies of the command, argument and access. run checks a URL or path
 * against the call's access. A path becomes a file URI through file_uri, and is then either
 * launched or revealed. reveal asks the session bus file manager to show the item and falls back
 * to launching the parent folder's URI.
 */
#include "opener_plugin.h"

#include <gio/gio.h>

#include <fmt/format.h>

#include <filesystem>
#include <memory>

#include "platform/ipc/args.h"
#include "platform/plugins/answer.h"
#include "platform/plugins/path_scope.h"

namespace vc::plugins::opener {
namespace {

using ipc::Json;
using Outcome = Result<Json, std::string>;

// These deleters let unique_ptr free GLib errors and strings on every return path, including early
// failures.
struct GErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, GErrorFree>;
struct GFree {
  void operator()(void* data) const { g_free(data); }
};
using OwnedText = std::unique_ptr<char, GFree>;

Outcome launch(const std::string& uri) {
  GError* raw = nullptr;
  // Success answers JSON null; if GLib reports failure without setting an error, the message says
  // "unknown error".
  if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &raw)) return Json(nullptr);
  ErrorPtr error(raw);
  return fail(fmt::format("Failed to open {}: {}", uri, error ? error->message : "unknown error"));
}

Result<std::string, std::string> file_uri(const std::filesystem::path& path) {
  GError* raw = nullptr;
  OwnedText uri(g_filename_to_uri(path.c_str(), nullptr, &raw));
  ErrorPtr error(raw);
  if (!uri) return fail(fmt::format("Failed to open {}: {}", path.string(), error->message));
  return std::string(uri.get());
}

// Asks the file manager to show the item selected in its folder; without a
// file manager on the session bus, the folder itself is opened.
Outcome reveal(const std::filesystem::path& path) {
  auto uri = file_uri(path);
  if (!uri) return fail(uri.error());
  GError* raw = nullptr;
  // A bus failure is never reported: bus_error only frees it, and control falls through to the
  // parent-folder fallback.
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw);
  ErrorPtr bus_error(raw);
  if (bus) {
    const char* items[] = {uri->c_str(), nullptr};
    raw = nullptr;
    // ShowItems takes the URI list and an empty startup id, waiting up to 5000 ms; any call error
    // leaves reply null and also falls back.
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
        "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", items, ""), nullptr,
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &raw);
    ErrorPtr call_error(raw);
    // The bus reference is dropped before the reply is checked, so it is released whether the call
    // succeeded or not.
    g_object_unref(bus);
    if (reply) {
      g_variant_unref(reply);
      return Json(nullptr);
    }
  }
  auto parent = file_uri(path.parent_path());
  if (!parent) return fail(parent.error());
  return launch(*parent);
}

Result<std::filesystem::path, std::string> checked_path(const std::string& raw,
                                                        const acl::Access& access) {
  if (auto path = path_in_scope(raw, access)) return *path;
  return fail("Not allowed to open path " + raw);
}

Outcome run(const std::string& command, const std::string& argument, const acl::Access& access) {
  if (command == "open_url") {
    if (!acl::url_allowed(access, argument)) return fail("Not allowed to open url " + argument);
    return launch(argument);
  }
  if (command == "open_path") {
    auto path = checked_path(argument, access);
    if (!path) return fail(path.error());
    auto uri = file_uri(*path);
    if (!uri) return fail(uri.error());
    return launch(*uri);
  }
  // Only reveal_item_in_dir reaches here, because plugin.call rejects every other command first.
  auto path = checked_path(argument, access);
  if (!path) return fail(path.error());
  return reveal(*path);
}

}  // namespace

Plugin plugin(Options options) {
  Plugin plugin;
  plugin.name = "opener";
  plugin.init = [](const ipc::AppHandle&, const Json&) -> Result<void, std::string> { return {}; };
  plugin.call = [](std::string_view command, ipc::InvokeMessage message,
                   const acl::Access& access) {
    // The key is picked before the command is validated; unknown commands still return false
    // below, so the framework reports them as not found.
    const char* key = command == "open_url" ? "url" : "path";
    if (command != "open_url" && command != "open_path" && command != "reveal_item_in_dir")
      return false;
    auto argument = ipc::extract<std::string>(message, key);
    // A missing or unreadable argument is answered as a failure, yet returns true because the
    // command itself exists.
    if (!argument) return message.answer(ipc::Answer::failure_text(argument.error())), true;
    // The job owns copies because command is a string_view and access a reference, neither
    // guaranteed to outlive this call.
    auto job = [command = std::string(command), argument = *argument, access] {
      return run(command, argument, access);
    };
    answer_blocking(std::move(message), std::move(job));
    return true;
  };
  if (options.open_links_in_page) plugin.page_script = std::string(link_click_script());
  return plugin;
}

}  // namespace vc::plugins::opener
