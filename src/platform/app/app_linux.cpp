// The event loop on GTK: the windows of the context, the setup step, then
// GTK's main loop until the main window has gone.
#include <glib-unix.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <utility>

#include "app.h"
#include "app_state.h"
#include "platform/logging/logging.h"
#include "platform/webview/content_policy.h"
#include "platform/webview/page_protocol.h"
#include "platform/webview/painting.h"
#include "platform/webview/window.h"

namespace vc::app {
namespace {

constexpr std::string_view kMainWindow = "main";
constexpr std::string_view kAutomationFlag = "--automation";

// The process's own arguments: main() hands over none.
std::vector<std::string> process_arguments() {
  std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  for (size_t start = 0; start < all.size();) {
    const size_t end = all.find('\0', start);
    args.push_back(all.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return args;
}

std::optional<std::string> environment(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

std::vector<std::string> page_scripts(const Dispatcher& dispatcher) {
  std::vector<std::string> scripts = {webview::endpoints_script(environment)};
  for (const plugins::Plugin& plugin : dispatcher.plugins())
    if (!plugin.page_script.empty()) scripts.push_back(plugin.page_script);
  return scripts;
}

// A termination request (logout, Ctrl+C in a terminal, `kill`) ends the loop
// the way a closed main window does, so that what the app started ends with
// it: a tool server run through a wrapper is not the app's own child, and
// only the orderly end stops its whole process group. A signal ignored when
// the process started (`nohup`, a background job's SIGINT) stays ignored. The
// first request gives the signals back to the system, so a second one ends
// the process at once should that end hang.
class QuitSignals {
 public:
  QuitSignals() {
    for (size_t i = 0; i < kSignals.size(); ++i) {
      struct sigaction inherited {};
      if (::sigaction(kSignals[i].number, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN) continue;
      sources_[i] = g_unix_signal_add_full(G_PRIORITY_HIGH, kSignals[i].number, &QuitSignals::on_signal,
                                           new Request{this, kSignals[i]}, [](gpointer request) {
                                             delete static_cast<Request*>(request);
                                           });
    }
  }
  QuitSignals(const QuitSignals&) = delete;
  QuitSignals& operator=(const QuitSignals&) = delete;
  ~QuitSignals() { release(); }

  // The signal that ended the loop, or 0 when the main window closed.
  int received() const { return received_; }

 private:
  struct Signal {
    int number;
    const char* name;
  };
  static constexpr std::array<Signal, 3> kSignals = {
      {{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}}};
  struct Request {
    QuitSignals* owner;
    Signal signal;
  };

  static gboolean on_signal(gpointer data) {
    auto* request = static_cast<Request*>(data);
    QuitSignals* self = request->owner;
    self->received_ = request->signal.number;
    logging::get("vemora_chat::app")->info("{} received: quitting", request->signal.name);
    self->release();
    gtk_main_quit();
    return G_SOURCE_REMOVE;
  }

  void release() {
    for (guint& source : sources_)
      if (source != 0) g_source_remove(std::exchange(source, 0));
  }

  std::array<guint, kSignals.size()> sources_{};
  int received_ = 0;
};

// As a shell reports a process ended by a signal.
constexpr int kSignalledStatusBase = 128;

}  // namespace

Result<int, std::string> App::run(const std::function<void(RunEvent)>& on_event) {
  State& state = *state_;
  const std::vector<std::string> args = process_arguments();
  const bool automation = std::find(args.begin() + std::min<size_t>(1, args.size()), args.end(),
                                    kAutomationFlag) != args.end();
  // GTK sees only the program name: every other argument is ours.
  std::string program = args.empty() ? std::string(state.context.identity.product_name) : args.front();
  char* gtk_argv_storage[] = {program.data(), nullptr};
  char** gtk_argv = gtk_argv_storage;
  int gtk_argc = 1;
  webview::choose_painting();
  if (!gtk_init_check(&gtk_argc, &gtk_argv))
    return fail(std::string("Platform API Error: cannot open a display"));

  auto data_dir = state.handle.dirs->base(paths::BaseDirectory::AppData);
  if (!data_dir) return fail("Platform API Error: " + data_dir.error());

  std::vector<std::unique_ptr<webview::Window>> windows;
  for (const WindowConfig& config : state.context.windows) {
    webview::WindowOptions options{config,
                                   state.context.identity,
                                   state.context.assets,
                                   page_scripts(state.dispatcher),
                                   webview::content_policy(environment),
                                   *data_dir / "webview" / "data",
                                   *data_dir / "webview" / "cache",
                                   automation};
    const bool is_main = config.label == kMainWindow;
    auto window = webview::Window::open(
        std::move(options), state.handle,
        [&state](ipc::InvokeMessage message) { state.dispatcher.dispatch(std::move(message)); },
        [is_main] {
          if (is_main) gtk_main_quit();
        });
    if (!window) return fail(std::move(window).error());
    windows.push_back(std::move(*window));
  }
  QuitSignals quit_signals;
  on_event(RunEvent::Ready);
  if (state.setup)
    if (auto ready = state.setup(state.handle); !ready) return fail(std::move(ready).error());

  gtk_main();
  on_event(RunEvent::ExitRequested);
  windows.clear();
  on_event(RunEvent::Exit);
  return quit_signals.received() == 0 ? 0 : kSignalledStatusBase + quit_signals.received();
}

}  // namespace vc::app
