// Process entry until the full start-up sequence is wired: logging, the
// application context and the program's setup step around the window.
#include <cstdio>

#include "assets/assets.h"
#include "lib/app_setup.h"
#include "lib/invoke_handler.h"
#include "platform/acl/acl.h"
#include "platform/app/app.h"
#include "platform/logging/logging.h"

int main() {
  vc::logging::install_from_env();
  vc::app::Context context;
  context.identity = {"vemora-chat", "0.1.0", "com.vemora.chat"};
  context.windows = {{"main", "index.html", "Vemora Chat", 1280, 720}};
  context.grants = vc::acl::app_grants();
  context.assets = vc::assets::embedded();
  auto app = vc::app::Builder().invoke_handler(vc::lib::invoke_handler).setup(vc::lib::app_setup).build(std::move(context));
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
