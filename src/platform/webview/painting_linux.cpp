/*
 * Turns on WebKit's CPU rendering by environment variable, unless it is already set, when /dev/dri
 * has no renderD* entry; a missing or unreadable folder counts as none.
 */
#include "painting.h"

#include <cstdlib>
#include <string_view>
#include <system_error>

namespace vc::webview {

bool has_render_node(const std::filesystem::path& dri) {
  std::error_code error;
  for (std::filesystem::directory_iterator it(dri, error), end; !error && it != end; it.increment(error))
    if (std::string_view(it->path().filename().native()).starts_with("renderD")) return true;
  return false;
}

void choose_painting() {
  if (!has_render_node("/dev/dri")) setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", /*overwrite=*/0);
}

}  // namespace vc::webview
