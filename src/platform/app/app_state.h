// What a built application holds until and while it runs.
#pragma once

#include "app.h"
#include "dispatch.h"

namespace vc::app {

struct App::State {
  Context context;
  Dispatcher dispatcher;
  SetupStep setup;
  ipc::AppHandle handle;
};

}  // namespace vc::app
