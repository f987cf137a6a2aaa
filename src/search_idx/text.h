// UTF-8 helpers for text that comes from files, paths and queries: validity,
// lossy conversion and trimming by the Unicode White_Space property.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result/result.h"

namespace vc::search_idx {

bool is_valid_utf8(std::string_view text);

// `text` with every ill-formed sequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view text);

void append_utf8(std::string& out, char32_t code_point);

// `text` without leading and trailing White_Space characters; `text` must be
// valid UTF-8.
std::string_view trim_white_space(std::string_view text);
std::string_view trim_leading_white_space(std::string_view text);

// Whether the code point has the Unicode White_Space property.
bool is_white_space(char32_t code_point);

// The debug form of a text: in double quotes, with backslashes, quotes and
// control characters escaped by a backslash.
std::string debug_quoted(std::string_view text);
// "None", or "Some(" + debug_quoted(value) + ")".
std::string debug_optional(const std::optional<std::string>& value);

// Lossy text of a path, without quotes.
std::string display_path(const std::filesystem::path& path);

// The whole file as text, or the reason it is not readable UTF-8 text.
Result<std::string, std::string> read_utf8_file(const std::filesystem::path& file);

}  // namespace vc::search_idx
