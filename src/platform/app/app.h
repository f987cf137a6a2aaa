// The application: builder, context and event loop. The context holds what
// the application knows about itself (identity, windows, grants, assets); the
// builder collects plugins, the invoke handler and the setup step; run() owns
// the main thread until the main window closes.
//
//   auto app = vc::app::Builder()
//                  .plugin(sql_plugin)
//                  .invoke_handler(vc::lib::invoke_handler)
//                  .setup(app_setup)
//                  .build(make_context());
//   if (!app) die(app.error().text());
//   auto status = app->run([](vc::app::RunEvent) {});
//   if (!status) die(status.error());
//   return *status;
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/acl/acl.h"
#include "platform/ipc/invoke.h"
#include "platform/plugins/plugin.h"
#include "platform/result/result.h"

namespace vc::app {

struct Identity {
  std::string product_name;
  std::string version;
  std::string identifier;
};

struct WindowConfig {
  std::string label;
  std::string url;  // path inside the embedded assets, e.g. "index.html"
  std::string title;
  int width = 800;
  int height = 600;
};

// One embedded file, stored Brotli-compressed.
struct Asset {
  std::string_view path;  // request path, e.g. "/index.html"
  std::string_view mime_type;
  std::string_view brotli;
};

struct Context {
  Identity identity;
  std::vector<WindowConfig> windows;
  acl::GrantTable grants;
  std::span<const Asset> assets;
  // Settings per plugin name, e.g. {"sql": {"preload": ["sqlite:vemora_chat.db"]}}.
  ipc::Json plugins_config = ipc::Json::object();
};

// Takes the message (moving it out) and returns true, or leaves it and
// returns false so the call is refused with "Command {} not found".
using InvokeHandler = std::function<bool(ipc::InvokeMessage& message)>;
using SetupStep = std::function<Result<void, std::string>(const ipc::AppHandle& app)>;

enum class RunEvent { Ready, ExitRequested, Exit };

class App {
 public:
  struct State;
  explicit App(std::unique_ptr<State> state);
  App(App&&) noexcept;
  ~App();
  // Runs the event loop on the calling thread: creates the windows, runs the
  // setup step, then dispatches until the main window closes or the system
  // asks the process to end. Gives the process's exit status: 0, or 128 plus
  // the number of the signal that asked for the end.
  Result<int, std::string> run(const std::function<void(RunEvent)>& on_event);
  const ipc::AppHandle& handle() const;

 private:
  std::unique_ptr<State> state_;
};

// A plugin whose initialisation failed, which stops the build.
struct BuildError {
  std::string plugin;
  std::string reason;  // the plugin's own error text
  std::string text() const;  // "failed to initialize plugin `{plugin}`: {reason}"
};

class Builder {
 public:
  Builder& plugin(plugins::Plugin plugin);
  Builder& invoke_handler(InvokeHandler handler);
  Builder& setup(SetupStep step);
  // Initialises the plugins in registration order.
  Result<App, BuildError> build(Context context);

 private:
  std::vector<plugins::Plugin> plugins_;
  InvokeHandler invoke_handler_;
  SetupStep setup_;
};

}  // namespace vc::app
