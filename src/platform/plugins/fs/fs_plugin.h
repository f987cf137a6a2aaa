// The file-system plugin: the page's reads ("exists", "read_text_file",
// "read_file", "stat", "read_dir") and "mkdir", each within the path scopes
// its grant carries (mkdir's grant carries none, so it is always refused).
// Paths are checked and used in their normalised absolute form.
//
//   app_builder.plugin(vc::plugins::fs::plugin());
#pragma once

#include "platform/plugins/plugin.h"

namespace vc::plugins::fs {

Plugin plugin();

}  // namespace vc::plugins::fs
