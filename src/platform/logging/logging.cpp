#include "logging.h"

#include <spdlog/cfg/helpers.h>
#include <spdlog/sinks/stdout_color_sinks.h>

#include <cstdlib>
#include <mutex>

namespace vc::logging {
namespace {

std::mutex& create_mutex() {
  static std::mutex mutex;
  return mutex;
}

spdlog::sink_ptr& shared_sink() {
  static spdlog::sink_ptr sink;
  return sink;
}

spdlog::color_mode color_mode_from_env() {
  const char* style = std::getenv("VEMORA_LOG_STYLE");
  std::string_view value = style ? style : "auto";
  if (value == "always") return spdlog::color_mode::always;
  if (value == "never") return spdlog::color_mode::never;
  return spdlog::color_mode::automatic;
}

}  // namespace

std::string force_global_debug(std::string_view directives) {
  std::string kept;
  while (!directives.empty()) {
    auto comma = directives.find(',');
    auto entry = directives.substr(0, comma);
    directives = comma == std::string_view::npos ? std::string_view{} : directives.substr(comma + 1);
    if (entry.find('=') == std::string_view::npos) continue;
    kept.append(entry).push_back(',');
  }
  return kept + "debug";
}

bool install_from_env() {
  std::lock_guard lock(create_mutex());
  if (shared_sink()) return false;
  shared_sink() = std::make_shared<spdlog::sinks::stderr_color_sink_mt>(color_mode_from_env());
  spdlog::set_default_logger(std::make_shared<spdlog::logger>("", shared_sink()));
  const char* filter = std::getenv("VEMORA_LOG");
  spdlog::cfg::helpers::load_levels(force_global_debug(filter ? filter : ""));
  return true;
}

std::shared_ptr<spdlog::logger> get(std::string_view target) {
  std::string name(target);
  if (auto existing = spdlog::get(name)) return existing;
  std::lock_guard lock(create_mutex());
  if (auto existing = spdlog::get(name)) return existing;
  if (!shared_sink())
    shared_sink() = std::make_shared<spdlog::sinks::stderr_color_sink_mt>(color_mode_from_env());
  auto logger = std::make_shared<spdlog::logger>(name, shared_sink());
  // Applies the level configured for this name (or the global one).
  spdlog::initialize_logger(logger);
  return logger;
}

}  // namespace vc::logging
