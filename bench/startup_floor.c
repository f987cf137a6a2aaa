/* The engine's own floor for the window benchmarks: one GTK window with a
 * WebKitGTK 4.1 view, configured like the app's (own context, sandbox on),
 * loading a blank page that stamps the same ready attribute, or the HTML file
 * named after the flag, or the index.html of the folder named there, served
 * with the folder's other files from the window's own secure scheme as the
 * app serves its page. It accepts a WebDriver (--automation) so both sides
 * are launched the same way:  startup-floor --automation [page.html | folder] */
#include <gtk/gtk.h>
#include <string.h>
#include <webkit2/webkit2.h>

static WebKitWebView *view;

static WebKitWebView *create_web_view(WebKitAutomationSession *session, gpointer data) {
  (void)session;
  (void)data;
  return view;
}

static void automation_started(WebKitWebContext *context, WebKitAutomationSession *session, gpointer data) {
  (void)context;
  (void)data;
  WebKitApplicationInfo *info = webkit_application_info_new();
  webkit_application_info_set_name(info, "startup-floor");
  webkit_application_info_set_version(info, 1, 0, 0);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(create_web_view), NULL);
}

/* floor://localhost/<name>: the file <name> of the served folder, read when
 * asked for, as the app reads its database when the page asks. */
static void serve_file(WebKitURISchemeRequest *request, gpointer folder) {
  gchar *file = g_build_filename(folder, webkit_uri_scheme_request_get_path(request), NULL);
  gchar *body = NULL;
  gsize length = 0;
  GError *error = NULL;
  if (!g_file_get_contents(file, &body, &length, &error)) {
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    g_free(file);
    return;
  }
  const char *type = g_str_has_suffix(file, ".html") ? "text/html" : "application/json";
  GInputStream *stream = g_memory_input_stream_new_from_data(body, (gssize)length, g_free);
  WebKitURISchemeResponse *response = webkit_uri_scheme_response_new(stream, (gint64)length);
  webkit_uri_scheme_response_set_content_type(response, type);
  SoupMessageHeaders *headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", type);
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_free(file);
}

static void close_view(WebKitWebView *web_view, GtkWidget *window) {
  (void)web_view;
  gtk_widget_destroy(window);
}

int main(int argc, char **argv) {
  gboolean automation = argc > 1 && strcmp(argv[1], "--automation") == 0;
  int gtk_argc = 1;
  gtk_init(&gtk_argc, &argv);
  WebKitWebContext *context = webkit_web_context_new();
  webkit_web_context_set_sandbox_enabled(context, TRUE);
  if (automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(automation_started), NULL);
  }
  view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                      "is-controlled-by-automation", automation, NULL));
  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 720);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  g_signal_connect(view, "close", G_CALLBACK(close_view), window);
  if (argc > 2 && g_file_test(argv[2], G_FILE_TEST_IS_DIR)) {
    webkit_web_context_register_uri_scheme(context, "floor", serve_file, g_strdup(argv[2]), g_free);
    webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context),
                                                          "floor");
    webkit_web_view_load_uri(view, "floor://localhost/index.html");
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
  }
  gchar *page = NULL;
  if (argc > 2 && !g_file_get_contents(argv[2], &page, NULL, NULL)) {
    g_printerr("cannot read %s\n", argv[2]);
    return 1;
  }
  webkit_web_view_load_html(view,
                            page ? page
                                 : "<!doctype html><html><body><script>"
                                   "document.documentElement.setAttribute('data-vemora-ready', String(Date.now()));"
                                   "</script></body></html>",
                            "about:blank");
  g_free(page);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
