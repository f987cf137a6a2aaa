#include "glob.h"

#include <cctype>
#include <cstring>

namespace vc::walker {
namespace {

// NoMatch lets an enclosing star try the next position; the two aborts tell
// it that no later position can succeed either, which keeps patterns with
// many stars from going exponential.
enum class Outcome { Match, NoMatch, AbortAll, AbortToDoubleStar };

bool in_named_class(std::string_view name, unsigned char c) {
  if (name == "alnum") return std::isalnum(c);
  if (name == "alpha") return std::isalpha(c);
  if (name == "blank") return c == ' ' || c == '\t';
  if (name == "cntrl") return std::iscntrl(c);
  if (name == "digit") return std::isdigit(c);
  if (name == "graph") return std::isgraph(c);
  if (name == "lower") return std::islower(c);
  if (name == "print") return std::isprint(c);
  if (name == "punct") return std::ispunct(c);
  if (name == "space") return std::isspace(c);
  if (name == "upper") return std::isupper(c);
  return std::isxdigit(c);  // the caller checked that the name is one of the twelve
}

bool known_class(std::string_view name) {
  static constexpr std::string_view kNames[] = {"alnum", "alpha", "blank", "cntrl",
                                                "digit", "graph", "lower", "print",
                                                "punct", "space", "upper", "xdigit"};
  for (auto known : kNames)
    if (name == known) return true;
  return false;
}

class Matcher {
 public:
  Matcher(std::string_view pattern, bool pathname) : pattern_(pattern), pathname_(pathname) {}

  Outcome run(std::size_t p, std::string_view text) const {
    std::size_t t = 0;
    for (; p < pattern_.size(); ++p, ++t) {
      unsigned char pc = at(p);
      if (t == text.size() && pc != '*') return Outcome::AbortAll;
      unsigned char tc = t < text.size() ? static_cast<unsigned char>(text[t]) : 0;
      switch (pc) {
        case '\\':
          if (++p == pattern_.size()) return Outcome::NoMatch;
          if (tc != at(p)) return Outcome::NoMatch;
          break;
        case '?':
          if (pathname_ && tc == '/') return Outcome::NoMatch;
          break;
        case '[': {
          auto set = match_set(p, tc);
          if (set == SetResult::Malformed) return Outcome::AbortAll;
          if (set == SetResult::Miss || (pathname_ && tc == '/')) return Outcome::NoMatch;
          break;
        }
        case '*':
          return star(p, text.substr(t));
        default:
          if (tc != pc) return Outcome::NoMatch;
      }
    }
    return t == text.size() ? Outcome::Match : Outcome::NoMatch;
  }

 private:
  enum class SetResult { Hit, Miss, Malformed };

  unsigned char at(std::size_t i) const {
    return i < pattern_.size() ? static_cast<unsigned char>(pattern_[i]) : 0;
  }

  // `p` is on the first star of a run; `text` is what is left to match.
  Outcome star(std::size_t p, std::string_view text) const {
    const std::size_t first = p;
    bool crosses_slash = !pathname_;
    if (at(p + 1) == '*') {
      while (at(p + 1) == '*') ++p;
      bool starts_component = first == 0 || at(first - 1) == '/';
      std::size_t after = p + 1;
      bool ends_component = after == pattern_.size() || at(after) == '/' ||
                            (at(after) == '\\' && at(after + 1) == '/');
      if (!pathname_) {
        crosses_slash = true;
      } else if (starts_component && ends_component) {
        // "**/" may also stand for no directory at all.
        if (at(after) == '/' && run(after + 1, text) == Outcome::Match) return Outcome::Match;
        crosses_slash = true;
      } else {
        crosses_slash = false;  // a "**" inside a component is a plain "*"
      }
    }
    ++p;
    if (p == pattern_.size()) {
      if (!crosses_slash && text.find('/') != std::string_view::npos)
        return Outcome::AbortToDoubleStar;
      return Outcome::Match;
    }
    if (!crosses_slash && at(p) == '/') {
      // "*/": the star takes the rest of this component.
      std::size_t slash = text.find('/');
      if (slash == std::string_view::npos) return Outcome::AbortAll;
      return run(p + 1, text.substr(slash + 1));
    }
    for (std::size_t t = 0; t < text.size(); ++t) {
      Outcome outcome = run(p, text.substr(t));
      if (outcome != Outcome::NoMatch) {
        if (!crosses_slash || outcome != Outcome::AbortToDoubleStar) return outcome;
      } else if (!crosses_slash && text[t] == '/') {
        return Outcome::AbortToDoubleStar;
      }
    }
    return Outcome::AbortAll;
  }

  // `p` is on "["; on return it is on the closing "]".
  SetResult match_set(std::size_t& p, unsigned char tc) const {
    unsigned char pc = at(++p);
    bool negated = pc == '!' || pc == '^';
    if (negated) pc = at(++p);
    unsigned char previous = 0;
    bool hit = false;
    do {
      if (p >= pattern_.size()) return SetResult::Malformed;
      if (pc == '\\') {
        pc = at(++p);
        if (p >= pattern_.size()) return SetResult::Malformed;
        if (tc == pc) hit = true;
      } else if (pc == '-' && previous && p + 1 < pattern_.size() && at(p + 1) != ']') {
        pc = at(++p);
        if (pc == '\\') {
          pc = at(++p);
          if (p >= pattern_.size()) return SetResult::Malformed;
        }
        if (tc >= previous && tc <= pc) hit = true;
        pc = 0;  // a range cannot start another range
      } else if (pc == '[' && at(p + 1) == ':') {
        std::size_t name_start = p + 2;
        std::size_t close = name_start;
        while (close < pattern_.size() && at(close) != ']') ++close;
        if (close >= pattern_.size()) return SetResult::Malformed;
        if (close == name_start || at(close - 1) != ':') {
          // Not a "[:name:]": the "[" is an ordinary member.
          if (tc == '[') hit = true;
        } else {
          std::string_view name = pattern_.substr(name_start, close - 1 - name_start);
          if (!known_class(name)) return SetResult::Malformed;
          if (in_named_class(name, tc)) hit = true;
          p = close;
          pc = 0;
        }
      } else if (tc == pc) {
        hit = true;
      }
      previous = pc;
      pc = at(++p);
    } while (pc != ']');
    return hit != negated ? SetResult::Hit : SetResult::Miss;
  }

  std::string_view pattern_;
  bool pathname_;
};

}  // namespace

bool match_glob(std::string_view pattern, std::string_view text, bool pathname) {
  return Matcher(pattern, pathname).run(0, text) == Outcome::Match;
}

}  // namespace vc::walker
