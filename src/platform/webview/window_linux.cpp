// The window on GTK3 + WebKitGTK 4.1.
#include <gio/gunixfdlist.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "asset_store.h"
#include "content_policy.h"
#include "memory_file.h"
#include "navigation.h"
#include "page_extension.h"
#include "page_protocol.h"
#include "reload_backoff.h"
#include "platform/logging/logging.h"
#include "window.h"

namespace vc::webview {
namespace {

constexpr const char* kAppScheme = "app";
constexpr const char* kInvokeHandler = "invoke";

// What the app scheme serves: the embedded assets, and the window's page at
// the origin's root, so the page's history path starts at "/".
struct SchemeSource {
  std::span<const app::Asset> assets;
  std::string root_page;
  std::string content_policy;
};

// Responds with `body`, handed to the engine without a copy.
void respond(WebKitURISchemeRequest* request, const std::string& content_policy, int status,
             const std::string& mime, std::string body) {
  const gsize length = body.size();
  auto* owned = new std::string(std::move(body));
  GBytes* bytes = g_bytes_new_with_free_func(owned->data(), length,
                                             [](gpointer data) { delete static_cast<std::string*>(data); }, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(length));
  g_object_unref(stream);
  webkit_uri_scheme_response_set_status(response, status, nullptr);
  webkit_uri_scheme_response_set_content_type(response, mime.c_str());
  // Setting headers replaces all of them, Content-Type included: without it
  // here, fetch() sees no content type at all.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", mime.c_str());
  soup_message_headers_append(headers, "Content-Security-Policy", content_policy.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

// Serves app://localhost/<path> from the embedded assets.
void serve_asset(WebKitURISchemeRequest* request, gpointer data) {
  const auto& source = *static_cast<SchemeSource*>(data);
  std::string_view path = webkit_uri_scheme_request_get_path(request);
  auto file = load_asset(source.assets, path == "/" ? std::string_view(source.root_page) : path);
  if (!file) return respond(request, source.content_policy, 404, "text/plain", "Not Found");
  respond(request, source.content_policy, 200, file->mime_type, std::move(file->body));
}

void open_with_os(const char* uri) {
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri, nullptr, &error)) {
    logging::get("vemora_chat::webview")->warn("could not open {} with the system: {}", uri, error ? error->message : "unknown error");
    g_clear_error(&error);
  }
}

// What the answers to the page's calls need of the window, on the GUI thread
// alone. Shared with the replies still under way, which may outlive the window.
struct PageState {
  WebKitWebView* view = nullptr;  // none once the window has gone
  // The page shown now, as a number that each new page makes larger.
  std::uint64_t page = 0;
  std::uint64_t last_token = 0;
};

// The page's promise is settled on the GUI thread, whichever thread answers.
struct PageReply {
  WebKitScriptMessageReply* reply;
  JSCContext* context;

  void settle(const std::string& text) const {
    JSCValue* value = jsc_value_new_string(context, text.c_str());
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
  }
};

void release_on_gui_thread(PageReply* target) {
  g_main_context_invoke(
      nullptr,
      [](gpointer data) -> gboolean {
        auto* target = static_cast<PageReply*>(data);
        webkit_script_message_reply_unref(target->reply);
        g_object_unref(target->context);
        delete target;
        return G_SOURCE_REMOVE;
      },
      target);
}

// One call's way back to the page that asked. A large answer, and every part
// of a long list with the answer after them, goes in memory files to the
// page's extension, under the call's token.
struct CallReturn {
  std::shared_ptr<PageReply> target;
  std::shared_ptr<PageState> state;
  std::uint64_t page;
  std::uint64_t token;
  // Set while the answer is made and read when it is given, on the threads
  // that make and give it, one after the other.
  bool parted = false;
  std::optional<std::string> part_failure;
};

// What goes to the page: a part, or the answer as text or in a file.
struct Delivery {
  std::shared_ptr<CallReturn> call;
  bool is_part = false;
  std::string text;
  std::optional<MemoryFile> file;
};

ipc::Answer handover_failure(std::string_view reason) {
  return ipc::Answer::failure_text("Platform API Error: the answer could not be handed to the page: " +
                                   std::string(reason));
}

// The extension's reply to an answer: held, or why not. Also when the page
// went meanwhile; the reply it can no longer receive is dropped by the engine.
void on_answer_shared(GObject* view, GAsyncResult* result, gpointer data) {
  std::unique_ptr<std::shared_ptr<CallReturn>> call(static_cast<std::shared_ptr<CallReturn>*>(data));
  GError* error = nullptr;
  WebKitUserMessage* reply = webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(view), result, &error);
  const PageReply& target = *(*call)->target;
  if (!reply) {
    target.settle(encode_answer(handover_failure(error ? error->message : "no reply from the page")));
    g_clear_error(&error);
    return;
  }
  if (std::string_view(webkit_user_message_get_name(reply)) == kAnswerMessage) {
    target.settle(shared_answer_reply((*call)->token));
  } else {
    GVariant* reason = webkit_user_message_get_parameters(reply);
    const bool told = reason && g_variant_is_of_type(reason, G_VARIANT_TYPE_STRING);
    target.settle(encode_answer(handover_failure(told ? g_variant_get_string(reason, nullptr) : "refused")));
  }
  g_object_unref(reply);
}

// A part's reply says nothing the answer's will not: a part the extension
// could not read has it refuse the answer.
void on_part_shared(GObject* view, GAsyncResult* result, gpointer) {
  if (WebKitUserMessage* reply = webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(view), result, nullptr))
    g_object_unref(reply);
}

gboolean deliver(gpointer data) {
  auto* delivery = static_cast<Delivery*>(data);
  const CallReturn& call = *delivery->call;
  // The page that asked has gone; WebKit settles the dropped reply itself.
  if (!call.state->view || call.state->page != call.page) return G_SOURCE_REMOVE;
  if (!delivery->file) {
    // The page parses the text itself: a script value made here would not
    // keep the answer's key order on its way into the page.
    call.target->settle(delivery->text);
    return G_SOURCE_REMOVE;
  }
  int descriptor = delivery->file->release();
  GUnixFDList* files = g_unix_fd_list_new_from_array(&descriptor, 1);
  WebKitUserMessage* message =
      webkit_user_message_new_with_fd_list(delivery->is_part ? kAnswerPartMessage : kAnswerMessage,
                                           g_variant_new_string(std::to_string(call.token).c_str()), files);
  g_object_unref(files);
  if (delivery->is_part) {
    webkit_web_view_send_message_to_page(call.state->view, message, nullptr, on_part_shared, nullptr);
  } else {
    webkit_web_view_send_message_to_page(call.state->view, message, nullptr, on_answer_shared,
                                         new std::shared_ptr<CallReturn>(delivery->call));
  }
  return G_SOURCE_REMOVE;
}

// Hands `delivery` to the GUI thread, after those handed before it.
void send_to_gui(Delivery* delivery) {
  g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, deliver, delivery,
                             [](gpointer data) { delete static_cast<Delivery*>(data); });
}

// The two ends of a call's return, on the answering thread.
struct Returns {
  ipc::InvokeMessage::Reply answer;
  ipc::InvokeMessage::ListPart list_part;
};

Returns return_to_page(WebKitScriptMessageReply* reply, JSCContext* context, const std::shared_ptr<PageState>& state) {
  webkit_script_message_reply_ref(reply);
  g_object_ref(context);
  std::shared_ptr<PageReply> target(new PageReply{reply, context}, release_on_gui_thread);
  auto call = std::make_shared<CallReturn>(CallReturn{target, state, state->page, ++state->last_token, false, std::nullopt});
  auto list_part = [call](std::string_view list_json) {
    call->parted = true;
    if (call->part_failure) return;
    auto file = MemoryFile::holding({list_json});
    if (file) send_to_gui(new Delivery{call, true, {}, std::move(*file)});
    else call->part_failure = file.error();
  };
  auto answer = [call](ipc::Answer answer) {
    // A part that could not be shared fails the call. The failure still goes
    // the parts' way, so that the extension lets go of those it holds.
    if (call->part_failure) answer = handover_failure(*call->part_failure);
    auto* delivery = new Delivery{call, false, {}, std::nullopt};
    const std::string_view head = answer.ok ? kValueAnswerHead : kErrorAnswerHead;
    if (call->parted || head.size() + answer.json.size() + kAnswerTail.size() >= kSharedAnswerMinBytes) {
      // Written here, off the GUI thread: the start-up load's tens of MB.
      auto file = MemoryFile::holding({head, answer.json, kAnswerTail});
      if (file) delivery->file.emplace(std::move(*file));
      else delivery->text = encode_answer(handover_failure(file.error()));
    } else {
      delivery->text = encode_answer(std::move(answer));
    }
    send_to_gui(delivery);
  };
  return {std::move(answer), std::move(list_part)};
}

// The folder of the page's extension: beside the executable, as the build
// leaves it.
Result<std::filesystem::path, std::string> page_extension_folder() {
  std::error_code error;
  const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return fail("cannot find the executable: " + error.message());
  std::filesystem::path folder = executable.parent_path() / kPageExtensionFolder;
  if (!std::filesystem::is_directory(folder, error))
    return fail("the page's extension is missing: " + folder.string() + " is not a folder");
  return folder;
}

const char* termination_reason_text(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
      return "crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return "exceeded its memory limit";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      return "terminated by the host";
  }
  return "unknown reason";
}

// Shown while the window waits to load the page again, so that the window
// says what happens instead of staying white. It is given the app's own
// address, which the navigation rule lets the view show.
std::string page_lost_html(std::chrono::milliseconds wait) {
  return fmt::format(
      "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Vemora Chat</title></head>"
      "<body style=\"font-family: sans-serif; margin: 3em;\"><h1>The page stopped working</h1>"
      "<p>Vemora Chat's page ended several times in a short time. Your chats are saved; the page "
      "loads again by itself in about {} s.</p></body></html>",
      (wait.count() + 999) / 1000);
}

}  // namespace

struct Window::Impl {
  WindowOptions options;
  ipc::AppHandle app;
  CallHandler on_call;
  std::function<void()> on_closed;
  WebKitWebContext* context = nullptr;
  WebKitUserContentManager* content = nullptr;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  // What the main frame adds to its invoke messages, new with every start.
  std::string page_key = new_page_key();
  ReloadBackoff reload_backoff;
  // The timer of a reload that waits, if one does.
  guint pending_reload = 0;
  std::shared_ptr<PageState> page_state = std::make_shared<PageState>();

  ~Impl() {
    if (pending_reload) g_source_remove(pending_reload);
    if (content) {
      g_signal_handlers_disconnect_by_data(content, this);
      g_object_unref(content);
    }
    if (context) {
      g_signal_handlers_disconnect_by_data(context, this);
      g_object_unref(context);
    }
    if (window) {
      g_signal_handlers_disconnect_by_data(window, this);
      gtk_widget_destroy(window);
    }
  }

  static gboolean on_invoke(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                            gpointer data) {
    auto* self = static_cast<Impl*>(data);
    // The message carries no sender: what the view shows now decides.
    const char* uri = self->view ? webkit_web_view_get_uri(self->view) : nullptr;
    if (!uri || !is_app_origin(uri)) {
      webkit_script_message_reply_return_error_message(reply, "invoke is only accepted from the app's own page");
      return TRUE;
    }
    gchar* json = jsc_value_to_json(value, 0);
    auto call = parse_page_call(json ? json : "", self->page_key);
    g_free(json);
    auto returns = return_to_page(reply, jsc_value_get_context(value), self->page_state);
    if (!call) {
      returns.answer(ipc::Answer::failure_text(call.error()));
      return TRUE;
    }
    self->on_call(ipc::InvokeMessage(std::move(call->command), std::move(call->payload), self->options.config.label,
                                     self->app, std::move(returns.answer), std::move(returns.list_part)));
    return TRUE;
  }

  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
      return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const bool clicked_by_user =
        webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED &&
        webkit_navigation_action_is_user_gesture(action) && !webkit_navigation_action_is_redirect(action);
    switch (decide_navigation(uri ? uri : "", clicked_by_user)) {
      case NavigationDecision::Stay:
        // The app has one window: a new-window request for its own pages
        // has nowhere to go.
        if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) webkit_policy_decision_use(decision);
        else webkit_policy_decision_ignore(decision);
        break;
      case NavigationDecision::OpenWithOs:
        open_with_os(uri);
        webkit_policy_decision_ignore(decision);
        break;
      case NavigationDecision::RefuseLaunch:
        logging::get("vemora_chat::webview")
            ->warn("not opening {} with the system: no click on a link asked for it", uri);
        webkit_policy_decision_ignore(decision);
        break;
      case NavigationDecision::Ignore:
        webkit_policy_decision_ignore(decision);
        break;
    }
    return TRUE;
  }

  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, self->options.identity.product_name.c_str());
    unsigned major = 0, minor = 0, micro = 0;
    std::sscanf(self->options.identity.version.c_str(), "%u.%u.%u", &major, &minor, &micro);
    webkit_application_info_set_version(info, major, minor, micro);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view",
                     G_CALLBACK(+[](WebKitAutomationSession*, gpointer data) -> WebKitWebView* {
                       return static_cast<Impl*>(data)->view;
                     }),
                     self);
  }

  // The page's process ended (crash, memory limit, killed) while the host
  // lives on: the page is loaded again in a new one, at once or, when it
  // keeps ending, after a wait that grows, never giving up.
  static void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                        gpointer data) {
    auto* self = static_cast<Impl*>(data);
    const auto wait = self->reload_backoff.delay_after_end(std::chrono::steady_clock::now());
    auto log = logging::get("vemora_chat::webview");
    if (self->pending_reload) g_source_remove(std::exchange(self->pending_reload, 0));
    if (wait.count() == 0) {
      log->error("the page's web process ended ({}); loading the page again", termination_reason_text(reason));
      load_app_page(view);
      return;
    }
    log->error("the page's web process ended ({}); loading the page again in {} ms",
               termination_reason_text(reason), wait.count());
    const std::string root = std::string(kAppOrigin) + "/";
    webkit_web_view_load_html(view, page_lost_html(wait).c_str(), root.c_str());
    self->pending_reload = g_timeout_add(static_cast<guint>(wait.count()), &Impl::on_reload_due, self);
  }

  static gboolean on_reload_due(gpointer data) {
    auto* self = static_cast<Impl*>(data);
    self->pending_reload = 0;
    if (self->view) load_app_page(self->view);
    return G_SOURCE_REMOVE;
  }

  static void load_app_page(WebKitWebView* view) {
    const std::string url = std::string(kAppOrigin) + "/";
    webkit_web_view_load_uri(view, url.c_str());
  }

  // A page that goes away leaves the answers to its calls still under way.
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    if (event == WEBKIT_LOAD_STARTED) ++static_cast<Impl*>(data)->page_state->page;
  }

  static void on_view_close(WebKitWebView*, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    if (self->window) gtk_widget_destroy(self->window);
  }

  static void on_window_destroyed(GtkWidget*, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    self->window = nullptr;
    self->view = nullptr;
    self->page_state->view = nullptr;
    if (self->on_closed) self->on_closed();
  }
};

Window::Window(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Window::~Window() = default;

Result<std::unique_ptr<Window>, std::string> Window::open(WindowOptions options, ipc::AppHandle app,
                                                          CallHandler on_call,
                                                          std::function<void()> on_closed) {
  auto impl = std::make_unique<Impl>();
  impl->options = std::move(options);
  impl->app = std::move(app);
  impl->on_call = std::move(on_call);
  impl->on_closed = std::move(on_closed);
  const WindowOptions& o = impl->options;

  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", o.data_dir.c_str(), "base-cache-directory", o.cache_dir.c_str(), nullptr);
  impl->context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  // One page, served from the executable, that never navigates away: the
  // browser's memory and back-forward caches would only hold memory, and the
  // disk cache copies of requests the page already keeps or sends afresh.
  webkit_web_context_set_cache_model(impl->context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  webkit_web_context_set_sandbox_enabled(impl->context, TRUE);
  auto extension = page_extension_folder();
  if (!extension) return fail("Platform API Error: " + extension.error());
  webkit_web_context_set_web_extensions_directory(impl->context, extension->c_str());
  webkit_web_context_register_uri_scheme(
      impl->context, kAppScheme, serve_asset,
      new SchemeSource{o.assets, root_page_path(o.config.url), o.content_policy},
      [](gpointer data) { delete static_cast<SchemeSource*>(data); });
  webkit_security_manager_register_uri_scheme_as_secure(
      webkit_web_context_get_security_manager(impl->context), kAppScheme);
  if (o.automation) {
    webkit_web_context_set_automation_allowed(impl->context, TRUE);
    g_signal_connect(impl->context, "automation-started", G_CALLBACK(Impl::on_automation_started), impl.get());
  }

  impl->content = webkit_user_content_manager_new();
  // Top frame only: the channel's key is never given to a frame.
  auto add_script = [&](const std::string& script) {
    WebKitUserScript* user_script =
        webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(impl->content, user_script);
    webkit_user_script_unref(user_script);
  };
  add_script(invoke_channel_script(impl->page_key, o.automation));
  if (o.automation) add_script(std::string(policy_violation_recorder_script()));
  for (const std::string& script : o.page_scripts) add_script(script);
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(impl->content, kInvokeHandler,
                                                                                nullptr))
    return fail(std::string("Platform API Error: could not register the invoke channel"));
  g_signal_connect(impl->content, "script-message-with-reply-received::invoke", G_CALLBACK(Impl::on_invoke),
                   impl.get());

  impl->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", impl->context,
                                            "user-content-manager", impl->content,
                                            "is-controlled-by-automation", o.automation ? TRUE : FALSE,
                                            nullptr));
  impl->page_state->view = impl->view;
  g_signal_connect(impl->view, "decide-policy", G_CALLBACK(Impl::on_decide_policy), impl.get());
  g_signal_connect(impl->view, "close", G_CALLBACK(Impl::on_view_close), impl.get());
  g_signal_connect(impl->view, "load-changed", G_CALLBACK(Impl::on_load_changed), impl.get());
  g_signal_connect(impl->view, "web-process-terminated", G_CALLBACK(Impl::on_web_process_terminated),
                   impl.get());

  impl->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(impl->window), o.config.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(impl->window), o.config.width, o.config.height);
  gtk_container_add(GTK_CONTAINER(impl->window), GTK_WIDGET(impl->view));
  g_signal_connect(impl->window, "destroy", G_CALLBACK(Impl::on_window_destroyed), impl.get());

  Impl::load_app_page(impl->view);
  gtk_widget_show_all(impl->window);
  return std::unique_ptr<Window>(new Window(std::move(impl)));
}

}  // namespace vc::webview
