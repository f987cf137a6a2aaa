#include "url_redaction.h"

#include <gtest/gtest.h>

namespace vc::docs_repos {
namespace {

TEST(RedactCredentials, MasksPasswordsAndTokensOnly) {
  struct Case {
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {"https://user:token@example.com/docs.git", "https://user:***@example.com/docs.git"},
      {"https://ghp_abc123@github.com/o/r.git", "https://***@github.com/o/r.git"},
      {"HTTP://tok@127.0.0.1:8080/git/docs.git", "HTTP://***@127.0.0.1:8080/git/docs.git"},
      {"https://user:@example.com/r", "https://user:***@example.com/r"},
      {"https://user:p@ss:w@example.com/r", "https://user:***@example.com/r"},
      {"https://user:secret@example.com", "https://user:***@example.com"},
      {"https://user:secret@example.com?x=1", "https://user:***@example.com?x=1"},
      // An SSH user name is an account, not a secret; its password is.
      {"ssh://git@example.com/o/r.git", "ssh://git@example.com/o/r.git"},
      {"ssh://git:hunter2@example.com/o/r.git", "ssh://git:***@example.com/o/r.git"},
      {"git@example.com:o/r.git", "git@example.com:o/r.git"},
      // Nothing to hide.
      {"https://example.com/o/r.git", "https://example.com/o/r.git"},
      {"https://example.com/a@b/r.git", "https://example.com/a@b/r.git"},
      {"git://127.0.0.1:9418/docs.git", "git://127.0.0.1:9418/docs.git"},
      {"not a git url", "not a git url"},
      {"", ""},
      // URLs inside a longer text, each masked.
      {"Failed to validate repository 'https://u:pw@h/r'. Reason: x",
       "Failed to validate repository 'https://u:***@h/r'. Reason: x"},
      {"from https://a:b@h1/x to https://tok@h2/y", "from https://a:***@h1/x to https://***@h2/y"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(redact_credentials(c.text), c.expected);
  }
}

TEST(RedactUser, MasksAUserThatStandsForAToken) {
  struct Case {
    const char* url;
    std::optional<std::string> user;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"https://ghp_abc123@github.com/o/r.git", "ghp_abc123", "***"},
      {"https://user:token@example.com/r", "user", "user"},
      {"ssh://git@example.com/r", "git", "git"},
      {"https://example.com/r", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(redact_user(c.url, c.user), c.expected);
  }
}

}  // namespace
}  // namespace vc::docs_repos
