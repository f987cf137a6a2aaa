// Process-wide logging: one named logger per module target, all writing to
// standard error through one sink. Levels come from the VEMORA_LOG filter
// directives; the global level is always Debug, so only per-module
// directives (`vemora_chat_lib::search_idx=warn`) change what is shown. A
// module's directive covers its children (`a::b` covers `a::b::c`); the
// longest matching module wins.
//
//   vc::logging::install_from_env();                  // once, at start-up
//   vc::logging::get("vemora_chat_lib::search_idx")->info("Indexed {} files", n);
//   log->debug("{}", vc::logging::clip(statement));   // at most 1 KiB of it
#pragma once

#include <spdlog/spdlog.h>

#include <cstddef>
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

// The level `directives` (VEMORA_LOG's syntax) give `target`, with every bare
// (global) level replaced by Debug. A directive whose level name is unknown
// is ignored. Exposed for tests.
spdlog::level::level_enum level_for(std::string_view directives, std::string_view target);

// A text logged in part: page arguments and statements can be megabytes.
inline constexpr std::size_t kMaxLoggedArgument = 1024;
// Every record is cut to this length as well, whatever its arguments.
inline constexpr std::size_t kMaxLoggedRecord = 4 * kMaxLoggedArgument;

struct Clipped {
  std::string_view text;
  std::size_t limit = kMaxLoggedArgument;
};
// Formats as the text's first `limit` bytes (never splitting a UTF-8
// sequence) followed by "… (N bytes)" when it is longer.
inline Clipped clip(std::string_view text, std::size_t limit = kMaxLoggedArgument) { return {text, limit}; }

}  // namespace vc::logging

template <>
struct fmt::formatter<vc::logging::Clipped> : fmt::formatter<std::string_view> {
  template <class Context>
  auto format(const vc::logging::Clipped& clipped, Context& context) const {
    std::string_view text = clipped.text;
    if (text.size() <= clipped.limit) return fmt::formatter<std::string_view>::format(text, context);
    std::size_t cut = clipped.limit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return fmt::format_to(context.out(), "{}\u2026 ({} bytes)", text.substr(0, cut), text.size());
  }
};
