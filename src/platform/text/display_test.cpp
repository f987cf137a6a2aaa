#include "display.h"

#include <gtest/gtest.h>

namespace vc::text {
namespace {

TEST(DisplayText, DebugFormsAndLossyPaths) {
  EXPECT_EQ(debug_optional(std::nullopt), "None");
  EXPECT_EQ(debug_optional(std::string("a\\b\"c\n\x01")), "Some(\"a\\\\b\\\"c\\n\\u{1}\")");
  EXPECT_EQ(debug_quoted(std::string("tab\t\r\0\x7F", 7)), "\"tab\\t\\r\\0\\u{7f}\"");
  EXPECT_EQ(debug_quoted("caf\xC3\xA9"), "\"caf\xC3\xA9\"");
  EXPECT_EQ(display_path("/docs/caf\xE9/a b"), "/docs/caf\xEF\xBF\xBD/a b");
}

}  // namespace
}  // namespace vc::text
