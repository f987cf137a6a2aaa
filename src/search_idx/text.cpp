/*
 * Trims Unicode White_Space from UTF-8 text by decoding one character at a time and stopping at
 * any non-space or undecodable one, and reads whole files that must be valid UTF-8.
 */
#include "text.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <system_error>

#include "platform/text/utf8.h"

namespace vc::search_idx {

bool is_white_space(char32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
         cp == 0x205F || cp == 0x3000;
}

std::string_view trim_leading_white_space(std::string_view text) {
  while (!text.empty()) {
    auto first = text::decode_first(text);
    if (!first.ok || !is_white_space(first.code_point)) break;
    text.remove_prefix(first.length);
  }
  return text;
}

std::string_view trim_white_space(std::string_view text) {
  text = trim_leading_white_space(text);
  while (!text.empty()) {
    // Step back over continuation bytes to the last character's lead byte.
    std::size_t start = text.size() - 1;
    while (start > 0 && (static_cast<std::uint8_t>(text[start]) & 0xC0) == 0x80) --start;
    auto last = text::decode_first(text.substr(start));
    // The decoded length must reach the end exactly. For example, "a" followed by C2 A0 steps back
    // to C2 and decodes U+00A0 with length 2; since 1+2 equals 3, it is trimmed.
    if (!last.ok || start + last.length != text.size() || !is_white_space(last.code_point)) break;
    text.remove_suffix(last.length);
  }
  return text;
}

Result<std::string, std::string> read_utf8_file(const std::filesystem::path& file) {
  auto error_text = [] { return std::generic_category().message(errno); };
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> stream(std::fopen(file.c_str(), "rb"), &std::fclose);
  if (!stream) return fail(error_text());
  std::string text;
  char buffer[64 * 1024];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, stream.get())) text.append(buffer, n);
  // fread returns zero both at end of file and on error, so ferror tells them apart.
  if (std::ferror(stream.get())) return fail(error_text());
  // The check runs after all chunks are joined, so a character split across two buffers still
  // validates.
  if (!text::is_valid_utf8(text)) return fail(std::string("stream did not contain valid UTF-8"));
  return text;
}

}  // namespace vc::search_idx
