/*
 * Builder collects plugins, an invoke handler and a setup step through chained calls. build
 * initialises each plugin with the section of plugins_config under its name, then moves all of it,
 * with the context, into the App's State.
 */
#include <fmt/format.h>

#include "app.h"
#include "app_state.h"

namespace vc::app {

Builder& Builder::plugin(plugins::Plugin plugin) {
  plugins_.push_back(std::move(plugin));
  return *this;
}

Builder& Builder::invoke_handler(InvokeHandler handler) {
  invoke_handler_ = std::move(handler);
  return *this;
}

Builder& Builder::setup(SetupStep step) {
  setup_ = std::move(step);
  return *this;
}

std::string BuildError::text() const {
  return fmt::format("failed to initialize plugin `{}`: {}", plugin, reason);
}

Result<App, BuildError> Builder::build(Context context) {
  ipc::AppHandle handle{std::make_shared<const paths::AppDirs>(context.identity.identifier)};
  for (const plugins::Plugin& plugin : plugins_) {
    // A failing init returns at once with the builder's members unmoved, and no later plugin is
    // initialised.
    if (!plugin.init) continue;
    const auto settings = context.plugins_config.find(plugin.name);
    const ipc::Json config = settings == context.plugins_config.end() ? ipc::Json() : *settings;
    if (auto ready = plugin.init(handle, config); !ready)
      return fail(BuildError{plugin.name, std::move(ready).error()});
  }
  // Copied before context is moved into the State, so the Dispatcher gets its own table.
  acl::GrantTable grants = context.grants;
  auto state = std::make_unique<App::State>(App::State{
      std::move(context), Dispatcher(std::move(plugins_), std::move(invoke_handler_), std::move(grants)),
      std::move(setup_), std::move(handle)});
  return App(std::move(state));
}

App::App(std::unique_ptr<State> state) : state_(std::move(state)) {}
App::App(App&&) noexcept = default;
App::~App() = default;

const ipc::AppHandle& App::handle() const { return state_->handle; }

}  // namespace vc::app
