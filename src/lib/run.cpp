#include "run.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>

#include "app_setup.h"
#include "context.h"
#include "invoke_handler.h"
#include "platform/logging/logging.h"
#include "platform/plugins/credentials/credentials_plugin.h"
#include "platform/plugins/dialog/dialog_plugin.h"
#include "platform/plugins/fs/fs_plugin.h"
#include "platform/plugins/opener/opener_plugin.h"
#include "platform/plugins/sql/sql_plugin.h"
#include "platform/runtime/stack_thread.h"
#include "schema/schema.h"

namespace vc::lib {
namespace {

constexpr int kStartupFailure = 101;
constexpr std::size_t kContextStack = 8 * 1024 * 1024;

[[noreturn]] void stop(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  std::_Exit(kStartupFailure);
}

std::vector<plugins::sql::Migration> migrations() {
  return {plugins::sql::Migration{1, "Initialize DB structure", std::string(schema::migration_1_sql()),
                                  plugins::sql::MigrationKind::Up}};
}

app::Context build_context() {
  std::optional<app::Context> context;
  auto joined = runtime::run_joined_with_stack(kContextStack, [&] {
    try {
      context = make_context();
    } catch (const std::exception& e) {
      stop(std::string("the generated application context panicked during creation: ") + e.what());
    }
  });
  if (!joined) stop("unable to create thread with 8MiB stack: " + joined.error());
  return std::move(*context);
}

}  // namespace

int run() {
  logging::install_from_env();

  app::Builder builder;
  builder.plugin(plugins::dialog::plugin())
      .plugin(plugins::fs::plugin())
      .plugin(plugins::sql::Builder().add_migrations(kDatabaseUrl, migrations()).build())
      .plugin(plugins::opener::plugin(plugins::opener::Options{.open_links_in_page = true}))
      // API keys are kept in the user's keyring, reached through this plugin.
      .plugin(plugins::credentials::plugin())
      .invoke_handler(invoke_handler)
      .setup(app_setup);

  auto app = builder.build(build_context());
  if (!app) stop("error while running the application: " + app.error());
  auto ran = app->run([](app::RunEvent) {});
  if (!ran) stop("error while running the application: " + ran.error());
  return *ran;
}

}  // namespace vc::lib
