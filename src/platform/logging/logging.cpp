/*
 * Keeps one stderr sink and the filter text in function-local statics, and gives each target a
 * registered spdlog logger whose level is computed from that text. install_from_env sets the
 * default logger, stores the directives and re-levels every logger already registered, so loggers
 * obtained earlier still follow the filter. get creates later loggers with the same sink and
 * level. Both hold one mutex while creating, so each name gets one logger.
 */
#include "logging.h"

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/stdout_color_sinks.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <mutex>
#include <optional>

namespace vc::logging {
namespace {

// Function-local statics are built on first call, so no other static's initialisation order
// matters.
std::mutex& create_mutex() {
  static std::mutex mutex;
  return mutex;
}

spdlog::sink_ptr& shared_sink() {
  static spdlog::sink_ptr sink;
  return sink;
}

// The filter directives in force; empty until install_from_env.
std::string& directives() {
  static std::string text;
  return text;
}

// Any other value, unset included, leaves colour to spdlog's detection of a terminal.
spdlog::color_mode color_mode_from_env() {
  const char* style = std::getenv("VEMORA_LOG_STYLE");
  std::string_view value = style ? style : "auto";
  if (value == "always") return spdlog::color_mode::always;
  if (value == "never") return spdlog::color_mode::never;
  return spdlog::color_mode::automatic;
}

// Cuts a record whose message is longer than kMaxLoggedRecord, so no
// argument, however long, fills standard error.
class ClippingFormatter final : public spdlog::formatter {
 public:
  void format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) override {
    // Records within the limit are formatted unchanged.
    if (msg.payload.size() <= kMaxLoggedRecord) return inner_.format(msg, dest);
    // A 100010-byte message becomes its first 4096 bytes plus the ellipsis and "(100010 bytes)".
    // The local text must outlive the copy below, whose payload only views it.
    const std::string text =
        fmt::format("{}", clip(std::string_view(msg.payload.data(), msg.payload.size()), kMaxLoggedRecord));
    spdlog::details::log_msg clipped = msg;
    clipped.payload = text;
    inner_.format(clipped, dest);
  }
  // The clone is a fresh formatter, since this one holds no settings beyond the default pattern.
  std::unique_ptr<spdlog::formatter> clone() const override { return std::make_unique<ClippingFormatter>(); }

 private:
  spdlog::pattern_formatter inner_;
};

spdlog::sink_ptr make_sink() {
  auto sink = std::make_shared<spdlog::sinks::stderr_color_sink_mt>(color_mode_from_env());
  sink->set_formatter(std::make_unique<ClippingFormatter>());
  return sink;
}

std::optional<spdlog::level::level_enum> level_named(std::string_view name) {
  static constexpr std::array<std::pair<std::string_view, spdlog::level::level_enum>, 6> kLevels = {{
      {"off", spdlog::level::off},
      {"error", spdlog::level::err},
      {"warn", spdlog::level::warn},
      {"info", spdlog::level::info},
      {"debug", spdlog::level::debug},
      {"trace", spdlog::level::trace},
  }};
  // Only the input is lowercased, so "ERROR" matches "error" but the table's names must stay
  // lowercase.
  for (const auto& [known, level] : kLevels)
    if (std::equal(name.begin(), name.end(), known.begin(), known.end(),
                   [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; }))
      return level;
  return std::nullopt;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

// "a::b" covers "a::b" and "a::b::c" but not "a::bc", because the remainder must start with "::".
bool covers(std::string_view module, std::string_view target) {
  return target.starts_with(module) &&
         (target.size() == module.size() || target.substr(module.size()).starts_with("::"));
}

// The logger's name is the target. The default logger's empty name is covered by no module, so it
// keeps Debug.
void apply_level(spdlog::logger& logger) { logger.set_level(level_for(directives(), logger.name())); }

}  // namespace

spdlog::level::level_enum level_for(std::string_view text, std::string_view target) {
  spdlog::level::level_enum level = spdlog::level::debug;
  std::size_t matched = 0;
  bool any = false;
  // Walks the comma-separated entries. A covering entry replaces the current best unless its
  // module is shorter, so an equal-length later entry wins a tie.
  while (!text.empty()) {
    const auto comma = text.find(',');
    const std::string_view entry = trimmed(text.substr(0, comma));
    text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
    const auto equals = entry.find('=');
    // A bare level is global (forced to Debug); a bare name is a module
    // shown at every level.
    if (equals == std::string_view::npos && (entry.empty() || level_named(entry))) continue;
    const std::string_view module = trimmed(entry.substr(0, equals));
    // A bare module shows everything (trace); otherwise an unknown level name gives nullopt.
    const auto named = equals == std::string_view::npos ? std::optional(spdlog::level::trace)
                                                        : level_named(trimmed(entry.substr(equals + 1)));
    // For example "=trace" (empty module) and "a=loud" (unknown level) are skipped, leaving any
    // earlier match in force.
    if (!named || module.empty() || !covers(module, target)) continue;
    // "a::b=trace,a=warn" for a::b: the first sets trace with length 4, and "a" (length 1) is then
    // skipped.
    if (any && module.size() < matched) continue;
    level = *named;
    matched = module.size();
    any = true;
  }
  return level;
}

bool install_from_env() {
  std::lock_guard lock(create_mutex());
  // The flag is checked under the mutex, so of any concurrent callers only one installs.
  static bool installed = false;
  if (installed) return false;
  installed = true;
  // A get before installation may already have made the sink; it is reused so every logger writes
  // through one sink.
  if (!shared_sink()) shared_sink() = make_sink();
  spdlog::set_default_logger(std::make_shared<spdlog::logger>("", shared_sink()));
  const char* filter = std::getenv("VEMORA_LOG");
  directives() = filter ? filter : "";
  // spdlog::set_level also sets every registered logger, so it must come before apply_all, or it
  // would overwrite the per-module levels.
  spdlog::set_level(spdlog::level::debug);
  spdlog::apply_all([](const std::shared_ptr<spdlog::logger>& logger) { apply_level(*logger); });
  return true;
}

std::shared_ptr<spdlog::logger> get(std::string_view target) {
  std::string name(target);
  // The first lookup avoids the mutex. The second, under it, catches a logger created meanwhile,
  // since register_logger throws for a name already registered.
  if (auto existing = spdlog::get(name)) return existing;
  std::lock_guard lock(create_mutex());
  if (auto existing = spdlog::get(name)) return existing;
  if (!shared_sink()) shared_sink() = make_sink();
  auto logger = std::make_shared<spdlog::logger>(name, shared_sink());
  apply_level(*logger);
  spdlog::register_logger(logger);
  return logger;
}

}  // namespace vc::logging
