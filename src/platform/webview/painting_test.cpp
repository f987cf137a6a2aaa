/*
 * Checks has_render_node against made-up device folders: each case rebuilds an empty folder under
 * the test's temporary directory, creates the listed names as one-byte files and compares the
 * answer, and a last check removes the folder and expects false.
 */
#include "painting.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

namespace vc::webview {
namespace {

namespace fs = std::filesystem;

struct DeviceCase {
  const char* name;
  std::vector<const char*> entries;
  bool render_node;
};

TEST(Painting, OnlyARenderNodeCountsAsAGpu) {
  const DeviceCase cases[] = {
      {"render node beside its card", {"card0", "renderD128"}, true},
      {"second render node only", {"renderD129"}, true},
      {"display card without render node", {"card0"}, false},
      {"empty device folder", {}, false},
      {"by-path links only", {"by-path"}, false},
  };
  const fs::path root = fs::path(::testing::TempDir()) / "painting_test";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clearing first keeps one case's entries out of the next case.
    fs::remove_all(root);
    fs::create_directories(root);
    for (const char* entry : c.entries) std::ofstream(root / entry).put('\0');
    EXPECT_EQ(has_render_node(root), c.render_node);
  }
  fs::remove_all(root);
  EXPECT_FALSE(has_render_node(root)) << "a machine without the device folder has no GPU";
}

}  // namespace
}  // namespace vc::webview
