// One application window showing the embedded page in a web view: the app://
// scheme serving the assets, the invoke channel (large answers through the
// extension the engine loads from beside the executable, page_extension.h),
// the navigation rule, the page's start-up scripts and, on request, control
// by a WebDriver.
//
//   auto window = vc::webview::Window::open(options, handle, on_call, on_closed);
//   if (!window) return fail(window.error());
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/app/app.h"
#include "platform/ipc/invoke.h"
#include "platform/result/result.h"

namespace vc::webview {

struct WindowOptions {
  app::WindowConfig config;
  app::Identity identity;              // reported to a WebDriver
  std::span<const app::Asset> assets;  // must outlive the window
  std::vector<std::string> page_scripts;  // run in every page before its own scripts
  std::string content_policy;             // sent with every asset
  std::filesystem::path data_dir;      // persistent web storage
  std::filesystem::path cache_dir;
  bool automation = false;
};

// Called on the GUI thread for every call from the app's own page.
using CallHandler = std::function<void(ipc::InvokeMessage message)>;

class Window {
 public:
  // Needs an initialised GUI toolkit on the calling thread. `on_closed` runs
  // once, when the window has gone (closed by the user, the page or a driver).
  static Result<std::unique_ptr<Window>, std::string> open(WindowOptions options,
                                                           ipc::AppHandle app, CallHandler on_call,
                                                           std::function<void()> on_closed);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  struct Impl;

 private:
  explicit Window(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace vc::webview
