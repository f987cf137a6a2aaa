// Runs against the session's real Secret Service (scripts/test-session
// starts an unlocked gnome-keyring on a private D-Bus session bus).
#include "credentials_plugin.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "platform/plugins/plugin_call_test.h"
#include "platform/testing/process_end.h"

namespace vc::plugins::credentials {
namespace {

using ipc::Json;

std::string unique(const std::string& prefix) {
  std::random_device random;
  return prefix + "-" + std::to_string(getpid()) + "-" + std::to_string(random());
}

class Credentials : public ::testing::Test {
 protected:
  testing::Reply get(const std::string& provider) {
    return testing::call(plugin_, {}, "get", Json{{"provider", provider}});
  }
  testing::Reply set(const std::string& provider, const std::string& key) {
    return testing::call(plugin_, {}, "set", Json{{"provider", provider}, {"key", key}});
  }

  Plugin plugin_ = plugin();
};

TEST_F(Credentials, RoundTripOnTheKeyringWithoutTheKeyInAnyLog) {
  const std::string provider = unique("openai");
  const std::string key = unique("sk-test-secret");
  const std::string other = unique("sk-other-secret");
  ::testing::internal::CaptureStderr();
  ::testing::internal::CaptureStdout();

  auto before = get(provider);
  auto stored = set(provider, key);
  auto read = get(provider);
  auto replaced = set(provider, other);
  auto reread = get(provider);
  auto removed = set(provider, "");
  auto after = get(provider);
  auto removed_again = set(provider, "");

  std::string logs = ::testing::internal::GetCapturedStderr() +
                     ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(before.value, nullptr);
  EXPECT_TRUE(stored.ok) << stored.value;
  EXPECT_EQ(read.value, key);
  EXPECT_TRUE(replaced.ok) << replaced.value;
  EXPECT_EQ(reread.value, other);
  EXPECT_TRUE(removed.ok) << removed.value;
  EXPECT_EQ(after.value, nullptr);
  EXPECT_TRUE(removed_again.ok) << removed_again.value;
  EXPECT_EQ(logs.find(key), std::string::npos) << logs;
  EXPECT_EQ(logs.find(other), std::string::npos) << logs;
}

TEST_F(Credentials, KeysAreKeptPerProvider) {
  const std::string a = unique("anthropic"), b = unique("gemini");
  ASSERT_TRUE(set(a, "key-a").ok);
  ASSERT_TRUE(set(b, "key-b").ok);
  EXPECT_EQ(get(a).value, "key-a");
  EXPECT_EQ(get(b).value, "key-b");
  ASSERT_TRUE(set(a, "").ok);
  EXPECT_EQ(get(a).value, nullptr);
  EXPECT_EQ(get(b).value, "key-b");
  ASSERT_TRUE(set(b, "").ok);
}

// Without a reachable Secret Service storing fails with a clear text that
// does not hold the key, and no file anywhere under HOME gets the key.
TEST_F(Credentials, WithoutSecretServiceStoringFailsAndStoresNothing) {
  const std::filesystem::path home = testing::make_temp_dir("vc_cred");
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (home / "no-bus").string()).c_str(), 1);
  const std::string key = unique("sk-never-stored");

  auto stored = set("openai", key);
  EXPECT_FALSE(stored.ok);
  std::string text = stored.value.get<std::string>();
  EXPECT_TRUE(text.starts_with("Could not store the API key for openai: the system keyring "
                               "(Secret Service) is not available: "))
      << text;
  EXPECT_EQ(text.find(key), std::string::npos);
  EXPECT_FALSE(get("openai").ok);

  for (const auto& entry : std::filesystem::recursive_directory_iterator(home)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::string content(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(content.find(key), std::string::npos) << entry.path();
  }
  std::filesystem::remove_all(home);
}

// A keyring of the test's own on a session bus of its own, so that locking
// it leaves alone the session's keyring that other tests use meanwhile. Its
// unlock prompt has no display to appear on and is dismissed, as a user may
// dismiss it.
class PrivateKeyring {
 public:
  PrivateKeyring() : home_(testing::make_temp_dir("vc_keyring")) {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    std::filesystem::create_directory(home_ / "runtime");
    chmod((home_ / "runtime").c_str(), 0700);
    setenv("HOME", home_.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (home_ / "runtime").c_str(), 1);
    setenv("XDG_DATA_HOME", (home_ / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home_ / "config").c_str(), 1);
    FILE* bus = popen("/usr/bin/dbus-daemon --session --fork --print-address=1 --print-pid=1", "r");
    char address[512] = {};
    if (!bus || !fgets(address, sizeof address, bus) || fscanf(bus, "%d", &bus_pid_) != 1) {
      ADD_FAILURE() << "no private session bus";
      if (bus) pclose(bus);
      return;
    }
    pclose(bus);
    address[strcspn(address, "\n")] = '\0';
    setenv("DBUS_SESSION_BUS_ADDRESS", address, 1);
    EXPECT_EQ(std::system("printf test-password | /usr/bin/gnome-keyring-daemon --unlock "
                          "--components=secrets >/dev/null"),
              0);
    keyring_pid_ = keyring_daemon_pid();
  }
  // The keyring daemon removes its own files as it ends, so the folder is
  // removed only once both daemons have gone.
  ~PrivateKeyring() {
    for (int pid : {keyring_pid_, bus_pid_}) {
      if (pid <= 0) continue;
      kill(pid, SIGTERM);
      EXPECT_TRUE(vc::testing::reaped_within(pid, kDaemonEnd)) << "daemon " << pid << " still running";
    }
    std::error_code error;
    std::filesystem::remove_all(home_, error);
    EXPECT_FALSE(error) << error.message();
  }

  // Through a child on this keyring's own bus: this process may already
  // hold a connection to the session's bus, whose keyring must stay open.
  void lock() {
    EXPECT_EQ(std::system("/usr/bin/gdbus call --session --dest org.freedesktop.secrets "
                          "--object-path /org/freedesktop/secrets "
                          "--method org.freedesktop.Secret.Service.Lock "
                          "\"['/org/freedesktop/secrets/collection/login']\" >/dev/null"),
              0);
  }

 private:
  // Generous: a loaded machine can take seconds to end a process.
  static constexpr std::chrono::seconds kDaemonEnd{30};

  // The process that owns the Secret Service's name on this bus.
  static int keyring_daemon_pid() {
    FILE* reply = popen("/usr/bin/gdbus call --session --dest org.freedesktop.DBus "
                        "--object-path /org/freedesktop/DBus "
                        "--method org.freedesktop.DBus.GetConnectionUnixProcessID org.freedesktop.secrets",
                        "r");
    int pid = 0;
    if (!reply || fscanf(reply, "(uint32 %d", &pid) != 1) ADD_FAILURE() << "no keyring daemon on the private bus";
    if (reply) pclose(reply);
    return pid;
  }

  std::filesystem::path home_;
  int bus_pid_ = 0;
  int keyring_pid_ = 0;
};

// A locked keyring whose unlock was not granted holds the key still: it must
// not read as a provider without one, nor be reported as no keyring at all.
TEST_F(Credentials, ALockedKeyringFailsReadAndWriteAndNamesTheLock) {
  PrivateKeyring keyring;
  const std::string provider = unique("openai"), without_key = unique("gemini");
  const std::string key = unique("sk-locked-away");
  ASSERT_TRUE(set(provider, key).ok);
  keyring.lock();

  auto read = get(provider);
  EXPECT_FALSE(read.ok) << read.value;
  EXPECT_EQ(read.value, "Could not read the API key for " + provider +
                            " from the system keyring: the keyring is locked");
  EXPECT_EQ(get(without_key).value, nullptr);
  auto stored = set(provider, unique("sk-replacement"));
  EXPECT_FALSE(stored.ok);
  EXPECT_EQ(stored.value, "Could not store the API key for " + provider + ": the keyring is locked");
}

TEST_F(Credentials, MissingArgumentsAreRefusedWithTheirText) {
  auto reply = testing::call(plugin_, {}, "set", Json{{"provider", "openai"}, {"key", 5}});
  EXPECT_FALSE(reply.ok);
  EXPECT_TRUE(reply.value.get<std::string>().starts_with(
      "invalid args `key` for command `plugin:credentials|set`: "));
  EXPECT_EQ(testing::call(plugin_, {}, "list", Json::object()).value,
            "Command plugin:credentials|list not allowed by ACL");
}

}  // namespace
}  // namespace vc::plugins::credentials
