// Process entry until the full start-up sequence is wired: logging, the
// plugins, the application context and the program's setup step.
#include <cstdio>

#include "assets/assets.h"
#include "lib/app_setup.h"
#include "lib/invoke_handler.h"
#include "platform/acl/acl.h"
#include "platform/app/app.h"
#include "platform/logging/logging.h"
#include "platform/plugins/credentials/credentials_plugin.h"
#include "platform/plugins/dialog/dialog_plugin.h"
#include "platform/plugins/fs/fs_plugin.h"
#include "platform/plugins/opener/opener_plugin.h"
#include "platform/plugins/sql/sql_plugin.h"
#include "schema/schema.h"

int main() {
  vc::logging::install_from_env();
  constexpr const char* kDatabaseUrl = "sqlite:vemora_chat.db";
  vc::app::Context context;
  context.identity = {"vemora-chat", "0.1.0", "com.vemora.chat"};
  context.windows = {{"main", "index.html", "Vemora Chat", 1280, 720}};
  context.grants = vc::acl::app_grants();
  context.assets = vc::assets::embedded();
  context.plugins_config = {{"sql", {{"preload", {kDatabaseUrl}}}}};
  namespace plugins = vc::plugins;
  auto app = vc::app::Builder()
                 .plugin(plugins::dialog::plugin())
                 .plugin(plugins::fs::plugin())
                 .plugin(plugins::sql::Builder()
                             .add_migrations(kDatabaseUrl, {plugins::sql::Migration{
                                                               1, "Initialize DB structure",
                                                               std::string(vc::schema::migration_1_sql())}})
                             .build())
                 .plugin(plugins::opener::plugin(plugins::opener::Options{.open_links_in_page = true}))
                 .plugin(plugins::credentials::plugin())
                 .invoke_handler(vc::lib::invoke_handler)
                 .setup(vc::lib::app_setup)
                 .build(std::move(context));
  if (!app) {
    std::fprintf(stderr, "error while running the application: %s\n", app.error().c_str());
    return 101;
  }
  if (auto ran = app->run([](vc::app::RunEvent) {}); !ran) {
    std::fprintf(stderr, "error while running the application: %s\n", ran.error().c_str());
    return 101;
  }
  return 0;
}
