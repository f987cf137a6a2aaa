#include "text.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <system_error>

#include <fmt/format.h>

namespace vc::search_idx {
namespace {

struct Decoded {
  char32_t code_point;
  std::size_t length;  // of the sequence, or of the ill-formed part to replace
  bool ok;
};

// The sequence at the start of `text`, checked against the Unicode table of
// well-formed byte sequences (no overlongs, no surrogates, nothing above
// U+10FFFF). An ill-formed sequence reports its maximal valid prefix, which
// one U+FFFD replaces.
Decoded decode_one(std::string_view text) {
  const auto lead = static_cast<std::uint8_t>(text[0]);
  if (lead < 0x80) return {lead, 1, true};
  std::size_t length;
  std::uint8_t low = 0x80, high = 0xBF;
  char32_t value;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {0, 1, false};
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (i >= text.size()) return {0, i, false};
    const auto next = static_cast<std::uint8_t>(text[i]);
    if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) return {0, i, false};
    value = (value << 6) | (next & 0x3F);
  }
  return {value, length, true};
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  while (!text.empty()) {
    auto decoded = decode_one(text);
    if (!decoded.ok) return false;
    text.remove_prefix(decoded.length);
  }
  return true;
}

std::string lossy_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    auto decoded = decode_one(text);
    if (decoded.ok) out.append(text.substr(0, decoded.length));
    else append_utf8(out, 0xFFFD);
    text.remove_prefix(decoded.length);
  }
  return out;
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

bool is_white_space(char32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
         cp == 0x205F || cp == 0x3000;
}

std::string_view trim_leading_white_space(std::string_view text) {
  while (!text.empty()) {
    auto first = decode_one(text);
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
    auto last = decode_one(text.substr(start));
    if (!last.ok || start + last.length != text.size() || !is_white_space(last.code_point)) break;
    text.remove_suffix(last.length);
  }
  return text;
}

std::string debug_quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
          out += fmt::format("\\u{{{:x}}}", static_cast<unsigned>(c));
        else
          out.push_back(c);
    }
  }
  out.push_back('"');
  return out;
}

std::string debug_optional(const std::optional<std::string>& value) {
  return value ? "Some(" + debug_quoted(*value) + ")" : "None";
}

std::string display_path(const std::filesystem::path& path) { return lossy_utf8(path.string()); }

Result<std::string, std::string> read_utf8_file(const std::filesystem::path& file) {
  auto error_text = [] { return std::generic_category().message(errno); };
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> stream(std::fopen(file.c_str(), "rb"), &std::fclose);
  if (!stream) return fail(error_text());
  std::string text;
  char buffer[64 * 1024];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, stream.get())) text.append(buffer, n);
  if (std::ferror(stream.get())) return fail(error_text());
  if (!is_valid_utf8(text)) return fail(std::string("stream did not contain valid UTF-8"));
  return text;
}

}  // namespace vc::search_idx
