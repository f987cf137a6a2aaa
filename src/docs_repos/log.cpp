#include "log.h"

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <mutex>

namespace vc::docs_repos {

std::shared_ptr<spdlog::logger> logger() {
  static std::mutex creating;
  const std::string name(kLoggerName);
  if (auto existing = spdlog::get(name)) return existing;
  std::lock_guard lock(creating);
  if (auto existing = spdlog::get(name)) return existing;
  return spdlog::stderr_color_mt(name);
}

}  // namespace vc::docs_repos
