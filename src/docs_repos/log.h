// The logger of the documentation-repository commands and the quoted forms
// their records use for paths and optional values.
//
//   docs_repos::logger()->info("Cloning repository {} from {}", id, url);
//   docs_repos::logger()->debug("Default SSH private key not found at {}", debug_quoted(path.string()));
#pragma once

#include <spdlog/logger.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vc::docs_repos {

inline constexpr std::string_view kLoggerName = "vemora_chat_lib::docs_repos";

// The shared logger of that name; created on stderr when start-up has not
// registered one (tests, tools).
std::shared_ptr<spdlog::logger> logger();

// A path in double quotes with each backslash doubled.
std::string debug_quoted(std::string_view text);

// Some("text") or None.
std::string optional_form(const std::optional<std::string>& value);

}  // namespace vc::docs_repos
