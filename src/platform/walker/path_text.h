// Paths are byte strings; these turn them into text. A path that is not
// valid UTF-8 is shown with U+FFFD in place of each maximal invalid run.
//
//   is_utf8("caf\xC3\xA9");   // true
//   lossy_text("a\xFF" "b");  // "a\uFFFDb"
#pragma once

#include <string>
#include <string_view>

namespace vc::walker {

bool is_utf8(std::string_view bytes);
std::string lossy_text(std::string_view bytes);

}  // namespace vc::walker
