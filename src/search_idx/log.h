// The logger of the documentation index, "vemora_chat_lib::search_idx".
#pragma once

#include <spdlog/spdlog.h>

#include <memory>

namespace vc::search_idx {

inline constexpr const char* kLoggerName = "vemora_chat_lib::search_idx";

std::shared_ptr<spdlog::logger> logger();

}  // namespace vc::search_idx
