/*
 * Decides where the web view may go: an address at exactly the app origin stays, and the others
 * are judged by their lowercased scheme. Only http, https, mailto and tel can reach the OS, and
 * only on a user's click.
 */
#include "navigation.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace vc::webview {
namespace {

// The scheme is whatever comes before the first colon, lowercased so that "HTTPS" matches "https".
// An address without a colon gives an empty scheme, which matches no listed scheme and so is
// ignored.
std::string lower_scheme(std::string_view uri) {
  const auto colon = uri.find(':');
  if (colon == std::string_view::npos) return {};
  std::string scheme(uri.substr(0, colon));
  std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return scheme;
}

}  // namespace

bool is_app_origin(std::string_view uri) {
  if (!uri.starts_with(kAppOrigin)) return false;
  const std::string_view rest = uri.substr(kAppOrigin.size());
  // "app://localhost.evil" or "app://localhost:8080" are other origins.
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

NavigationDecision decide_navigation(std::string_view uri, bool clicked_by_user) {
  if (is_app_origin(uri)) return NavigationDecision::Stay;
  static constexpr std::array<std::string_view, 4> kOsSchemes = {"http", "https", "mailto", "tel"};
  const std::string scheme = lower_scheme(uri);
  if (std::find(kOsSchemes.begin(), kOsSchemes.end(), scheme) == kOsSchemes.end())
    return NavigationDecision::Ignore;
  // A listed scheme that was not clicked is refused rather than ignored, so the caller can tell
  // the two apart.
  return clicked_by_user ? NavigationDecision::OpenWithOs : NavigationDecision::RefuseLaunch;
}

}  // namespace vc::webview
