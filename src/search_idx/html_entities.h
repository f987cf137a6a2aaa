// Decoding of the character references that the Markdown parser hands over
// raw: numeric ("&#35;", "&#x1F600;") and every HTML5 named one ("&amp;").
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace vc::search_idx {

// The text `reference` stands for. Numeric references to code point 0, to a
// surrogate or beyond U+10FFFF give U+FFFD; an unknown name is kept as written.
std::string decode_entity(std::string_view reference);

namespace detail {

struct NamedEntity {
  std::string_view name;  // without '&' and ';'
  std::string_view text;
};

// Sorted by name.
extern const std::span<const NamedEntity> kNamedEntityTable;

}  // namespace detail
}  // namespace vc::search_idx
