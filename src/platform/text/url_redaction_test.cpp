#include "url_redaction.h"

#include <gtest/gtest.h>

namespace vc::text {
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
      {"https://user:it's@example.com/r", "https://user:***@example.com/r"},
      {"malformed URL 'https://user:it's@example.com:99999/r'",
       "malformed URL 'https://user:***@example.com:99999/r'"},
      // An SSH user name is an account, not a secret; its password is.
      {"ssh://git@example.com/o/r.git", "ssh://git@example.com/o/r.git"},
      {"ssh://git:hunter2@example.com/o/r.git", "ssh://git:***@example.com/o/r.git"},
      {"git@example.com:o/r.git", "git@example.com:o/r.git"},
      // A pasted token may hold "/", "?" or "#" unescaped: "user:pa" is then
      // no host and port, and the password runs to the "@".
      {"https://user:pa/ss@example.com/r", "https://user:***@example.com/r"},
      {"https://user:a?b#c/d@example.com/r", "https://user:***@example.com/r"},
      {"https://user:/x@example.com/r", "https://user:***@example.com/r"},
      {"malformed URL 'https://user:pa/ss@h/r'; class=Net (12)", "malformed URL 'https://user:***@h/r'; class=Net (12)"},
      // Nothing to hide.
      {"https://example.com:8080/a@b/r.git", "https://example.com:8080/a@b/r.git"},
      {"http://[::1]:8080/a@b/r.git", "http://[::1]:8080/a@b/r.git"},
      {"https://example.com:8080/a b@c", "https://example.com:8080/a b@c"},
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

// libgit2 hands the callback the URL with its user information decoded.
TEST(RedactDecodedUrl, MasksThePasswordWhateverItHolds) {
  struct Case {
    const char* url;
    std::optional<std::string> user;
    const char* expected;
  };
  const Case cases[] = {
      {"http://tester:secret@h:1/git/r.git", "tester", "http://tester:***@h:1/git/r.git"},
      {"http://tester:se/cr?e#t x@h:1/r", "tester", "http://tester:***@h:1/r"},
      {"http://tester:it's \"q\"@h/r", "tester", "http://tester:***@h/r"},
      {"http://tester:p@ss@h/r", "tester", "http://tester:***@h/r"},
      // The path's own "@" is hidden too rather than risk showing a password.
      {"http://tester:pw@h/a@b/r", "tester", "http://tester:***@b/r"},
      {"https://t0k/en@h/r", "t0k/en", "https://***@h/r"},
      {"https://t0k@en@h/r", "t0k@en", "https://***@h/r"},
      {"ssh://git@h/r", "git", "ssh://git@h/r"},
      {"ssh://git:pw/x@h/r", "git", "ssh://git:***@h/r"},
      {"https://h/a@b/r", std::nullopt, "https://h/a@b/r"},
      {"git@h:o/r.git", "git", "git@h:o/r.git"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(redact_decoded_url(c.url, c.user), c.expected);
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
      {"https://t0k/en@example.com/r", "t0k/en", "***"},
      {"https://user:p/w@example.com/r", "user", "user"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(redact_user(c.url, c.user), c.expected);
  }
}

}  // namespace
}  // namespace vc::text
