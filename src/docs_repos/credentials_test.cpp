/*
 * Checks which credential git_credentials_callback hands back for each mix of allowed kinds, URL
 * user and default key file. It also checks that a repeated kind set within one operation ends in
 * the fixed error, and that the exact log records are written. ask drives one callback call
 * against a fixed ssh URL and reduces the result to an Offer plus the offered user. The fixture
 * points HOME at a temporary directory, so each case decides whether ~/.ssh/id_rsa exists.
 */
#include "credentials.h"

#include <git2/sys/credential.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "log.h"
#include "platform/paths/paths.h"
#include "testing/git_servers.h"

namespace vc::docs_repos {
namespace {

using namespace testing;

// Agent and KeyFile are both SSH key credentials, told apart by whether a private key path was
// set. Default covers both the plaintext and default branches.
enum class Offer { Agent, KeyFile, Default, FinalError };

struct Asked {
  Offer offer;
  std::string user;  // for SSH credentials
};

// git_credential_ssh_key_from_agent only records the user; the agent itself is
// contacted when libgit2 authenticates, so whether one runs does not change
// what the callback answers.
Asked ask(CredentialRequests& requests, unsigned allowed, const char* user) {
  git_credential* credential = nullptr;
  const int rc = git_credentials_callback(&credential, "ssh://127.0.0.1/docs.git", user, allowed,
                                          &requests);
  // Any refusal must be exactly GIT_ERROR, with out left null and the fixed message as libgit2's
  // last error.
  if (rc != 0) {
    EXPECT_EQ(rc, GIT_ERROR);
    EXPECT_EQ(credential, nullptr);
    const git_error* last = git_error_last();
    EXPECT_EQ(last->klass, GIT_ERROR_NONE);
    EXPECT_STREQ(last->message, kNoCredentialMessage);
    return {Offer::FinalError, ""};
  }
  Asked asked{Offer::Default, ""};
  if (credential->credtype == GIT_CREDENTIAL_SSH_KEY) {
    // The cast reads libgit2's SSH key layout from git2/sys/credential.h, whose first member is
    // the common git_credential.
    auto* key = reinterpret_cast<git_credential_ssh_key*>(credential);
    asked = {key->privatekey ? Offer::KeyFile : Offer::Agent, key->username};
  } else {
    EXPECT_EQ(credential->credtype, GIT_CREDENTIAL_DEFAULT);
  }
  // The callback's credential belongs to the caller, so each one is freed after inspection.
  git_credential_free(credential);
  return asked;
}

class CredentialsCallback : public ::testing::Test {
 protected:
  void SetUp() override {
    git_libgit2_init();
    if (const char* home = std::getenv("HOME")) saved_home_ = home;
    // Replaced for every test and restored in TearDown. The key file written below holds arbitrary
    // text, which is enough because the callback only checks that the file exists.
    setenv("HOME", home_.path().c_str(), 1);
  }
  void TearDown() override {
    if (saved_home_) setenv("HOME", saved_home_->c_str(), 1);
    git_libgit2_shutdown();
  }
  void give_key_file() { write_file(home_.path() / ".ssh" / "id_rsa", "key\n"); }
  fs::path private_key() const { return home_.path() / ".ssh" / "id_rsa"; }

  TempDir home_;
  std::optional<std::string> saved_home_;
};

constexpr unsigned kPlain = GIT_CREDENTIAL_USERPASS_PLAINTEXT;
constexpr unsigned kSshKey = GIT_CREDENTIAL_SSH_KEY;
constexpr unsigned kDefault = GIT_CREDENTIAL_DEFAULT;

TEST_F(CredentialsCallback, AnswersByAllowedKindsUserAndKeyFile) {
  const std::string login = paths::login_name().value_or("Unknown");
  struct Case {
    const char* name;
    unsigned allowed;
    const char* user;
    bool key_file;
    Offer offer;
    std::string offered_user;
  };
  // Trace for "no key file falls to the helper": SSH_KEY | USER_PASS_PLAINTEXT, no user and no
  // ~/.ssh. ssh_credential returns null at the existence check, and the plaintext branch then
  // answers Default.
  const Case cases[] = {
      {"agent for the URL's user", kSshKey, "git", false, Offer::Agent, "git"},
      {"agent first even with a key file", kSshKey, "git", true, Offer::Agent, "git"},
      {"key file with the login name", kSshKey, nullptr, true, Offer::KeyFile, login},
      {"no user, no key file", kSshKey, nullptr, false, Offer::FinalError, ""},
      {"no key file falls to the helper", kSshKey | kPlain, nullptr, false, Offer::Default, ""},
      {"no key file falls to default", kSshKey | kDefault, nullptr, false, Offer::Default, ""},
      {"agent before the helper", kSshKey | kPlain, "git", false, Offer::Agent, "git"},
      {"plain text", kPlain, nullptr, false, Offer::Default, ""},
      {"plain text with user", kPlain | kDefault, "someone", true, Offer::Default, ""},
      {"default", kDefault, nullptr, false, Offer::Default, ""},
      {"user name only", GIT_CREDENTIAL_USERNAME, "git", true, Offer::FinalError, ""},
      {"custom", GIT_CREDENTIAL_SSH_CUSTOM, "git", true, Offer::FinalError, ""},
      {"interactive", GIT_CREDENTIAL_SSH_INTERACTIVE, "git", true, Offer::FinalError, ""},
      {"memory", GIT_CREDENTIAL_SSH_MEMORY, "git", true, Offer::FinalError, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared for each case, so an earlier case's key file cannot decide a later one.
    fs::remove_all(home_.path() / ".ssh");
    if (c.key_file) give_key_file();
    CredentialRequests requests;
    const Asked first = ask(requests, c.allowed, c.user);
    EXPECT_EQ(first.offer, c.offer);
    EXPECT_EQ(first.user, c.offered_user);
    // Asked again for the same kinds in the same operation: what was offered
    // was refused, and offering it again would only loop.
    EXPECT_EQ(ask(requests, c.allowed, c.user).offer, Offer::FinalError);
    // A fresh operation is answered afresh.
    CredentialRequests next;
    // A new CredentialRequests has no history, so the first answer must come back unchanged.
    EXPECT_EQ(ask(next, c.allowed, c.user).offer, c.offer);
  }
}

// The record is kept per exact set: SSH_KEY and USER_PASS_PLAINTEXT each get one answer, then each
// repeat fails on its own.
TEST_F(CredentialsCallback, RepeatBoundIsPerKindSet) {
  CredentialRequests requests;
  EXPECT_EQ(ask(requests, kSshKey, "git").offer, Offer::Agent);
  EXPECT_EQ(ask(requests, kPlain, "git").offer, Offer::Default);
  EXPECT_EQ(ask(requests, kSshKey, "git").offer, Offer::FinalError);
  EXPECT_EQ(ask(requests, kPlain, "git").offer, Offer::FinalError);
}

TEST_F(CredentialsCallback, WritesItsRecords) {
  const std::string login = paths::login_name().value_or("Unknown");
  {
    LogCapture log;
    CredentialRequests requests;
    // The agent succeeds, so the DEFAULT branch never runs and logs nothing.
    ask(requests, kSshKey | kDefault, "git");
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "debug Credentials callback invoked for URL: ssh://127.0.0.1/docs.git, "
                               "Username: Some(\"git\"), Allowed Types: CredentialType(SSH_KEY | DEFAULT)",
                               "debug Using SSH agent credentials for user: git"}));
  }
  {
    give_key_file();
    LogCapture log;
    CredentialRequests requests;
    ask(requests, kSshKey, nullptr);
    // With no user, the warning comes first and the key is offered under the login name. The URL
    // carries no credentials, so it prints as given.
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{
                  "debug Credentials callback invoked for URL: ssh://127.0.0.1/docs.git, Username: "
                  "None, Allowed Types: CredentialType(SSH_KEY)",
                  "warning SSH key requested, but no username provided in URL: ssh://127.0.0.1/docs.git",
                  "debug Using default SSH key \"" + private_key().string() + "\" with OS user " + login}));
    fs::remove_all(home_.path() / ".ssh");
  }
  {
    LogCapture log;
    CredentialRequests requests;
    // Plaintext wins over DEFAULT and SSH_MEMORY, and the names print in table order whatever the
    // argument order.
    ask(requests, kPlain | kDefault | GIT_CREDENTIAL_SSH_MEMORY | GIT_CREDENTIAL_USERNAME, nullptr);
    // This is a different kind set, so it is not a repeat. None of its kinds has a branch, though,
    // so it ends in the error record.
    ask(requests, GIT_CREDENTIAL_USERNAME | GIT_CREDENTIAL_SSH_INTERACTIVE | GIT_CREDENTIAL_SSH_CUSTOM,
        nullptr);
    EXPECT_EQ(
        log.lines(),
        (std::vector<std::string>{
            "debug Credentials callback invoked for URL: ssh://127.0.0.1/docs.git, Username: None, "
            "Allowed Types: CredentialType(USER_PASS_PLAINTEXT | SSH_MEMORY | DEFAULT | USERNAME)",
            "debug USER_PASS_PLAINTEXT allowed, letting git credential helper handle it via "
            "git_credential_default_new",
            "debug Credentials callback invoked for URL: ssh://127.0.0.1/docs.git, Username: None, "
            "Allowed Types: CredentialType(SSH_CUSTOM | SSH_INTERACTIVE | USERNAME)",
            "error Could not acquire credentials. No suitable method found for allowed types: "
            "CredentialType(SSH_CUSTOM | SSH_INTERACTIVE | USERNAME)"}));
  }
}

TEST(CredentialsText, FinalErrorIsTheFixedMessage) {
  // Pins the message length, so any change to its text shows up here as well as in ask's check.
  EXPECT_EQ(std::string(kNoCredentialMessage).size(), 110u);
  EXPECT_EQ(credential_kinds_form(kDefault), "CredentialType(DEFAULT)");
}

}  // namespace
}  // namespace vc::docs_repos
