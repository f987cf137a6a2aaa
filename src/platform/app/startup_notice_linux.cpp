/*
 * Shows the start-up failure as a GTK modal error dialog and returns once it is closed, or returns
 * at once when GTK cannot initialise, as without a display.
 */
#include <gtk/gtk.h>

#include "startup_notice.h"

namespace vc::app {

void show_startup_failure(const std::string& title, const std::string& headline,
                          const std::string& details) {
  // Null arguments mean no GTK command-line options are read. The check returns false instead of
  // aborting when no display can be opened.
  if (!gtk_init_check(nullptr, nullptr)) return;
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR,
                                             GTK_BUTTONS_CLOSE, "%s", headline.c_str());
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", details.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  // Runs the dialog's own loop and blocks until the Close button or the window's close ends it.
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  // Lets the display take the dialog down before the process ends.
  while (gtk_events_pending()) gtk_main_iteration();
}

}  // namespace vc::app
