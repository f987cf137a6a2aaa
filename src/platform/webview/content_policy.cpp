#include "content_policy.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace vc::webview {
namespace {

// What a host and port may hold: nothing a policy reads as a separator
// (space, ";" or ","), a quote, a path or user info.
bool is_authority_char(unsigned char c) {
  return std::isalnum(c) || c == '.' || c == '-' || c == ':' || c == '[' || c == ']';
}

}  // namespace

std::optional<std::string> http_origin(std::string_view url) {
  const auto separator = url.find("://");
  if (separator == std::string_view::npos) return std::nullopt;
  std::string scheme(url.substr(0, separator));
  std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  if (scheme != "http" && scheme != "https") return std::nullopt;
  const std::string_view rest = url.substr(separator + 3);
  const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (authority.empty() || !std::all_of(authority.begin(), authority.end(), is_authority_char))
    return std::nullopt;
  return scheme + "://" + std::string(authority);
}

std::string content_policy(const EnvLookup& env) {
  std::vector<std::string> origins;
  for (const PageEndpoint& endpoint : kPageEndpoints) {
    const auto set = env(endpoint.variable);
    // An address that is no origin is left out: the page's requests to it
    // fail as they would at an unreachable address.
    auto origin = set ? http_origin(*set) : std::optional<std::string>(endpoint.service_origin);
    if (origin && std::find(origins.begin(), origins.end(), *origin) == origins.end())
      origins.push_back(std::move(*origin));
  }
  std::string connect = "connect-src 'self'";
  for (const std::string& origin : origins) connect += " " + origin;
  // Styles may be inline: sonner puts its toasts' style sheet into a <style>
  // element of its own, which cannot be pointed at a file (and Radix's
  // scroll lock and motion's pop-out layout do the same). Images are the
  // page's own, some of them built in as data: addresses; a reply's images
  // are never loaded.
  return "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; " +
         connect + "; frame-src 'none'; object-src 'none'; base-uri 'none'; form-action 'none'";
}

std::string_view policy_violation_recorder_script() {
  return R"js((() => {
  const violations = [];
  Object.defineProperty(window, "__VEMORA_POLICY_VIOLATIONS__", { value: violations });
  document.addEventListener("securitypolicyviolation", (event) => {
    violations.push(`${event.effectiveDirective} refused ${event.blockedURI || "inline"} at ${event.sourceFile}:${event.lineNumber}`);
  });
})();)js";
}

}  // namespace vc::webview
