/*
 * Checks that Result carries a value or an error, that a move-only value can be moved out, and
 * that the void form starts out successful.
 */
#include "result.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace vc {
namespace {

Result<int, std::string> half(int n) {
  // An odd n fails with its number in the text, so half(3) gives "odd: 3" while half(8) gives 4.
  if (n % 2) return fail("odd: " + std::to_string(n));
  return n / 2;
}

TEST(Result, CarriesValueOrError) {
  auto even = half(8);
  ASSERT_TRUE(even.ok());
  EXPECT_EQ(*even, 4);
  auto odd = half(3);
  ASSERT_FALSE(odd);
  EXPECT_EQ(odd.error(), "odd: 3");
}

TEST(Result, MovesOnlyValues) {
  Result<std::unique_ptr<int>, std::string> r = std::make_unique<int>(7);
  auto owned = std::move(r).value();
  EXPECT_EQ(*owned, 7);
}

TEST(Result, VoidResult) {
  Result<void, std::string> ok;
  EXPECT_TRUE(ok);
  Result<void, std::string> bad = fail(std::string("nope"));
  EXPECT_EQ(bad.error(), "nope");
}

}  // namespace
}  // namespace vc
