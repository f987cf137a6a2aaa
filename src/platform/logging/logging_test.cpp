#include "logging.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace vc::logging {
namespace {

TEST(ForceGlobalDebug, KeepsModuleDirectivesOnly) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"", "debug"},
      {"error", "debug"},
      {"error,vemora_chat_lib::search_idx=trace", "vemora_chat_lib::search_idx=trace,debug"},
      {"a=off,info,b=warn", "a=off,b=warn,debug"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(force_global_debug(c.in), c.out);
  }
}

TEST(Install, GlobalErrorFilterStillShowsDebugButModuleDirectiveApplies) {
  setenv("VEMORA_LOG", "error,quiet_module=warn", 1);
  ASSERT_TRUE(install_from_env());
  EXPECT_FALSE(install_from_env());  // a second install changes nothing
  EXPECT_EQ(get("vemora_chat_lib")->level(), spdlog::level::debug);
  EXPECT_EQ(get("quiet_module")->level(), spdlog::level::warn);
  EXPECT_EQ(get("vemora_chat_lib").get(), get("vemora_chat_lib").get());
}

}  // namespace
}  // namespace vc::logging
