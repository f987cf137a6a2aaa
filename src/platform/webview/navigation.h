// Where the web view may go. The view only ever shows the app's own pages;
// addresses for the outside world are handed to the OS, everything else is
// dropped.
//
//   switch (vc::webview::decide_navigation(uri)) {
//     case NavigationDecision::Stay: use(); break;
//     case NavigationDecision::OpenWithOs: launch(uri); ignore(); break;
//     case NavigationDecision::Ignore: ignore(); break;
//   }
#pragma once

#include <string_view>

namespace vc::webview {

// The origin the embedded page is served from.
inline constexpr std::string_view kAppOrigin = "app://localhost";

// True when `uri` belongs to the app's own origin (exactly scheme "app" and
// host "localhost", no port, no user info).
bool is_app_origin(std::string_view uri);

enum class NavigationDecision { Stay, OpenWithOs, Ignore };

// For a navigation of the view itself. A request for a new window is decided
// the same way, except that Stay means nothing for it: the app has one window.
NavigationDecision decide_navigation(std::string_view uri);

}  // namespace vc::webview
