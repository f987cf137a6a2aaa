#include "ignore_file.h"

#include "glob.h"

namespace vc::walker {
namespace {

bool has_wildcard(std::string_view text) {
  return text.find_first_of("*?[\\") != std::string_view::npos;
}

// Trailing spaces go unless the last of them is quoted with a backslash.
std::string_view trim_trailing_spaces(std::string_view line) {
  std::size_t keep = line.size();
  bool in_spaces = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == ' ') {
      if (!in_spaces) keep = i;
      in_spaces = true;
    } else {
      if (line[i] == '\\' && ++i == line.size()) return line;
      in_spaces = false;
    }
  }
  return in_spaces ? line.substr(0, keep) : line;
}

}  // namespace

IgnoreFile IgnoreFile::parse(std::string_view text) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  IgnoreFile file;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    add_line(file.patterns_, trim_trailing_spaces(line));
  }
  return file;
}

void IgnoreFile::add_line(std::vector<Pattern>& patterns, std::string_view line) {
  Pattern pattern{};
  if (line.starts_with('!')) {
    pattern.include = true;
    line.remove_prefix(1);
  }
  if (line.ends_with('/')) {
    pattern.dir_only = true;
    line.remove_suffix(1);
  }
  if (line.empty()) return;  // matches nothing
  pattern.name_only = line.find('/') == std::string_view::npos;
  if (line.starts_with('/')) line.remove_prefix(1);
  pattern.text = std::string(line);
  if (!has_wildcard(line)) {
    pattern.shape = Shape::Literal;
  } else if (pattern.name_only && line.front() == '*' && !has_wildcard(line.substr(1))) {
    pattern.shape = Shape::Suffix;
  } else {
    pattern.shape = Shape::Glob;
  }
  patterns.push_back(std::move(pattern));
}

bool IgnoreFile::matches(const Pattern& pattern, std::string_view path, std::string_view name) {
  std::string_view subject = pattern.name_only ? name : path;
  switch (pattern.shape) {
    case Shape::Literal:
      return subject == pattern.text;
    case Shape::Suffix:
      return subject.ends_with(std::string_view(pattern.text).substr(1));
    case Shape::Glob:
      break;
  }
  return match_glob(pattern.text, subject, true);
}

Verdict IgnoreFile::match(std::string_view path, std::string_view name, bool is_dir) const {
  for (auto it = patterns_.rbegin(); it != patterns_.rend(); ++it) {
    if (it->dir_only && !is_dir) continue;
    if (matches(*it, path, name)) return it->include ? Verdict::Include : Verdict::Ignore;
  }
  return Verdict::None;
}

}  // namespace vc::walker
