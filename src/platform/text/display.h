// Texts as log records and error texts show them: a path as lossy UTF-8, and
// the debug form of a text, quoted, with its control characters escaped.
//
//   display_path("/docs/caf\xE9");          // "/docs/caf\uFFFD"
//   debug_quoted("a\"b\n");                 // "\"a\\\"b\\n\""
//   debug_optional(std::nullopt);           // "None"
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vc::text {

// The debug form of a text: in double quotes, with backslashes, quotes and
// control characters escaped by a backslash.
std::string debug_quoted(std::string_view text);
// "None", or "Some(" + debug_quoted(value) + ")".
std::string debug_optional(const std::optional<std::string>& value);

// Lossy text of a path, without quotes.
std::string display_path(const std::filesystem::path& path);

}  // namespace vc::text
