#include "json_array_runs.h"

#include <cstring>

namespace vc::webview {
namespace {

bool is_space(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

// The position just past the quote that closes the string whose opening
// quote is at `open`, or npos. A quote is escaped when an odd number of
// backslashes comes right before it; strings are most of an answer's bytes,
// so they are crossed by searching for quotes rather than byte by byte.
std::size_t past_string(std::string_view text, std::size_t open) {
  std::size_t at = open + 1;
  while (at < text.size()) {
    const void* quote = std::memchr(text.data() + at, '"', text.size() - at);
    if (!quote) return std::string_view::npos;
    const std::size_t found = static_cast<const char*>(quote) - text.data();
    std::size_t backslashes = 0;
    while (found - backslashes > open + 1 && text[found - backslashes - 1] == '\\') ++backslashes;
    if (backslashes % 2 == 0) return found + 1;
    at = found + 1;
  }
  return std::string_view::npos;
}

}  // namespace

std::optional<std::vector<std::string_view>> element_runs(std::string_view array, std::size_t run_bytes) {
  if (array.size() < 2 || array.front() != '[' || array.back() != ']') return std::nullopt;
  std::vector<std::string_view> runs;
  std::size_t depth = 0;
  std::size_t run_start = std::string_view::npos;
  std::size_t element_end = 0;
  bool element_open = false;
  // Closes the element ending at `end`, and the run when it is long enough
  // or the array ends there.
  auto end_element = [&](std::size_t end, bool last) {
    element_open = false;
    element_end = end;
    while (element_end > run_start && is_space(array[element_end - 1])) --element_end;
    if (last || element_end - run_start >= run_bytes) {
      runs.push_back(array.substr(run_start, element_end - run_start));
      run_start = std::string_view::npos;
    }
  };
  for (std::size_t at = 1; at < array.size(); ++at) {
    const char c = array[at];
    if (is_space(c)) continue;
    if (!element_open && c != ']' && c != ',') {
      element_open = true;
      if (run_start == std::string_view::npos) run_start = at;
    }
    switch (c) {
      case '"':
        at = past_string(array, at);
        if (at == std::string_view::npos) return std::nullopt;
        --at;
        break;
      case '[':
      case '{':
        ++depth;
        break;
      case '}':
        if (depth == 0) return std::nullopt;
        --depth;
        break;
      case ']':
        if (depth > 0) {
          --depth;
          break;
        }
        // The array's own end: nothing may follow it, and a comma may not
        // come right before it.
        if (at != array.size() - 1) return std::nullopt;
        if (element_open) end_element(at, true);
        else if (!runs.empty() || run_start != std::string_view::npos) return std::nullopt;
        return runs;
      case ',':
        if (depth == 0) {
          if (!element_open) return std::nullopt;
          end_element(at, false);
        }
        break;
      default:
        break;
    }
  }
  return std::nullopt;
}

}  // namespace vc::webview
