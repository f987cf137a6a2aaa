// Where the web view may go. The view only ever shows the app's own pages;
// addresses for the outside world are handed to the OS when the user clicked
// a link to them, everything else is dropped.
//
//   switch (vc::webview::decide_navigation(uri, clicked)) {
//     case NavigationDecision::Stay: use(); break;
//     case NavigationDecision::OpenWithOs: launch(uri); ignore(); break;
//     case NavigationDecision::RefuseLaunch: log(uri); ignore(); break;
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

enum class NavigationDecision { Stay, OpenWithOs, RefuseLaunch, Ignore };

// For a navigation of the view or of a frame in it. A request for a new
// window is decided the same way, except that Stay means nothing for it: the
// app has one window. `clicked_by_user` is true only for a click on a link
// that the user made, not one a script made or a redirect that followed it:
// a frame's address, a script or a redirect would otherwise start programs
// without the user's doing.
NavigationDecision decide_navigation(std::string_view uri, bool clicked_by_user);

}  // namespace vc::webview
