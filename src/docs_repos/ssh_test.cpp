// Cloning over SSH from a private sshd on 127.0.0.1, with an ed25519 key held
// by an SSH agent of the test's own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "credentials.h"
#include "git_jobs.h"
#include "log.h"
#include "testing/git_servers.h"

namespace vc::docs_repos {
namespace {

using namespace testing;

class SshClone : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists("/usr/sbin/sshd") || !fs::exists("/usr/bin/ssh-agent"))
      GTEST_SKIP() << "sshd or ssh-agent is not installed";
    std::error_code ignored;
    fs::create_directories("/run/sshd", ignored);  // sshd's privilege-separation directory
    const fs::path dir = root_.path();
    sh("ssh-keygen -q -t ed25519 -N '' -f " + quote(dir / "host_key"));
    sh("ssh-keygen -q -t ed25519 -N '' -C tester -f " + quote(dir / "user_key"));
    fs::copy_file(dir / "user_key.pub", dir / "authorized_keys");
    port_ = free_port();
    write_file(dir / "sshd_config",
               "Port " + std::to_string(port_) + "\nListenAddress 127.0.0.1\n"
               "HostKey " + (dir / "host_key").string() + "\n"
               "AuthorizedKeysFile " + (dir / "authorized_keys").string() + "\n"
               // Running as root on a test machine: no PAM, no ownership checks.
               "StrictModes no\nUsePAM no\nPermitRootLogin yes\n"
               "PasswordAuthentication no\nKbdInteractiveAuthentication no\n"
               "PidFile " + (dir / "sshd.pid").string() + "\n");
    sshd_.emplace("/usr/sbin/sshd", std::vector<std::string>{"-D", "-e", "-f", (dir / "sshd_config").string()});
    ASSERT_TRUE(wait_for_port(port_));

    agent_socket_ = dir / "agent.sock";
    agent_.emplace("/usr/bin/ssh-agent", std::vector<std::string>{"-D", "-a", agent_socket_.string()});
    for (int i = 0; i < 200 && !fs::exists(agent_socket_); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (const char* sock = std::getenv("SSH_AUTH_SOCK")) saved_sock_ = sock;
    setenv("SSH_AUTH_SOCK", agent_socket_.c_str(), 1);
    if (const char* home = std::getenv("HOME")) saved_home_ = home;
    setenv("HOME", (dir / "home").c_str(), 1);
    // libgit2 accepts only host keys the user's known_hosts lists.
    const std::string host_key = read_file(dir / "host_key.pub");
    write_file(dir / "home" / ".ssh" / "known_hosts",
               "[127.0.0.1]:" + std::to_string(port_) + " " + host_key.substr(0, host_key.rfind(' ')) + "\n");

    make_source_repo(dir / "served" / "docs.git");
  }

  void TearDown() override {
    if (saved_sock_) setenv("SSH_AUTH_SOCK", saved_sock_->c_str(), 1);
    else unsetenv("SSH_AUTH_SOCK");
    if (saved_home_) setenv("HOME", saved_home_->c_str(), 1);
  }

  std::string url(const std::string& user) const {
    return "ssh://" + user + "127.0.0.1:" + std::to_string(port_) +
           (root_.path() / "served" / "docs.git").string();
  }
  void add_key_to_agent() {
    sh("SSH_AUTH_SOCK=" + quote(agent_socket_) + " ssh-add -q " + quote(root_.path() / "user_key"));
  }

  TempDir root_;
  int port_ = 0;
  std::optional<Child> sshd_;
  std::optional<Child> agent_;
  fs::path agent_socket_;
  std::optional<std::string> saved_sock_, saved_home_;
};

TEST_F(SshClone, ThroughTheAgent) {
  add_key_to_agent();
  const fs::path clone = root_.path() / "clone";
  auto cloned = clone_or_update_repo_blocking("repo-1", url("root@"), clone, false);
  ASSERT_TRUE(cloned) << cloned.error();
  EXPECT_EQ(read_file(clone / "docs" / "guide.md"), "# Guide\n\nHow to start.\n");
  commit_file(root_.path() / "served" / "docs.git", "more.md", "# More\n");
  auto updated = clone_or_update_repo_blocking("repo-1", "unused", clone, true);
  ASSERT_TRUE(updated) << updated.error();
  EXPECT_TRUE(fs::exists(clone / "more.md"));
}

TEST_F(SshClone, AgentWithoutTheKeyIsAskedOnceThenRefused) {
  const fs::path clone = root_.path() / "clone";
  LogCapture log;
  auto cloned = clone_or_update_repo_blocking("repo-1", url("root@"), clone, false);
  ASSERT_FALSE(cloned);
  EXPECT_TRUE(cloned.error().starts_with("Failed to clone repo repo-1: ")) << cloned.error();
  EXPECT_NE(cloned.error().find(kNoCredentialMessage), std::string::npos) << cloned.error();
  EXPECT_FALSE(fs::exists(clone));
  EXPECT_TRUE(log.contains(
      "error Could not acquire credentials. No suitable method found for allowed types: "
      "CredentialType(SSH_KEY | SSH_MEMORY | SSH_CUSTOM)"))
      << log.text();
  std::size_t asked = 0;
  for (const auto& line : log.lines()) asked += line.starts_with("debug Credentials callback invoked");
  EXPECT_EQ(asked, 2u);
}

// libgit2 asks for the user name alone before any key when the URL names no
// user, and that request is not one the callback answers: the key files are
// never reached over a real connection (their branch is covered by the
// callback's own tests).
TEST_F(SshClone, WithoutUserInTheUrlStopsAtTheUserNameRequest) {
  fs::copy_file(root_.path() / "user_key", root_.path() / "home" / ".ssh" / "id_rsa");
  fs::copy_file(root_.path() / "user_key.pub", root_.path() / "home" / ".ssh" / "id_rsa.pub");
  const fs::path clone = root_.path() / "clone";
  LogCapture log;
  auto cloned = clone_or_update_repo_blocking("repo-1", url(""), clone, false);
  ASSERT_FALSE(cloned);
  EXPECT_EQ(cloned.error(), std::string("Failed to clone repo repo-1: ") + kNoCredentialMessage);
  EXPECT_TRUE(log.contains(
      "error Could not acquire credentials. No suitable method found for allowed types: "
      "CredentialType(USERNAME)"))
      << log.text();
  EXPECT_FALSE(fs::exists(clone));
}

}  // namespace
}  // namespace vc::docs_repos
