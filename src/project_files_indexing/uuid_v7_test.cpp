/*
 * Generates 20,000 ids and checks that each is canonical version-7 text sorting after the previous
 * one, then that the last id's time stamp falls within a minute of the start.
 */
#include "uuid_v7.h"

#include <gtest/gtest.h>

#include <chrono>
#include <regex>

namespace vc::project_files_indexing {
namespace {

TEST(UuidV7, CanonicalVersion7TextInCreationOrder) {
  const std::regex canonical("[0-9a-f]{8}-[0-9a-f]{4}-7[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  auto now_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::chrono::system_clock::now().time_since_epoch())
                    .count();
  std::string previous;
  for (int i = 0; i < 20000; ++i) {  // many share a millisecond
    std::string id = new_uuid_v7();
    ASSERT_TRUE(std::regex_match(id, canonical)) << id;
    ASSERT_LT(previous, id);
    previous = id;
  }
  // Hex digits 1–8 and 10–13 together form the 48-bit millisecond stamp.
  std::string hex = previous.substr(0, 8) + previous.substr(9, 4);
  auto stamp = static_cast<long long>(std::stoull(hex, nullptr, 16));
  EXPECT_GE(stamp, now_ms);
  EXPECT_LT(stamp, now_ms + 60'000);
}

}  // namespace
}  // namespace vc::project_files_indexing
