/*
 * Tests http_origin on addresses that are kept, cut to their origin, or refused because a policy
 * would read their text as more than one source. It then tests the whole policy string built from
 * an environment held in a map. Unset variables fall back to each endpoint's service origin, while
 * set ones are reduced to their origin, merged when equal, or dropped.
 */
#include "content_policy.h"

#include <gtest/gtest.h>

#include <map>

namespace vc::webview {
namespace {

struct OriginCase {
  const char* url;
  std::optional<std::string> origin;
};

// Scheme case is folded but host case is kept, and whatever follows the authority (path, query,
// fragment) is cut off.
TEST(ContentPolicy, TakesTheOriginOfAWebAddressAndNothingAPolicyWouldReadOtherwise) {
  const OriginCase cases[] = {
      {"http://127.0.0.1:4010/v1", "http://127.0.0.1:4010"},
      {"HTTPS://Example.com", "https://Example.com"},
      {"https://[::1]:8080/models.json?x#y", "https://[::1]:8080"},
      {"https://example.com; script-src *", std::nullopt},
      {"https://example.com,evil.com", std::nullopt},
      {"https://user@example.com/", std::nullopt},
      {"https://example.com'/", std::nullopt},
      {"https:///v1", std::nullopt},
      {"ws://example.com/", std::nullopt},
      {"example.com/v1", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(http_origin(c.url), c.origin);
  }
}

std::string policy_with(std::map<std::string, std::string> env) {
  // The lookup the policy reads: a name found in the map gives its value, and any other name reads
  // as unset.
  return content_policy([&env](const char* name) -> std::optional<std::string> {
    auto it = env.find(name);
    if (it == env.end()) return std::nullopt;
    return it->second;
  });
}

TEST(ContentPolicy, ConnectsToTheServicesOrTheirOverridesOnly) {
  EXPECT_EQ(policy_with({}),
            "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; "
            "connect-src 'self' https://api.openai.com https://api.anthropic.com "
            "https://generativelanguage.googleapis.com https://models.vemora.chat; "
            "frame-src 'none'; object-src 'none'; base-uri 'none'; form-action 'none'");
  // One local server standing in for every service appears once; an
  // override that is no web address leaves that service out altogether.
  const std::string local = policy_with({{"VEMORA_OPENAI_BASE_URL", "http://127.0.0.1:4010/v1"},
                                         {"VEMORA_ANTHROPIC_BASE_URL", "http://127.0.0.1:4010"},
                                         {"VEMORA_GEMINI_BASE_URL", "file:///tmp/x; script-src *"},
                                         {"VEMORA_MODELS_URL", "http://127.0.0.1:9/ai.json"}});
  // Both overrides on port 4010 reduce to one origin, which is listed once; the Gemini override is
  // left out entirely.
  EXPECT_NE(local.find("; connect-src 'self' http://127.0.0.1:4010 http://127.0.0.1:9; "), std::string::npos)
      << local;
  // The Gemini override is a file: address carrying a directive, and none of its text may reach
  // the policy.
  EXPECT_EQ(local.find("script-src *"), std::string::npos) << local;
}

}  // namespace
}  // namespace vc::webview
