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

std::string debug_quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\\') out += '\\';
    out += c;
  }
  return out + '"';
}

std::string optional_form(const std::optional<std::string>& value) {
  return value ? "Some(" + debug_quoted(*value) + ")" : std::string("None");
}

}  // namespace vc::docs_repos
