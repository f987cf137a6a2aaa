// The host's extension inside the engine's web process: it parses the large
// answers the host shares (see page_extension.h) into the page's main frame
// as they arrive, and keeps each until the invoke channel takes it. Loaded by
// the engine from the extension folder; nothing of the host is linked in.
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <webkit2/webkit-web-extension.h>

#include "page_extension.h"

namespace {

using namespace vc::webview;

// A value of the page's, kept alive (and from the collector) while held.
class HeldValue {
 public:
  explicit HeldValue(JSCValue* value) : value_(value) {}
  HeldValue(HeldValue&& other) noexcept : value_(std::exchange(other.value_, nullptr)) {}
  HeldValue(const HeldValue&) = delete;
  HeldValue& operator=(const HeldValue&) = delete;
  ~HeldValue() {
    if (value_) g_object_unref(value_);
  }
  JSCValue* get() const { return value_; }
  // The value, now the caller's.
  JSCValue* release() { return std::exchange(value_, nullptr); }

 private:
  JSCValue* value_;
};

// One call's answer as it arrives: its parts' lists, then the answer.
struct HeldAnswer {
  std::vector<HeldValue> parts;
  std::string refusal;  // why a part could not be read, when one could not
};

// The answers held for one page's current document, made in its main
// frame's context. A new document drops them: the channel that could take
// them went with the old one.
struct HeldAnswers {
  JSCContext* context = nullptr;
  std::map<std::string, HeldAnswer, std::less<>> arriving;
  std::map<std::string, HeldValue, std::less<>> ready;

  void start_document(JSCContext* document_context) {
    ready.clear();
    arriving.clear();
    if (context) g_object_unref(context);
    context = document_context;
  }
  ~HeldAnswers() { start_document(nullptr); }
};

constexpr char kHeldKey[] = "vemora-held-answers";

// The value of the JSON text in memory file `fd`, which must end with the
// NUL the parser reads to, made in `context`; or why there is none. The
// descriptor is closed either way.
std::pair<JSCValue*, const char*> parse_file(int fd, JSCContext* context) {
  struct stat about {};
  if (fstat(fd, &about) != 0 || about.st_size <= 0) {
    close(fd);
    return {nullptr, "the shared file could not be read"};
  }
  const auto size = static_cast<std::size_t>(about.st_size);
  void* data = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  close(fd);
  if (data == MAP_FAILED) return {nullptr, "the shared file could not be mapped"};
  const char* text = static_cast<const char*>(data);
  const bool ended = text[size - 1] == '\0';
  JSCValue* value = ended ? jsc_value_new_from_json(context, text) : nullptr;
  munmap(data, size);
  if (value) return {value, nullptr};
  jsc_context_clear_exception(context);
  return {nullptr, ended ? "the shared text is not valid JSON" : "the shared text has no end"};
}

// Parses the message's file into the main frame; the reason when it cannot.
std::pair<JSCValue*, const char*> parsed(JSCContext* context, WebKitUserMessage* message, const char** token) {
  GVariant* parameters = webkit_user_message_get_parameters(message);
  GUnixFDList* files = webkit_user_message_get_fd_list(message);
  if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE_STRING) || !files ||
      g_unix_fd_list_get_length(files) != 1)
    return {nullptr, "the shared answer came without its token or file"};
  *token = g_variant_get_string(parameters, nullptr);
  const int fd = g_unix_fd_list_get(files, 0, nullptr);
  if (fd < 0) return {nullptr, "the shared file did not arrive"};
  if (!context) {
    close(fd);
    return {nullptr, "the page has no document to take the answer"};
  }
  return parse_file(fd, context);
}

// Joins the parts' lists and the answer's own into the answer's value; a
// failed answer stays as it is, its parts dropped.
JSCValue* joined(HeldAnswer& arrived, JSCValue* answer) {
  if (arrived.parts.empty()) return answer;
  JSCValue* ok = jsc_value_object_get_property(answer, "ok");
  const bool succeeded = jsc_value_is_boolean(ok) && jsc_value_to_boolean(ok);
  g_object_unref(ok);
  if (!succeeded) return answer;
  JSCValue* own = jsc_value_object_get_property(answer, "value");
  std::vector<JSCValue*> rest;
  for (std::size_t part = 1; part < arrived.parts.size(); ++part) rest.push_back(arrived.parts[part].get());
  rest.push_back(own);
  JSCValue* value = jsc_value_object_invoke_methodv(arrived.parts.front().get(), "concat", static_cast<guint>(rest.size()),
                                                     rest.data());
  jsc_value_object_set_property(answer, "value", value);
  g_object_unref(value);
  g_object_unref(own);
  return answer;
}

void reply(WebKitUserMessage* message, const char* refusal) {
  webkit_user_message_send_reply(message, refusal ? webkit_user_message_new(kAnswerRefusedMessage, g_variant_new_string(refusal))
                                                  : webkit_user_message_new(webkit_user_message_get_name(message), nullptr));
}

gboolean on_user_message(WebKitWebPage*, WebKitUserMessage* message, gpointer data) {
  const char* name = webkit_user_message_get_name(message);
  const bool is_part = std::strcmp(name, kAnswerPartMessage) == 0;
  if (!is_part && std::strcmp(name, kAnswerMessage) != 0) return FALSE;
  auto& held = *static_cast<HeldAnswers*>(data);
  const char* token = "";
  auto [value, refusal] = parsed(held.context, message, &token);
  HeldValue owned(value);
  HeldAnswer& arrived = held.arriving[token];
  if (is_part) {
    if (refusal && arrived.refusal.empty()) arrived.refusal = refusal;
    if (owned.get() && jsc_value_is_array(owned.get())) arrived.parts.push_back(std::move(owned));
    else if (arrived.refusal.empty()) arrived.refusal = "a part of the answer is not a list";
    reply(message, refusal);
    return TRUE;
  }
  if (!refusal && !arrived.refusal.empty()) refusal = arrived.refusal.c_str();
  // The host never gives a token twice.
  if (!refusal) held.ready.emplace(token, HeldValue(joined(arrived, owned.release())));
  reply(message, refusal);
  held.arriving.erase(token);
  return TRUE;
}

// The refusal the channel hands to the call in place of its answer.
JSCValue* failed_answer(JSCContext* context, const char* text) {
  std::string json = R"({"ok":false,"error":")";
  json += text;  // a fixed text of this file: nothing to escape
  json += R"("})";
  return jsc_value_new_from_json(context, json.c_str());
}

// The channel's take function: the answer under `token`, once; afterwards,
// or for a token never given, a failed answer.
JSCValue* take_answer(const char* token, gpointer data) {
  auto& held = *static_cast<HeldAnswers*>(data);
  auto found = token ? held.ready.find(std::string_view(token)) : held.ready.end();
  if (found == held.ready.end()) return failed_answer(jsc_context_get_current(), "The answer is not held for this page");
  JSCValue* answer = found->second.release();
  held.ready.erase(found);
  return answer;
}

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  if (!webkit_frame_is_main_frame(frame)) return;
  auto* held = static_cast<HeldAnswers*>(g_object_get_data(G_OBJECT(page), kHeldKey));
  if (!held) return;
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
  held->start_document(context);
  JSCValue* take = jsc_value_new_function(context, kTakeAnswerProperty, G_CALLBACK(take_answer), held, nullptr,
                                          JSC_TYPE_VALUE, 1, G_TYPE_STRING);
  jsc_context_set_value(context, kTakeAnswerProperty, take);
  g_object_unref(take);
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  auto* held = new HeldAnswers;
  g_object_set_data_full(G_OBJECT(page), kHeldKey, held, [](gpointer data) { delete static_cast<HeldAnswers*>(data); });
  g_signal_connect(page, "user-message-received", G_CALLBACK(on_user_message), held);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(on_window_object_cleared),
                   nullptr);
}
