#include "fs_plugin.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "platform/plugins/plugin_call_test.h"

namespace vc::plugins::fs {
namespace {

namespace stdfs = std::filesystem;
using ipc::Json;

// HOME points at a temporary folder holding a file, a subfolder and a link
// leading out to a sibling folder.
class FsPlugin : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = testing::make_temp_dir("vc_fs");
    home_ = root_ / "home";
    stdfs::create_directories(home_ / "notes" / "deep");
    std::ofstream(home_ / "notes" / "deep" / "a.txt", std::ios::binary) << "hello\n";
    stdfs::create_directories(root_ / "outside");
    std::ofstream(root_ / "outside" / "secret.txt") << "secret";
    stdfs::create_directory_symlink(root_ / "outside", home_ / "escape");
    stdfs::create_symlink(home_ / "notes" / "deep" / "a.txt", home_ / "notes" / "link.txt");
    if (const char* old = getenv("HOME")) saved_home_ = old;
    setenv("HOME", home_.c_str(), 1);
  }
  void TearDown() override {
    setenv("HOME", saved_home_.c_str(), 1);
    stdfs::remove_all(root_);
  }

  testing::Reply call(const std::string& command, const std::string& path) {
    return testing::call(plugin_, {}, command, Json{{"path", path}});
  }

  Plugin plugin_ = plugin();
  stdfs::path root_, home_;
  std::string saved_home_;
};

TEST_F(FsPlugin, ReadsUnderHome) {
  std::string file = (home_ / "notes" / "deep" / "a.txt").string();
  EXPECT_EQ(call("read_text_file", file).value, "hello\n");
  EXPECT_EQ(call("read_file", file).value, Json::parse("[104, 101, 108, 108, 111, 10]"));
  EXPECT_EQ(call("exists", file).value, true);
  EXPECT_EQ(call("exists", (home_ / "nope").string()).value, false);

  auto info = call("stat", file);
  ASSERT_TRUE(info.ok) << info.value;
  EXPECT_EQ(info.value["isFile"], true);
  EXPECT_EQ(info.value["isDirectory"], false);
  EXPECT_EQ(info.value["size"], 6);
  EXPECT_TRUE(info.value["mtime"].is_number_integer());

  auto entries = call("read_dir", (home_ / "notes").string());
  ASSERT_TRUE(entries.ok) << entries.value;
  std::map<std::string, Json> by_name;
  for (const auto& entry : entries.value) by_name[entry["name"]] = entry;
  EXPECT_EQ(by_name["deep"],
            Json({{"name", "deep"}, {"isFile", false}, {"isDirectory", true}, {"isSymlink", false}}));
  EXPECT_EQ(by_name["link.txt"]["isSymlink"], true);
  EXPECT_EQ(call("read_dir", home_.string()).ok, true);
}

TEST_F(FsPlugin, RefusesEveryPathOutsideHomeWithThePathAsSent) {
  const std::string home = home_.string();
  const std::string paths[] = {
      home + "/../outside/secret.txt",
      "/etc/passwd",
      "/home/user/../../etc",
      home + "/escape/secret.txt",
      home + "/nope/../escape/secret.txt",
      "$HOME/../etc/passwd",
      "notes/deep/a.txt",
      home + std::string("/notes\0/../../outside/secret.txt", 32),
  };
  for (const auto& path : paths) {
    SCOPED_TRACE(path);
    for (const char* command : {"read_text_file", "read_file", "exists", "stat", "read_dir"}) {
      auto reply = call(command, path);
      EXPECT_FALSE(reply.ok) << command;
      EXPECT_EQ(reply.value, "forbidden path: " + path) << command;
    }
  }
}

TEST_F(FsPlugin, MkdirIsRefusedByItsEmptyScope) {
  auto reply = call("mkdir", (home_ / "new").string());
  EXPECT_EQ(reply.value, "forbidden path: " + (home_ / "new").string());
  EXPECT_FALSE(stdfs::exists(home_ / "new"));
}

TEST_F(FsPlugin, ReadErrorsAndUngrantedCommandsAreText) {
  auto missing = call("read_text_file", (home_ / "missing.txt").string());
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.value,
            "failed to open " + (home_ / "missing.txt").string() + ": No such file or directory");
  EXPECT_EQ(call("write_file", home_.string()).value,
            "Command plugin:fs|write_file not allowed by ACL");
  EXPECT_EQ(call("lstat", home_.string()).value, "Command plugin:fs|lstat not found");
  // A path that is not UTF-8 is refused in a readable answer.
  EXPECT_EQ(call("exists", "/etc/\xff").value, "forbidden path: /etc/\xef\xbf\xbd");
  auto no_path = testing::call(plugin_, {}, "exists", Json::object());
  EXPECT_EQ(no_path.value,
            "invalid args `path` for command `plugin:fs|exists`: command plugin:fs|exists "
            "missing required key path");
}

}  // namespace
}  // namespace vc::plugins::fs
