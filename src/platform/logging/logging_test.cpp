/*
 * Tests the directive parser through a table of filter texts and targets, the clip formatter at
 * and around the 1 KiB limit, and a full install that reads the filter from the environment and
 * writes to captured stderr. The install test changes process-wide state and expects to be the
 * first install in the process.
 */
#include "logging.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace vc::logging {
namespace {

TEST(LevelFor, DirectivesCoverTheirModuleAndItsChildren) {
  using spdlog::level::level_enum;
  // In "a=off,info,b=warn" the bare info is skipped and b does not cover a, so off stands. A bare
  // global "error" changes nothing, leaving Debug.
  const struct {
    const char* directives;
    const char* target;
    level_enum level;
  } cases[] = {
      {"", "vemora_chat_lib", level_enum::debug},
      {"error", "vemora_chat_lib", level_enum::debug},
      {"vemora_chat_lib::search_idx=trace", "vemora_chat_lib::search_idx", level_enum::trace},
      {"vemora_chat_lib::search_idx=trace", "vemora_chat_lib::search_idx::build", level_enum::trace},
      {"vemora_chat_lib::search_idx=trace", "vemora_chat_lib", level_enum::debug},
      {"vemora_chat_lib::search=trace", "vemora_chat_lib::search_idx", level_enum::debug},
      {"vemora_chat_lib=warn", "vemora_chat_lib::docs_repos", level_enum::warn},
      {"vemora_chat_lib=warn,vemora_chat_lib::docs_repos=trace", "vemora_chat_lib::docs_repos",
       level_enum::trace},
      {"vemora_chat_lib::docs_repos=trace,vemora_chat_lib=warn", "vemora_chat_lib::docs_repos",
       level_enum::trace},
      {"vemora_chat_lib::docs_repos=trace,vemora_chat_lib=warn", "vemora_chat_lib", level_enum::warn},
      {"a=off,info,b=warn", "a", level_enum::off},
      {"a=ERROR", "a", level_enum::err},
      {" a = info ", "a", level_enum::info},
      {"a", "a::b", level_enum::trace},
      // An unknown level name never silences a logger.
      {"vemora_chat_lib=verbose", "vemora_chat_lib", level_enum::debug},
      {"vemora_chat_lib=warn,vemora_chat_lib::search_idx=loud", "vemora_chat_lib::search_idx",
       level_enum::warn},
      {"=trace", "vemora_chat_lib", level_enum::debug},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.directives) + " / " + c.target);
    EXPECT_EQ(level_for(c.directives, c.target), c.level);
  }
}

TEST(Clip, KeepsTheFirstKilobyteAndTellsTheLength) {
  const std::string euro = "\xE2\x82\xAC";  // three bytes
  // The three-byte sequence fills bytes 1023 to 1025, so a cut at 1024 lands on a continuation
  // byte. The formatter backs up to 1023, and the size reads 1026.
  std::string across_boundary(1023, 'a');
  across_boundary += euro;
  const struct {
    std::string text;
    std::string logged;
  } cases[] = {
      {"short", "short"},
      {std::string(1024, 'x'), std::string(1024, 'x')},
      {std::string(10'000'000, 'x'), std::string(1024, 'x') + "\u2026 (10000000 bytes)"},
      {across_boundary, std::string(1023, 'a') + "\u2026 (1026 bytes)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.size());
    EXPECT_EQ(fmt::format("{}", clip(c.text)), c.logged);
  }
}

TEST(Install, GlobalErrorFilterStillShowsDebugButModuleDirectiveApplies) {
  // Its level first comes from empty directives (Debug); install must re-level it to warn, because
  // quiet_module covers quiet_module::early.
  auto early = get("quiet_module::early");  // created before the filter is known
  // The bare "error" is ignored, and "loud=bogus" has an unknown level, so loud keeps Debug.
  setenv("VEMORA_LOG", "error,quiet_module=warn,loud=bogus", 1);
  ASSERT_TRUE(install_from_env());
  EXPECT_FALSE(install_from_env());  // a second install changes nothing
  EXPECT_EQ(get("vemora_chat_lib")->level(), spdlog::level::debug);
  EXPECT_EQ(get("quiet_module")->level(), spdlog::level::warn);
  EXPECT_EQ(early->level(), spdlog::level::warn);
  EXPECT_EQ(get("loud")->level(), spdlog::level::debug);
  EXPECT_EQ(get("vemora_chat_lib").get(), get("vemora_chat_lib").get());

  ::testing::internal::CaptureStderr();
  get("vemora_chat_lib")->info("argument: {}", std::string(100'000, 'y'));
  const std::string written = ::testing::internal::GetCapturedStderr();
  // The 200 bytes of slack leave room for the pattern's prefix and the clip's suffix around the
  // 4096 kept bytes.
  EXPECT_LT(written.size(), kMaxLoggedRecord + 200) << written.size();
  EXPECT_NE(written.find("(100010 bytes)"), std::string::npos) << written.substr(written.size() - 100);
}

}  // namespace
}  // namespace vc::logging
