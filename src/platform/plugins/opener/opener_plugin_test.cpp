/*
 * Runs the opener plugin against a private desktop built in a temporary folder, so launches reach
 * a recording shell command instead of real applications. SetUp writes a desktop entry and a
 * mimeapps.list that send https, mailto, folders and plain text to that recorder. It then points
 * HOME and the XDG variables at them, and points the session bus at a socket path nothing creates.
 * Tests call through testing::call, which applies the app's grants as the framework does. They
 * then poll the record file, since the launched command may write after the call has answered.
 */
#include "opener_plugin.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "platform/plugins/plugin_call_test.h"

namespace vc::plugins::opener {
namespace {

namespace fs = std::filesystem;
using ipc::Json;

// A private desktop: HOME, XDG folders and one default application for web
// and file addresses that records what it was asked to open.
class OpenerPlugin : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = testing::make_temp_dir("vc_opener");
    home_ = root_ / "home";
    fs::create_directories(home_ / "docs");
    std::ofstream(home_ / "docs" / "a.txt") << "a";
    fs::create_directories(root_ / "data" / "applications");
    fs::create_directories(root_ / "config");
    record_ = root_ / "opened.txt";
    // %u passes the address to sh as $1, so each launch appends exactly one line to record_.
    std::ofstream(root_ / "data" / "applications" / "vc-recorder.desktop")
        << "[Desktop Entry]\nType=Application\nName=Recorder\n"
        << "Exec=sh -c 'echo \"$1\" >> " << record_.string() << "' sh %u\n"
        << "MimeType=x-scheme-handler/https;x-scheme-handler/mailto;inode/directory;text/plain;\n";
    std::ofstream(root_ / "config" / "mimeapps.list")
        << "[Default Applications]\nx-scheme-handler/https=vc-recorder.desktop\n"
        << "x-scheme-handler/mailto=vc-recorder.desktop\ninode/directory=vc-recorder.desktop\n"
        << "text/plain=vc-recorder.desktop\n";
    // GIO finds default applications through these variables, so they must be set before any call
    // reaches launch.
    setenv("HOME", home_.c_str(), 1);
    setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    setenv("XDG_DATA_DIRS", (root_ / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    setenv("XDG_CONFIG_DIRS", (root_ / "config").c_str(), 1);
    // No file manager service may answer the reveal call from outside.
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (root_ / "no-bus").string()).c_str(), 1);
  }
  void TearDown() override { fs::remove_all(root_); }

  testing::Reply call(const std::string& command, Json args) {
    return testing::call(plugin_, {}, command, std::move(args));
  }

  // The addresses the recorder was started with, waiting for it briefly.
  std::string opened(std::size_t lines) {
    std::string text;
    // Polls up to 100 times at 50 ms, about five seconds, and returns whatever was read even when
    // short, so the following EXPECT shows the actual text.
    for (int i = 0; i < 100; ++i) {
      std::ifstream in(record_);
      text.assign(std::istreambuf_iterator<char>(in), {});
      if (static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) >= lines) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return text;
  }

  // Default options, so this plugin carries no page script.
  Plugin plugin_ = plugin();
  fs::path root_, home_, record_;
};

TEST_F(OpenerPlugin, OpensAllowedAddressesWithTheDefaultApplication) {
  auto web = call("open_url", {{"url", "https://example.com/a?b=1"}});
  ASSERT_TRUE(web.ok) << web.value;
  EXPECT_EQ(opened(1), "https://example.com/a?b=1\n");
  auto file = call("open_path", {{"path", (home_ / "docs" / "a.txt").string()}});
  ASSERT_TRUE(file.ok) << file.value;
  // Local files reach the application as plain paths.
  EXPECT_EQ(opened(2), "https://example.com/a?b=1\n" + (home_ / "docs" / "a.txt").string() + "\n");
  // Without a file manager service the folder holding the item is opened.
  auto reveal = call("reveal_item_in_dir", {{"path", (home_ / "docs" / "a.txt").string()}});
  ASSERT_TRUE(reveal.ok) << reveal.value;
  // The newlines on both sides require the folder as a whole line, so the earlier docs/a.txt line
  // cannot match.
  EXPECT_NE(opened(3).find("\n" + (home_ / "docs").string() + "\n"), std::string::npos);
}

TEST_F(OpenerPlugin, RefusesWhatItsScopesDoNotAllow) {
  // Each case pairs a command with an argument its scopes refuse: other URL schemes, paths outside
  // home, a path that leaves home through "..", and a relative path even though it names an
  // existing file under home.
  const struct {
    const char* command;
    std::string argument;
    std::string refusal;
  } cases[] = {
      {"open_url", "ftp://example.com/f", "Not allowed to open url ftp://example.com/f"},
      {"open_url", "file:///etc/passwd", "Not allowed to open url file:///etc/passwd"},
      {"open_url", "javascript:alert(1)", "Not allowed to open url javascript:alert(1)"},
      {"open_path", "/etc/passwd", "Not allowed to open path /etc/passwd"},
      {"open_path", home_.string() + "/../x", "Not allowed to open path " + home_.string() + "/../x"},
      {"open_path", "docs/a.txt", "Not allowed to open path docs/a.txt"},
      {"reveal_item_in_dir", "docs/a.txt", "Not allowed to open path docs/a.txt"},
      {"reveal_item_in_dir", "/etc/passwd", "Not allowed to open path /etc/passwd"},
      {"reveal_item_in_dir", home_.string() + "/../x", "Not allowed to open path " + home_.string() + "/../x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    // Picks the argument key the same way the plugin's call handler does.
    const char* key = std::string_view(c.command) == "open_url" ? "url" : "path";
    auto reply = call(c.command, {{key, c.argument}});
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.value, c.refusal);
  }
  // No refused case may start the recorder, so the record file must never be created.
  EXPECT_FALSE(fs::exists(record_));
}

TEST(OpenerPageScript, OnlyWithTheOption) {
  // Without the option, page_script stays empty.
  EXPECT_TRUE(plugin().page_script.empty());
  EXPECT_EQ(plugin({.open_links_in_page = true}).page_script, link_click_script());
}

}  // namespace
}  // namespace vc::plugins::opener
