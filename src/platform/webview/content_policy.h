// The content-security policy the app scheme sends with every response, so
// that it holds before any of the page's scripts run. Scripts come only from
// the app's own assets (no inline script, no eval); the page connects only to
// its own scheme, the providers' and the model catalogue's origins (their
// overrides when set, the same values the page is handed); frames, plugins,
// a <base> and form submissions are refused.
//
//   headers.append("Content-Security-Policy", vc::webview::content_policy(env));
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "page_protocol.h"

namespace vc::webview {

std::string content_policy(const EnvLookup& env);

// The origin of an http or https address as a policy source
// ("https://host:port"), or none for any other address and for one that a
// policy would read as more than one source or as a directive of its own.
std::optional<std::string> http_origin(std::string_view url);

// Under a WebDriver: keeps each violation of the policy that the page
// reports in window.__VEMORA_POLICY_VIOLATIONS__, for the driver to read.
std::string_view policy_violation_recorder_script();

}  // namespace vc::webview
