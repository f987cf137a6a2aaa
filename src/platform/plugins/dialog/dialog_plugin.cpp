/*
 * Serves the page's "open" command with a GTK file or folder chooser. The call's "options" are
 * parsed into OpenOptions, and a parse failure is answered at once with its text. Otherwise the
 * options and the message move into a heap-allocated Pending, which is handed to the GTK main
 * context. There, show_chooser builds a modal chooser over the active window and passes the
 * Pending as the data of the "response" signal. on_response then takes ownership of the Pending,
 * reads the choice, destroys the dialog and answers with null, one path or an array of paths.
 */
#include "dialog_plugin.h"

#include <gtk/gtk.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/ipc/args.h"

namespace vc::plugins::dialog {
namespace {

using ipc::Json;

// The defaults describe a single-file chooser; show_chooser picks the title when none is given.
struct OpenOptions {
  bool directory = false;
  bool multiple = false;
  std::optional<std::string> title;
  std::optional<std::string> default_path;
};

// A null `options` gives the defaults. A non-object, or a field of the wrong type, gives the
// invalid-args text naming `options`: for example "multiple": "yes" makes value() throw, which is
// caught below.
Result<OpenOptions, std::string> parse(const ipc::InvokeMessage& message) {
  auto options = ipc::extract<Json>(message, "options");
  if (!options) return fail(std::move(options).error());
  if (options->is_null()) return OpenOptions{};
  if (!options->is_object())
    return fail(ipc::invalid_args_text("options", message.command(), "expected an object"));
  OpenOptions parsed;
  try {
    parsed.directory = options->value("directory", false);
    parsed.multiple = options->value("multiple", false);
    // A title or defaultPath that is present but null counts as absent, so {"defaultPath": null}
    // starts in the home folder just as omitting it does.
    if (auto it = options->find("title"); it != options->end() && !it->is_null())
      parsed.title = it->get<std::string>();
    if (auto it = options->find("defaultPath"); it != options->end() && !it->is_null())
      parsed.default_path = it->get<std::string>();
  } catch (const Json::exception& e) {
    return fail(ipc::invalid_args_text("options", message.command(), e.what()));
  }
  return parsed;
}

// One open chooser and the call it answers.
struct Pending {
  OpenOptions options;
  ipc::InvokeMessage message;
};

// The window the chooser belongs to: the application's active window.
GtkWindow* active_window() {
  // The first visible toplevel is kept unless a later visible one is active; if no window is
  // visible the result is null and the chooser gets no parent.
  GtkWindow* found = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* item = windows; item; item = item->next) {
    auto* window = GTK_WINDOW(item->data);
    if (gtk_widget_get_visible(GTK_WIDGET(window)) &&
        (!found || gtk_window_is_active(window)))
      found = window;
  }
  g_list_free(windows);
  return found;
}

Json chosen(GtkFileChooser* chooser, bool multiple) {
  // The list and each of its strings are newly allocated, so every string is copied into the Json
  // before it is freed, and then the list itself is freed.
  GSList* files = gtk_file_chooser_get_filenames(chooser);
  Json paths = Json::array();
  for (GSList* item = files; item; item = item->next) {
    paths.push_back(static_cast<const char*>(item->data));
    g_free(item->data);
  }
  g_slist_free(files);
  if (multiple) return paths;
  // With a single choice, the answer is the first path, or null when nothing came back.
  return paths.empty() ? Json(nullptr) : paths.front();
}

void on_response(GtkDialog* dialog, gint response, gpointer data) {
  // This takes ownership of the Pending allocated in plugin()'s call, so it is freed when this
  // handler returns.
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  Json answer = response == GTK_RESPONSE_ACCEPT
                    ? chosen(GTK_FILE_CHOOSER(dialog), pending->options.multiple)
                    : Json(nullptr);
  // The filenames have already been read into `answer`, so the dialog can be destroyed before the
  // call is answered.
  gtk_widget_destroy(GTK_WIDGET(dialog));
  pending->message.answer(ipc::Answer::success(answer));
}

// Where the chooser starts: in the given folder, or at the given file. Without
// one it starts in the home folder, since GTK's own start, its "Recent" view,
// holds no folder to choose and leaves "Open" disabled.
void start_in(GtkFileChooser* chooser, const std::optional<std::string>& default_path) {
  if (!default_path) {
    gtk_file_chooser_set_current_folder(chooser, g_get_home_dir());
    return;
  }
  std::error_code error;
  // The error_code form does not throw; a path that is missing or cannot be checked counts as not
  // a directory and is set as the filename.
  if (std::filesystem::is_directory(*default_path, error))
    gtk_file_chooser_set_current_folder(chooser, default_path->c_str());
  else
    gtk_file_chooser_set_filename(chooser, default_path->c_str());
}

// This runs once on the main context; returning G_SOURCE_REMOVE keeps it from being called again.
gboolean show_chooser(gpointer data) {
  auto* pending = static_cast<Pending*>(data);
  const auto& options = pending->options;
  GtkFileChooserAction action =
      options.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
  const char* title = options.title ? options.title->c_str()
                                    : (options.directory ? "Open Folder" : "Open File");
  GtkWidget* dialog = gtk_file_chooser_dialog_new(title, active_window(), action, "_Cancel",
                                                  GTK_RESPONSE_CANCEL, "_Open",
                                                  GTK_RESPONSE_ACCEPT, nullptr);
  auto* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_select_multiple(chooser, options.multiple);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  start_in(chooser, options.default_path);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  // Ownership of `pending` passes to on_response, which frees it when the chooser responds.
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), pending);
  gtk_widget_show(dialog);
  return G_SOURCE_REMOVE;
}

}  // namespace

Plugin plugin() {
  Plugin plugin;
  plugin.name = "dialog";
  plugin.init = [](const ipc::AppHandle&, const Json&) -> Result<void, std::string> { return {}; };
  plugin.call = [](std::string_view command, ipc::InvokeMessage message, const acl::Access&) {
    if (command != "open") return false;
    auto options = parse(message);
    // The comma operator answers with the parse failure and still returns true, so the refused
    // "open" counts as handled.
    if (!options) return message.answer(ipc::Answer::failure_text(options.error())), true;
    // GTK may only be used from its main thread, whichever thread the call
    // arrived on.
    g_main_context_invoke(nullptr, show_chooser,
                          new Pending{std::move(*options), std::move(message)});
    return true;
  };
  return plugin;
}

}  // namespace vc::plugins::dialog
