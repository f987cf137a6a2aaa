/*
 * Exercises the fs plugin through testing::call against a temporary tree that HOME points at. The
 * tests check that reads under HOME succeed and that paths leading outside it are refused with the
 * path as sent. They also cover read_file's base64 text, the 64 MiB read cap, the refusal of pipes
 * and directories as files, the refusal of mkdir, and the exact texts of open errors, ungranted
 * and unknown commands and a missing "path" argument.
 */
#include "fs_plugin.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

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
    // "escape" is a directory link inside HOME that leads out to "outside", so a path through it
    // looks as if it is under HOME but must be refused.
    stdfs::create_directory_symlink(root_ / "outside", home_ / "escape");
    // "link.txt" points at a file inside HOME; read_dir must report it as a link, and reading
    // through it must still work.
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
  // The six bytes "hello\n" encode as two full 3-byte groups, giving "aGVsbG8K" with no padding.
  EXPECT_EQ(call("read_file", file).value, "aGVsbG8K");
  EXPECT_EQ(call("exists", file).value, true);
  EXPECT_EQ(call("exists", (home_ / "nope").string()).value, false);

  auto info = call("stat", file);
  ASSERT_TRUE(info.ok) << info.value;
  EXPECT_EQ(info.value["isFile"], true);
  EXPECT_EQ(info.value["isDirectory"], false);
  // The size is the six bytes of "hello\n".
  EXPECT_EQ(info.value["size"], 6);
  EXPECT_TRUE(info.value["mtime"].is_number_integer());

  auto entries = call("read_dir", (home_ / "notes").string());
  ASSERT_TRUE(entries.ok) << entries.value;
  std::map<std::string, Json> by_name;
  // The entries are keyed by name because the order of a directory listing is not fixed.
  for (const auto& entry : entries.value) by_name[entry["name"]] = entry;
  EXPECT_EQ(by_name["deep"],
            Json({{"name", "deep"}, {"isFile", false}, {"isDirectory", true}, {"isSymlink", false}}));
  EXPECT_EQ(by_name["link.txt"]["isSymlink"], true);
  EXPECT_EQ(call("read_dir", home_.string()).ok, true);
}

TEST_F(FsPlugin, RefusesEveryPathOutsideHomeWithThePathAsSent) {
  const std::string home = home_.string();
  // Each path leaves HOME a different way: "..", an absolute path outside it, a climb from another
  // home, the escape link, a missing folder followed by ".." into the link, a literal "$HOME" that
  // is not expanded, a relative path, and an embedded NUL, which the length 32 keeps in the
  // string.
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
      // The refusal echoes the path exactly as sent, not its normalised form.
      EXPECT_EQ(reply.value, "forbidden path: " + path) << command;
    }
  }
}

// read_file answers the bytes as base64 text, which the page turns back into
// the same bytes.
TEST_F(FsPlugin, ReadFileAnswersTheBytesAsBase64) {
  // The cases cover tails of 0, 1, 2 and 3 bytes ("a" gives two '=', "ab" gives one) and bytes
  // with the high bit set. For example, fb ff bf splits into the 6-bit groups 62, 63, 62, 63,
  // which gives "+/+/".
  const struct {
    std::string bytes;
    const char* base64;
  } cases[] = {
      {"", ""},
      {"a", "YQ=="},
      {"ab", "YWI="},
      {"abc", "YWJj"},
      {std::string("\0\xff\x80\x7f", 4), "AP+Afw=="},
      {"\xfb\xff\xbf", "+/+/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.base64);
    const auto file = home_ / "bytes.bin";
    // The file is truncated so that each case replaces the previous case's bytes.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << c.bytes;
    auto reply = call("read_file", file.string());
    ASSERT_TRUE(reply.ok) << reply.value;
    EXPECT_EQ(reply.value, c.base64);
  }
}

TEST_F(FsPlugin, RefusesToReadAFileTooLargeToAnswer) {
  const auto file = home_ / "huge.bin";
  std::ofstream(file, std::ios::binary).close();
  // This is 67108865 bytes, one past the 67108864-byte cap, so both read commands must refuse it
  // by its size.
  const std::uintmax_t size = 64 * 1024 * 1024 + 1;
  stdfs::resize_file(file, size);  // sparse: no disk space used
  for (const char* command : {"read_file", "read_text_file"}) {
    SCOPED_TRACE(command);
    auto reply = call(command, file.string());
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.value, "failed to read " + file.string() +
                               ": the file holds 67108865 bytes, more than the 67108864 bytes a read may return");
  }
}

// A project folder may hold a named pipe, listed as a file: reading it must
// answer, not wait for a writer that never comes.
TEST_F(FsPlugin, ReadsOnlyRegularFiles) {
  const auto pipe = home_ / "notes" / "events.pipe";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  const auto through_link = home_ / "notes" / "pipe-link.txt";
  stdfs::create_symlink(pipe, through_link);
  // A named pipe, a link to it and a directory are each refused. The text names the weakly
  // canonical path, so for the link it names the pipe the link resolves to.
  for (const auto& path : {pipe, through_link, home_ / "notes"}) {
    for (const char* command : {"read_file", "read_text_file"}) {
      SCOPED_TRACE(path.string() + " " + command);
      auto reply = call(command, path.string());
      EXPECT_FALSE(reply.ok);
      EXPECT_EQ(reply.value, "failed to read " + stdfs::weakly_canonical(path).string() + ": not a regular file");
    }
  }
  // A link to a regular file still reads, so only the target's kind decides.
  EXPECT_EQ(call("read_text_file", (home_ / "notes" / "link.txt").string()).value, "hello\n");
}

TEST_F(FsPlugin, MkdirIsRefusedByItsEmptyScope) {
  auto reply = call("mkdir", (home_ / "new").string());
  // mkdir is refused as a forbidden path even inside HOME, and nothing is created.
  EXPECT_EQ(reply.value, "forbidden path: " + (home_ / "new").string());
  EXPECT_FALSE(stdfs::exists(home_ / "new"));
}

TEST_F(FsPlugin, ReadErrorsAndUngrantedCommandsAreText) {
  auto missing = call("read_text_file", (home_ / "missing.txt").string());
  EXPECT_FALSE(missing.ok);
  // A missing file is not refused by the kind check; it fails at opening, with the system's error
  // text.
  EXPECT_EQ(missing.value,
            "failed to open " + (home_ / "missing.txt").string() + ": No such file or directory");
  // A command the ACL does not grant and a command the plugin does not know get different texts.
  EXPECT_EQ(call("write_file", home_.string()).value,
            "Command plugin:fs|write_file not allowed by ACL");
  EXPECT_EQ(call("lstat", home_.string()).value, "Command plugin:fs|lstat not found");
  // A path that is not UTF-8 is refused in a readable answer.
  EXPECT_EQ(call("exists", "/etc/\xff").value, "forbidden path: /etc/\xef\xbf\xbd");
  // Without a "path" key, the extraction failure text is answered as it is.
  auto no_path = testing::call(plugin_, {}, "exists", Json::object());
  EXPECT_EQ(no_path.value,
            "invalid args `path` for command `plugin:fs|exists`: command plugin:fs|exists "
            "missing required key path");
}

}  // namespace
}  // namespace vc::plugins::fs
