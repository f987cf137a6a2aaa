// UTF-8 as the Unicode standard defines it: well-formed sequences only, so no
// overlong forms, no surrogates and nothing above U+10FFFF. Bytes from outside
// (paths, files, a tool server's output) are checked with this, or made into
// text with one U+FFFD for each maximal ill-formed part, the replacement the
// standard recommends.
//
//   is_valid_utf8("caf\xC3\xA9");     // true
//   lossy_utf8("a\xE2\x82z\xFF");     // "a\uFFFDz\uFFFD": "\xE2\x82" is one cut-off character
//   decode_first("\xC3\xA9!");        // {U'\u00E9', 2, true}
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vc::text {

struct Decoded {
  char32_t code_point;  // when ok
  // Of the well-formed sequence, or of the ill-formed part that one U+FFFD
  // replaces (at least one byte).
  std::size_t length;
  bool ok;
};

// The character at the start of `bytes`, which must not be empty.
Decoded decode_first(std::string_view bytes);

bool is_valid_utf8(std::string_view bytes);

// `bytes` with every maximal ill-formed part replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

void append_utf8(std::string& out, char32_t code_point);

}  // namespace vc::text
