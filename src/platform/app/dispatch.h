// Routing of one page call. "plugin:<group>|<command>" passes the access
// check and goes to the plugin named <group>; every other name goes to the
// application's invoke handler.
//
//   Dispatcher dispatcher(plugins, handler, context.grants);
//   dispatcher.dispatch(std::move(message));   // answered now or later
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app.h"

namespace vc::app {

std::string command_not_found_text(std::string_view command);

class Dispatcher {
 public:
  Dispatcher(std::vector<plugins::Plugin> plugins, InvokeHandler invoke_handler,
             acl::GrantTable grants);

  // The caller has already made sure the message comes from the app's own
  // page; calls from anywhere else never reach this point.
  void dispatch(ipc::InvokeMessage message) const;

  const std::vector<plugins::Plugin>& plugins() const { return plugins_; }

 private:
  void dispatch_plugin_call(ipc::InvokeMessage message) const;

  std::vector<plugins::Plugin> plugins_;
  InvokeHandler invoke_handler_;
  acl::GrantTable grants_;
};

}  // namespace vc::app
