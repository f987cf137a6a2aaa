#include "error_tail.h"

#include <gtest/gtest.h>

#include <vector>

namespace vc::mcp_client {
namespace {

std::string repeated(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

struct TailCase {
  const char* what;
  std::vector<std::string> chunks;
  std::string shown;
};

TEST(ErrorTail, ShowsTheLastLinesAsMaskedTextWithinItsBound) {
  const std::string numbered = [] {
    std::string lines;
    for (int i = 0; i < 100; ++i) lines += "line " + std::to_string(100 + i) + "\n";  // 9 bytes each
    return lines;
  }();
  const TailCase cases[] = {
      {"nothing written", {}, ""},
      {"a few lines, the trailing line break dropped", {"Error: Cannot find module '/srv/a.js'\n", "\nNode.js v20\n"},
       "Error: Cannot find module '/srv/a.js'\n\nNode.js v20"},
      {"credentials in a URL", {"fetch https://me:hunter2@example.com/r failed\n", "https://ghp_t0ken@example.com/r\n"},
       "fetch https://me:***@example.com/r failed\nhttps://***@example.com/r"},
      {"bytes that are not UTF-8", {"caf\xE9 \xE2\x82\n"}, "caf\xEF\xBF\xBD \xEF\xBF\xBD"},
      {"more lines than the bound: whole lines from a line's start", {numbered},
       numbered.substr(numbered.size() - 55 * 9, 55 * 9 - 1)},
      {"one line longer than the bound: cut between characters", {repeated("\xC3\xA9", 300) + "a"},
       repeated("\xC3\xA9", 249) + "a"},
      {"a line whose start was let go of is left out, with the credential it held",
       {repeated("x", 5000), " me:hunter2@example.com/r\n", "last line\n"}, "last line"},
      {"many chunks keep only the end", std::vector<std::string>(50, numbered),
       numbered.substr(numbered.size() - 55 * 9, 55 * 9 - 1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ErrorTail tail;
    for (const auto& chunk : c.chunks) tail.append(chunk);
    const std::string shown = tail.last_lines();
    EXPECT_EQ(shown, c.shown);
    EXPECT_LE(shown.size(), ErrorTail::kShownBytes);
  }
}

}  // namespace
}  // namespace vc::mcp_client
