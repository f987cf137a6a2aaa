#include "log.h"

#include <spdlog/sinks/stdout_color_sinks.h>

#include <mutex>

namespace vc::search_idx {

std::shared_ptr<spdlog::logger> logger() {
  if (auto existing = spdlog::get(kLoggerName)) return existing;
  static std::mutex creating;
  std::lock_guard lock(creating);
  if (auto existing = spdlog::get(kLoggerName)) return existing;
  try {
    return spdlog::stderr_color_mt(kLoggerName);
  } catch (const spdlog::spdlog_ex&) {
    // Registered by someone else between the look-up and the creation.
    return spdlog::get(kLoggerName);
  }
}

}  // namespace vc::search_idx
