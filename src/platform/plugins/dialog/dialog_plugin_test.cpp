// Drives the real GTK chooser on the test session's X display.
#include "dialog_plugin.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "platform/acl/acl.h"
#include "platform/plugins/plugin_call_test.h"

namespace vc::plugins::dialog {
namespace {

namespace fs = std::filesystem;
using ipc::Json;

// GTK is initialised once for the suite. Each test gets a fresh temporary folder holding a
// "project" subfolder and two small text files, and the folder is removed afterwards.
class DialogPlugin : public ::testing::Test {
 protected:
  // gtk_init_check returns false without a display, so the suite fails with "no display" instead
  // of aborting.
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display"; }

  void SetUp() override {
    dir_ = testing::make_temp_dir("vc_dialog");
    fs::create_directories(dir_ / "project");
    std::ofstream(dir_ / "a.txt") << "a";
    std::ofstream(dir_ / "b.txt") << "b";
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Sends "open" with `options`, lets `choose` act on the chooser once it is
  // shown, and returns the answer.
  ipc::Answer open(Json options, const std::function<void(GtkFileChooser*)>& choose) {
    // This is filled by the message's reply callback, which runs when the plugin answers.
    std::optional<ipc::Answer> answer;
    ipc::InvokeMessage message("plugin:dialog|open", Json{{"options", std::move(options)}},
                               "main", {}, [&](ipc::Answer a) { answer = std::move(a); });
    // The access comes from the app's grants for the "main" window, the same check a real call
    // passes.
    auto access = acl::check(acl::app_grants(), "main", true, "plugin:dialog|open");
    EXPECT_TRUE(access);
    EXPECT_TRUE(plugin_.call("open", std::move(message), *access));
    GtkFileChooser* chooser = nullptr;
    // The main loop is pumped without blocking, up to 2000 rounds, until a visible chooser appears
    // or an answer arrives. The answer comes first when the options are refused and no chooser is
    // ever shown.
    for (int i = 0; i < 2000 && !chooser && !answer; ++i) {
      g_main_context_iteration(nullptr, FALSE);
      GList* windows = gtk_window_list_toplevels();
      for (GList* item = windows; item; item = item->next)
        if (GTK_IS_FILE_CHOOSER_DIALOG(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data)))
          chooser = GTK_FILE_CHOOSER(item->data);
      g_list_free(windows);
    }
    // When no chooser appeared, as with bad options, `choose` and the response are both skipped
    // and only the answer is awaited.
    if (chooser) {
      choose(chooser);
      // Let the chooser take in the selection before the user's answer.
      for (int i = 0; i < 200; ++i) g_main_context_iteration(nullptr, FALSE);
      // This plays the user's button press; response_ is ACCEPT unless a test changes it, and it
      // triggers on_response.
      gtk_dialog_response(GTK_DIALOG(chooser), response_);
    }
    for (int i = 0; i < 2000 && !answer; ++i) g_main_context_iteration(nullptr, FALSE);
    EXPECT_TRUE(answer) << "never answered";
    return answer.value_or(ipc::Answer::failure_text("no answer"));
  }

  Plugin plugin_ = plugin();
  fs::path dir_;
  int response_ = GTK_RESPONSE_ACCEPT;
};

// The title and action come from the options; the folder selected by `choose` comes back as a JSON
// string.
TEST_F(DialogPlugin, FolderPickerAnswersTheChosenFolder) {
  auto answer = open({{"directory", true}, {"title", "Pick a project"}}, [&](GtkFileChooser* c) {
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(c)), "Pick a project");
    EXPECT_EQ(gtk_file_chooser_get_action(c), GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER);
    gtk_file_chooser_set_filename(c, (dir_ / "project").c_str());
  });
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(Json::parse(answer.json), (dir_ / "project").string());
}

// The folder the chooser shows, once it has taken in where it starts; none
// while it shows its "Recent" view.
std::string current_folder(GtkFileChooser* chooser) {
  // The pending events are drained, then the current folder is read; this is retried up to 500
  // times with a 2 ms sleep, about one second plus event time, and gives an empty string if no
  // folder ever appears.
  std::string path;
  for (int i = 0; i < 500 && path.empty(); ++i) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    gchar* folder = gtk_file_chooser_get_current_folder(chooser);
    if (folder) path = folder;
    g_free(folder);
    if (path.empty()) g_usleep(2000);
  }
  return path;
}

// "Open" with nothing selected answers the folder the chooser shows.

TEST_F(DialogPlugin, FolderPickerStartsInTheGivenFolderAndOpenTakesIt) {
  // Since defaultPath is a directory, start_in sets it as the current folder, and "Open" with
  // nothing selected answers that folder.
  auto answer = open({{"directory", true}, {"defaultPath", (dir_ / "project").string()}}, [&](GtkFileChooser* c) {
    EXPECT_EQ(current_folder(c), (dir_ / "project").string());
  });
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(Json::parse(answer.json), (dir_ / "project").string());
}

TEST_F(DialogPlugin, FolderPickerWithoutAFolderStartsInTheHomeFolder) {
  const std::string home = g_get_home_dir();
  // Both an omitted and a null defaultPath must start in the home folder, and each one is traced
  // on failure.
  for (Json options : {Json{{"directory", true}}, Json{{"directory", true}, {"defaultPath", nullptr}}}) {
    SCOPED_TRACE(options.dump());
    auto answer = open(options, [&](GtkFileChooser* c) { EXPECT_EQ(current_folder(c), home); });
    EXPECT_TRUE(answer.ok);
    EXPECT_EQ(Json::parse(answer.json), home);
  }
}

TEST_F(DialogPlugin, MultipleFilesAnswerAList) {
  auto answer = open({{"multiple", true}, {"defaultPath", dir_.string()}}, [&](GtkFileChooser* c) {
    // The folder loads asynchronously; select its files once it has.
    for (int i = 0; i < 50; ++i) {
      while (g_main_context_iteration(nullptr, FALSE)) {
      }
      g_usleep(2000);
    }
    gtk_file_chooser_select_all(c);
  });
  EXPECT_TRUE(answer.ok);
  auto paths = Json::parse(answer.json);
  ASSERT_TRUE(paths.is_array()) << answer.json;
  // The paths are sorted because the chooser's order of selected files is not relied on.
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, Json({(dir_ / "a.txt").string(), (dir_ / "b.txt").string()}));
}

TEST_F(DialogPlugin, CancelAnswersNull) {
  // Cancel makes on_response answer with Json(nullptr), which serialises to "null".
  response_ = GTK_RESPONSE_CANCEL;
  auto answer = open(Json::object(), [](GtkFileChooser*) {});
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(answer.json, "null");
}

TEST_F(DialogPlugin, BadOptionsAreRefusedWithTheirText) {
  // A string for "multiple" makes parse fail, so no chooser is shown and the answer is the refusal
  // text.
  auto answer = open({{"multiple", "yes"}}, [](GtkFileChooser*) {});
  EXPECT_FALSE(answer.ok);
  EXPECT_TRUE(Json::parse(answer.json).get<std::string>().starts_with(
      "invalid args `options` for command `plugin:dialog|open`: "));
}

}  // namespace
}  // namespace vc::plugins::dialog
