#include "glob.h"

#include <gtest/gtest.h>

namespace vc::walker {
namespace {

struct GlobCase {
  const char* pattern;
  const char* text;
  bool matches;
};

// Matching with "/" as a component boundary, as ignore files use it.
const GlobCase kCases[] = {
    {"*.c", "main.c", true},
    {"*.c", "src/main.c", false},
    {"src/*.c", "src/main.c", true},
    {"src/*", "src/a/b", false},
    {"?.h", "a.h", true},
    {"?.h", "ab.h", false},
    {"a?b", "a/b", false},
    {"**/foo", "foo", true},
    {"**/foo", "a/b/foo", true},
    {"**/foo", "a/foox", false},
    {"abc/**", "abc/x", true},
    {"abc/**", "abc/x/y", true},
    {"abc/**", "abc", false},
    {"a/**/b", "a/b", true},
    {"a/**/b", "a/x/y/b", true},
    {"a/**/b", "ax/b", false},
    {"a**b", "axxb", true},
    {"a**b", "ax/b", false},
    {"**", "a/b/c", true},
    {"[a-c]x", "bx", true},
    {"[a-c]x", "dx", false},
    {"[!a-c]x", "dx", true},
    {"[^a-c]x", "ax", false},
    {"[]]", "]", true},
    {"[!]]", "a", true},
    {"[a-]", "-", true},
    {"[[:digit:]]*", "7up", true},
    {"[[:upper:][:digit:]]", "Q", true},
    {"[[:lower:]]", "Q", false},
    {"[[:bogus:]]", "b", false},
    {"[ab", "a", false},
    {"[/]", "/", false},
    {"\\*", "*", true},
    {"\\*", "x", false},
    {"a\\", "a\\", false},
    {"\\[x]", "[x]", true},
    {"*", "", true},
    {"x*y*z", "x-y-y-z", true},
    {"*a*a*a*a*a*a*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
    {"Makefile", "makefile", false},
};

TEST(Glob, MatchesLikeGitIgnorePatterns) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.pattern) + " vs " + c.text);
    EXPECT_EQ(match_glob(c.pattern, c.text, true), c.matches);
  }
}

TEST(Glob, WithoutPathnameStarsCrossSlashes) {
  EXPECT_TRUE(match_glob("*.c", "src/main.c", false));
  EXPECT_TRUE(match_glob("a?b", "a/b", false));
}

}  // namespace
}  // namespace vc::walker
