// Shell-style matching of one ignore-file pattern against a path, with the
// rules git applies to ignore files: `*` and `?` stop at "/" when
// `pathname` is set, `**` bounded by slashes (or the ends) crosses them,
// `[...]` sets with ranges, negation ("!" or "^") and "[:class:]" names, and
// a backslash quoting the next character. Matching is byte-wise and
// case-sensitive.
//
//   match_glob("src/**/*.c", "src/a/b/x.c", true);   // true
//   match_glob("*.c", "a/x.c", true);                // false: "*" stops at "/"
#pragma once

#include <string_view>

namespace vc::walker {

bool match_glob(std::string_view pattern, std::string_view text, bool pathname);

}  // namespace vc::walker
