#include "dispatch.h"

#include <fmt/format.h>

#include <algorithm>

namespace vc::app {
namespace {

constexpr std::string_view kPluginPrefix = "plugin:";

}  // namespace

std::string command_not_found_text(std::string_view command) {
  return fmt::format("Command {} not found", command);
}

Dispatcher::Dispatcher(std::vector<plugins::Plugin> plugins, InvokeHandler invoke_handler,
                       acl::GrantTable grants)
    : plugins_(std::move(plugins)),
      invoke_handler_(std::move(invoke_handler)),
      grants_(std::move(grants)) {}

void Dispatcher::dispatch(ipc::InvokeMessage message) const {
  if (message.command().starts_with(kPluginPrefix)) return dispatch_plugin_call(std::move(message));
  const std::string command = message.command();
  // The handler moves the message out only when it takes it.
  if (invoke_handler_ && invoke_handler_(message)) return;
  message.answer(ipc::Answer::failure_text(command_not_found_text(command)));
}

void Dispatcher::dispatch_plugin_call(ipc::InvokeMessage message) const {
  const std::string key = message.command();
  auto access = acl::check(grants_, message.window_label(), /*from_app_origin=*/true, key);
  if (!access) return message.answer(ipc::Answer::failure_text(access.error()));

  const std::string_view target = std::string_view(key).substr(kPluginPrefix.size());
  const auto bar = target.find('|');
  const std::string_view group = target.substr(0, bar);
  const std::string_view command = bar == std::string_view::npos ? std::string_view() : target.substr(bar + 1);
  auto plugin = std::find_if(plugins_.begin(), plugins_.end(),
                             [group](const plugins::Plugin& p) { return p.name == group; });
  // The plugin takes the message by value; this copy shares its one-time
  // reply, so a plugin that has no such command can still be answered.
  const ipc::InvokeMessage answer_to = message;
  if (bar != std::string_view::npos && plugin != plugins_.end() && plugin->call &&
      plugin->call(command, std::move(message), *access))
    return;
  answer_to.answer(ipc::Answer::failure_text(command_not_found_text(key)));
}

}  // namespace vc::app
