/*
 * Tests that AppDirs follows HOME and the XDG variables, set in this process's environment before
 * each case, and that resolve joins relative paths and refuses absolute ones.
 */
#include "paths.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace vc::paths {
namespace {

// The first three fields are what HOME and the two XDG variables are set to, with nullptr meaning
// unset; the last two are the expected bases.
struct EnvCase {
  const char* home;
  const char* config_home;
  const char* data_home;
  const char* config_dir;
  const char* data_dir;
};

class XdgDirs : public ::testing::TestWithParam<EnvCase> {};

void set_or_unset(const char* name, const char* value) {
  // The environment outlives each test, so every variable is set or unset here to keep an earlier
  // case from leaking in.
  if (value) setenv(name, value, 1); else unsetenv(name);
}

TEST_P(XdgDirs, FollowTheEnvironment) {
  const EnvCase& c = GetParam();
  set_or_unset("HOME", c.home);
  set_or_unset("XDG_CONFIG_HOME", c.config_home);
  set_or_unset("XDG_DATA_HOME", c.data_home);
  AppDirs dirs("com.vemora.chat");
  // The result is dereferenced without a check, which holds because every case sets an absolute
  // HOME.
  EXPECT_EQ(dirs.base(BaseDirectory::AppConfig)->string(), c.config_dir);
  EXPECT_EQ(dirs.base(BaseDirectory::AppData)->string(), c.data_dir);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, XdgDirs,
    ::testing::Values(
        EnvCase{"/h", nullptr, nullptr, "/h/.config/com.vemora.chat",
                "/h/.local/share/com.vemora.chat"},
        EnvCase{"/h", "/c", "/d", "/c/com.vemora.chat", "/d/com.vemora.chat"},
        // Relative XDG values are not valid and fall back to the defaults.
        EnvCase{"/h", "rel", "", "/h/.config/com.vemora.chat", "/h/.local/share/com.vemora.chat"}));

TEST(AppDirs, ResolveJoinsRelativeAndRefusesAbsolute) {
  setenv("HOME", "/h", 1);
  // Cleared because an earlier case may have left XDG_DATA_HOME at /d.
  unsetenv("XDG_DATA_HOME");
  AppDirs dirs("com.vemora.chat");
  EXPECT_EQ(dirs.resolve(BaseDirectory::AppData, "docs_indices")->string(),
            "/h/.local/share/com.vemora.chat/docs_indices");
  EXPECT_FALSE(dirs.resolve(BaseDirectory::AppData, "/etc").ok());
}

}  // namespace
}  // namespace vc::paths
