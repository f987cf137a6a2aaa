/*
 * Builds the compiled-in application context: identity, a 1280 by 720 main window, the page's
 * grants, embedded assets, and the SQL plugin set to preload the database URL.
 */
#include "context.h"

#include "assets/assets.h"

namespace vc::lib {

app::Context make_context() {
  app::Context context;
  context.identity = {"vemora-chat", "0.1.0", "com.vemora.chat"};
  context.windows.push_back({"main", "index.html", "Vemora Chat", 1280, 720});
  context.grants = acl::app_grants();
  context.assets = assets::embedded();
  context.plugins_config = {{"sql", {{"preload", {kDatabaseUrl}}}}};
  return context;
}

}  // namespace vc::lib
