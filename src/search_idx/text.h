// Text of files and queries: trimming by the Unicode White_Space property,
// and reading a file that must be UTF-8.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/result/result.h"

namespace vc::search_idx {

// `text` without leading and trailing White_Space characters; `text` must be
// valid UTF-8.
std::string_view trim_white_space(std::string_view text);
std::string_view trim_leading_white_space(std::string_view text);

// Whether the code point has the Unicode White_Space property.
bool is_white_space(char32_t code_point);

// The whole file as text, or the reason it is not readable UTF-8 text.
Result<std::string, std::string> read_utf8_file(const std::filesystem::path& file);

}  // namespace vc::search_idx
