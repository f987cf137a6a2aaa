// The logger of the documentation-repository commands.
//
//   docs_repos::logger()->info("Cloning repository {} from {}", id, url);
#pragma once

#include <spdlog/logger.h>

#include <memory>
#include <string_view>

namespace vc::docs_repos {

inline constexpr std::string_view kLoggerName = "vemora_chat_lib::docs_repos";

// The shared logger of that name.
std::shared_ptr<spdlog::logger> logger();

}  // namespace vc::docs_repos
