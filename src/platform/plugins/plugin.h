// A plugin: a named group of page commands ("plugin:<name>|<command>") with an
// initialisation step run while the application is built.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/acl/acl.h"
#include "platform/ipc/invoke.h"
#include "platform/result/result.h"

namespace vc::plugins {

struct Plugin {
  std::string name;
  // Runs once, in registration order, before the window exists, with the
  // plugin's own settings from the application context (null when it has
  // none). A failure ends start-up with
  // "failed to initialize plugin `{name}`: {error}".
  std::function<Result<void, std::string>(const ipc::AppHandle&, const ipc::Json& config)> init;
  // Takes one call of `command` (the part after '|') that passed the access
  // check; answers through the message, from any thread. Returns false for a
  // command the plugin does not have ("Command {} not found").
  std::function<bool(std::string_view command, ipc::InvokeMessage message,
                     const acl::Access& access)>
      call;
  // Script the web view runs in every page before the page's own scripts
  // (empty for none).
  std::string page_script;
};

}  // namespace vc::plugins
