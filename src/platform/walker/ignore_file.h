// One compiled ignore file (".gitignore", ".ignore", "info/exclude", the
// global excludes file, or a list of lines given by the program), in git's
// syntax: "#" comments, blank lines, "!" re-including, a trailing "/" for
// directories only, a slash elsewhere anchoring the pattern to the file's
// directory, unquoted trailing spaces dropped. The last matching line wins.
//
//   auto rules = IgnoreFile::parse("*.o\n!keep.o\n");
//   rules.match("src/keep.o", "keep.o", false);   // Verdict::Include
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vc::walker {

enum class Verdict { None, Ignore, Include };

class IgnoreFile {
 public:
  static IgnoreFile parse(std::string_view text);

  // `path` is relative to the directory the rules belong to; `name` is its
  // last component.
  Verdict match(std::string_view path, std::string_view name, bool is_dir) const;

  bool empty() const { return patterns_.empty(); }

 private:
  enum class Shape { Literal, Suffix, Glob };
  struct Pattern {
    std::string text;  // without "!", the trailing "/" and a leading "/"
    Shape shape;
    bool include;
    bool dir_only;
    bool name_only;  // no slash: matched against the last component at any depth
  };

  static void add_line(std::vector<Pattern>& patterns, std::string_view line);
  static bool matches(const Pattern& pattern, std::string_view path, std::string_view name);

  std::vector<Pattern> patterns_;
};

}  // namespace vc::walker
