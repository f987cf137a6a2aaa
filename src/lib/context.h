// What the application knows about itself, compiled in: identity, the main
// window, the permission grants of the page, plugin settings and the
// embedded page assets.
#pragma once

#include "platform/app/app.h"

namespace vc::lib {

inline constexpr const char* kDatabaseUrl = "sqlite:vemora_chat.db";
// The file the SQL plugin opens for kDatabaseUrl, in the configuration folder.
inline constexpr const char* kDatabaseFile = "vemora_chat.db";

app::Context make_context();

}  // namespace vc::lib
