/*
 * Table-driven tests of the navigation rules. Each case pairs an address, and for
 * decide_navigation a click flag, with the expected result, and SCOPED_TRACE names the case that
 * fails.
 */
#include "navigation.h"

#include <gtest/gtest.h>

#include <string>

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
  bool clicked_by_user;
  NavigationDecision decision;
};

// An outside address reaches the OS only on the user's click on a link; the
// app's own pages stay, and every other address is dropped, click or not.
TEST(Navigation, OnlyAppPagesStayAndOnlyAClickedWebOrContactAddressReachesTheOs) {
  const NavigationCase cases[] = {
      {"app://localhost/index.html", true, NavigationDecision::Stay},
      {"app://localhost/index.html", false, NavigationDecision::Stay},
      {"app://localhost/archive", true, NavigationDecision::Stay},
      {"https://example.com/docs", true, NavigationDecision::OpenWithOs},
      {"http://127.0.0.1:8080/", true, NavigationDecision::OpenWithOs},
      {"HTTPS://EXAMPLE.COM/", true, NavigationDecision::OpenWithOs},
      {"mailto:someone@example.com", true, NavigationDecision::OpenWithOs},
      {"tel:+123456", true, NavigationDecision::OpenWithOs},
      {"http://127.0.0.1:8080/", false, NavigationDecision::RefuseLaunch},
      {"HTTPS://EXAMPLE.COM/", false, NavigationDecision::RefuseLaunch},
      {"mailto:someone@example.com", false, NavigationDecision::RefuseLaunch},
      {"tel:+123456", false, NavigationDecision::RefuseLaunch},
      {"app://evil/index.html", true, NavigationDecision::Ignore},
      {"file:///etc/passwd", true, NavigationDecision::Ignore},
      {"file:///etc/passwd", false, NavigationDecision::Ignore},
      {"ftp://example.com/", true, NavigationDecision::Ignore},
      {"javascript:alert(1)", true, NavigationDecision::Ignore},
      {"data:text/html,hi", true, NavigationDecision::Ignore},
      {"about:blank", true, NavigationDecision::Ignore},
      {"about:blank", false, NavigationDecision::Ignore},
      {"httpsx://example.com", true, NavigationDecision::Ignore},
      {"no scheme at all", true, NavigationDecision::Ignore},
      {"", true, NavigationDecision::Ignore},
  };
  for (const auto& c : cases) {
    // The trace adds the click flag because the same address appears once with each flag.
    SCOPED_TRACE(std::string(c.uri) + (c.clicked_by_user ? " clicked" : " not clicked"));
    EXPECT_EQ(decide_navigation(c.uri, c.clicked_by_user), c.decision);
  }
}

}  // namespace
}  // namespace vc::webview
