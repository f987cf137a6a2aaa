/*
 * Checks that build initialises plugins in registration order and gives each its own settings or
 * null. It also checks that every plugin shares one handle built from the identity's identifier,
 * and that the first failing plugin stops the build with its name and reason.
 */
#include <gtest/gtest.h>

#include "app.h"

namespace vc::app {
namespace {

Context context_with(ipc::Json plugins_config) {
  Context context;
  context.identity = {"vemora-chat", "0.1.0", "com.vemora.chat"};
  context.plugins_config = std::move(plugins_config);
  return context;
}

// The init records its name, the dumped config and the handle's identifier, and fails with a fixed
// text when succeed is false; log is captured by reference, so it must outlive build.
plugins::Plugin recording(std::string name, std::vector<std::string>& log, bool succeed = true) {
  plugins::Plugin plugin;
  plugin.name = name;
  plugin.init = [name, &log, succeed](const ipc::AppHandle& app, const ipc::Json& config) -> Result<void, std::string> {
    log.push_back(name + " " + config.dump() + " " + app.dirs->identifier());
    if (!succeed) return fail(std::string("database is locked"));
    return {};
  };
  return plugin;
}

TEST(Builder, InitialisesPluginsInOrderWithTheirOwnSettings) {
  std::vector<std::string> log;
  auto app = Builder()
                 .plugin(recording("dialog", log))
                 .plugin(recording("sql", log))
                 .plugin(recording("opener", log))
                 .build(context_with({{"sql", {{"preload", {"sqlite:vemora_chat.db"}}}}}));
  ASSERT_TRUE(app) << app.error().text();
  // dialog and opener have no section in plugins_config, so each sees JSON null, dumped as "null".
  EXPECT_EQ(log, (std::vector<std::string>{"dialog null com.vemora.chat",
                                           R"(sql {"preload":["sqlite:vemora_chat.db"]} com.vemora.chat)",
                                           "opener null com.vemora.chat"}));
  EXPECT_EQ(app->handle().dirs->identifier(), "com.vemora.chat");
}

TEST(Builder, FirstFailingPluginStopsTheBuild) {
  std::vector<std::string> log;
  auto app = Builder()
                 .plugin(recording("dialog", log))
                 .plugin(recording("sql", log, /*succeed=*/false))
                 .plugin(recording("opener", log))
                 .build(context_with(ipc::Json::object()));
  ASSERT_FALSE(app);
  EXPECT_EQ(app.error().plugin, "sql");
  EXPECT_EQ(app.error().reason, "database is locked");
  EXPECT_EQ(app.error().text(), "failed to initialize plugin `sql`: database is locked");
  // Only dialog and sql ran; opener was never initialised.
  EXPECT_EQ(log.size(), 2u);
}

}  // namespace
}  // namespace vc::app
