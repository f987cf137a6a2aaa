// Process-wide logging: one named logger per module target, all writing to
// standard error through one sink. Levels come from the VEMORA_LOG filter
// directives; the global level is always Debug, so only per-module
// directives (`vemora_chat_lib::search_idx=warn`) change what is shown.
//
//   vc::logging::install_from_env();                  // once, at start-up
//   vc::logging::get("vemora_chat_lib::search_idx")->info("Indexed {} files", n);
#pragma once

#include <spdlog/spdlog.h>

#include <memory>
#include <string>
#include <string_view>

namespace vc::logging {

// Installs the stderr sink and the levels from VEMORA_LOG / VEMORA_LOG_STYLE.
// Returns false, changing nothing, when logging was installed before.
bool install_from_env();

// The logger of `target`, created on first use with the shared sink and the
// level the filter gives that target.
std::shared_ptr<spdlog::logger> get(std::string_view target);

// The filter directives with every bare (global) level replaced by "debug";
// per-target directives are kept. Exposed for tests.
std::string force_global_debug(std::string_view directives);

}  // namespace vc::logging
