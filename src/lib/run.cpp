/*
 * Starts the process: installs logging, registers the plugins, invoke handler and setup step,
 * builds the context on a thread with an 8 MiB stack, builds the application and runs its event
 * loop. Start-up failures print their reason to standard error and end the process at once with
 * status 101; a failure reported by the SQL plugin first shows a notice naming the database file.
 * On a normal run the loop's exit status is returned to main.
 */
#include "run.h"

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>

#include "app_setup.h"
#include "context.h"
#include "invoke_handler.h"
#include "platform/app/startup_notice.h"
#include "platform/logging/logging.h"
#include "platform/paths/paths.h"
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

void report(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
}

// _Exit ends the process without running destructors or atexit handlers, so partly built state is
// never torn down.
[[noreturn]] void stop(const std::string& message) {
  report(message);
  std::_Exit(kStartupFailure);
}

// One migration, version 1, applied upward with the schema's SQL text.
std::vector<plugins::sql::Migration> migrations() {
  return {plugins::sql::Migration{1, "Initialize DB structure", std::string(schema::migration_1_sql()),
                                  plugins::sql::MigrationKind::Up}};
}

app::Context build_context() {
  std::optional<app::Context> context;
  // make_context runs on its own thread with kContextStack bytes of stack; the lambda fills
  // context by reference, which is read only after this call returns.
  auto joined = runtime::run_joined_with_stack(kContextStack, [&] {
    try {
      context = make_context();
    } catch (const std::exception& e) {
      // An exception from make_context ends the process from inside that thread, so a normal
      // return leaves context filled.
      stop(std::string("the generated application context panicked during creation: ") + e.what());
    }
  });
  // A thread that could not be started also ends the process, so context is filled whenever the
  // line below runs.
  if (!joined) stop("unable to create thread with 8MiB stack: " + joined.error());
  return std::move(*context);
}

// A database that cannot be opened or migrated is also told in a window of
// its own, naming the file: the user would otherwise see only a program that
// never opens. Nothing has written to the file.
void tell_database_failure(const std::string& identifier, const std::string& product,
                           const std::string& reason) {
  // If the path cannot be resolved, the notice shows the bare file name instead.
  auto file = paths::AppDirs(identifier).resolve(paths::BaseDirectory::AppConfig, kDatabaseFile);
  app::show_startup_failure(
      product, product + " cannot open its database",
      fmt::format("The file {} could not be opened or prepared for use:\n\n{}\n\nThe file was left as it is. "
                  "{} will close now.",
                  file ? file->string() : std::string(kDatabaseFile), reason, product));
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

  app::Context context = build_context();
  // Identifier and title are copied out because the context is moved into build below.
  const std::string identifier = context.identity.identifier;
  const std::string product = context.windows.front().title;
  auto app = builder.build(std::move(context));
  if (!app) {
    // Standard error has the reason before the notice waits for the user.
    report("error while running the application: " + app.error().text());
    // Only a failure attributed to the sql plugin gets the notice window; any other ends with the
    // message alone.
    if (app.error().plugin == "sql") tell_database_failure(identifier, product, app.error().reason);
    std::_Exit(kStartupFailure);
  }
  // The run event callback ignores every event; on success ran holds the loop's exit status.
  auto ran = app->run([](app::RunEvent) {});
  if (!ran) stop("error while running the application: " + ran.error());
  return *ran;
}

}  // namespace vc::lib
