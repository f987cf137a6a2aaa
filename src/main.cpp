// Process entry: builds the application from its context and runs it.
#include <cstdio>

#include "platform/acl/acl.h"
#include "platform/app/app.h"
#include "platform/assets/assets.h"

int main() {
  vc::app::Context context;
  context.identity = {"vemora-chat", "0.1.0", "com.vemora.chat"};
  context.windows = {{"main", "index.html", "Vemora Chat", 1280, 720}};
  context.grants = vc::acl::app_grants();
  context.assets = vc::assets::embedded();
  auto app = vc::app::Builder().build(std::move(context));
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
