#include "navigation.h"

#include <gtest/gtest.h>

namespace vc::webview {
namespace {

struct OriginCase {
  const char* uri;
  bool app_origin;
};

TEST(Navigation, AppOriginIsExactlySchemeAndHost) {
  const OriginCase cases[] = {
      {"app://localhost", true},
      {"app://localhost/", true},
      {"app://localhost/index.html", true},
      {"app://localhost/archive?x=1#y", true},
      {"app://localhost?x", true},
      {"app://localhost.evil.example/index.html", false},
      {"app://localhost:8080/index.html", false},
      {"app://localhostx/", false},
      {"app://user@localhost/", false},
      {"app://other/index.html", false},
      {"https://localhost/index.html", false},
      {"about:blank", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uri);
    EXPECT_EQ(is_app_origin(c.uri), c.app_origin);
  }
}

struct NavigationCase {
  const char* uri;
  NavigationDecision decision;
};

TEST(Navigation, OnlyAppPagesStayAndOnlyWebAndContactSchemesReachTheOs) {
  const NavigationCase cases[] = {
      {"app://localhost/index.html", NavigationDecision::Stay},
      {"app://localhost/archive", NavigationDecision::Stay},
      {"https://example.com/docs", NavigationDecision::OpenWithOs},
      {"http://127.0.0.1:8080/", NavigationDecision::OpenWithOs},
      {"HTTPS://EXAMPLE.COM/", NavigationDecision::OpenWithOs},
      {"mailto:someone@example.com", NavigationDecision::OpenWithOs},
      {"tel:+123456", NavigationDecision::OpenWithOs},
      {"app://evil/index.html", NavigationDecision::Ignore},
      {"file:///etc/passwd", NavigationDecision::Ignore},
      {"ftp://example.com/", NavigationDecision::Ignore},
      {"javascript:alert(1)", NavigationDecision::Ignore},
      {"data:text/html,hi", NavigationDecision::Ignore},
      {"about:blank", NavigationDecision::Ignore},
      {"httpsx://example.com", NavigationDecision::Ignore},
      {"no scheme at all", NavigationDecision::Ignore},
      {"", NavigationDecision::Ignore},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uri);
    EXPECT_EQ(decide_navigation(c.uri), c.decision);
  }
}

}  // namespace
}  // namespace vc::webview
