// The page files compiled into the executable (the page build's output,
// Brotli-compressed at build time), keyed by request path.
//
//   vc::app::Context context{.assets = vc::assets::embedded()};
#pragma once

#include <span>

#include "platform/app/app.h"

namespace vc::assets {

std::span<const app::Asset> embedded();

}  // namespace vc::assets
