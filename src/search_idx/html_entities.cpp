/*
 * Turns one raw character reference into its text: numeric references are parsed with
 * std::from_chars in base 10 or 16 and re-encoded as UTF-8, and named ones are found by binary
 * search in the sorted named-entity table.
 */
#include "html_entities.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "platform/text/utf8.h"

namespace vc::search_idx {
namespace {

std::string decode_numeric(std::string_view digits, int base) {
  std::uint32_t value = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
  // Overflow past 32 bits, stray characters such as "12a" in base 10, and empty digits (as in
  // "&#x;") all make the value invalid, which yields U+FFFD.
  const bool whole = error == std::errc() && end == digits.data() + digits.size();
  const bool valid = whole && !digits.empty() && value != 0 && value <= 0x10FFFF &&
                     !(value >= 0xD800 && value <= 0xDFFF);
  std::string out;
  text::append_utf8(out, valid ? static_cast<char32_t>(value) : char32_t{0xFFFD});
  return out;
}

}  // namespace

std::string decode_entity(std::string_view reference) {
  if (reference.size() < 3 || reference.front() != '&' || reference.back() != ';')
    return std::string(reference);
  std::string_view body = reference.substr(1, reference.size() - 2);
  if (body.front() == '#') {
    body.remove_prefix(1);
    if (!body.empty() && (body.front() == 'x' || body.front() == 'X'))
      return decode_numeric(body.substr(1), 16);
    return decode_numeric(body, 10);
  }
  const auto& table = detail::kNamedEntityTable;
  // std::lower_bound depends on the table being sorted by name; the exact-match check that follows
  // rejects a mere prefix or neighbour.
  auto found = std::lower_bound(table.begin(), table.end(), body,
                                [](const detail::NamedEntity& e, std::string_view n) { return e.name < n; });
  if (found != table.end() && found->name == body) return std::string(found->text);
  // An unknown name is returned unchanged, including its '&' and ';'.
  return std::string(reference);
}

}  // namespace vc::search_idx
