// Test fixtures: throw-away directories, source repositories built with the
// git command line, and git servers on 127.0.0.1 (git daemon, smart HTTP
// through lighttpd) that live as long as their object.
//
//   TempDir root;
//   auto source = make_source_repo(root.path() / "served" / "docs.git");
//   GitDaemon daemon(root.path() / "served");
//   clone(daemon.url("docs.git"), root.path() / "clone");
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <spdlog/sinks/ostream_sink.h>

#include <sstream>
#include <initializer_list>
#include <string_view>

#include "docs_repos/log.h"
#include "platform/testing/temp_dir.h"

namespace vc::docs_repos::testing {

namespace fs = std::filesystem;

using vc::testing::TempDir;

// Runs a shell command line; fails the current test when it exits non-zero.
void sh(const std::string& command);
std::string quote(const fs::path& path);

// A non-bare repository with two Markdown files in one commit.
void make_source_repo(const fs::path& dir);
// Adds one file in a new commit.
void commit_file(const fs::path& repo, const std::string& name, const std::string& text);
std::string read_file(const fs::path& file);
void write_file(const fs::path& file, const std::string& text);

// A port on 127.0.0.1 that was free a moment ago.
int free_port();

// A child process, terminated and reaped on destruction.
class Child {
 public:
  Child(const std::string& program, const std::vector<std::string>& args);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Waits until something accepts connections on the port (at most 10 s).
bool wait_for_port(int port);

// Serves every repository below `root` over git://.
class GitDaemon {
 public:
  explicit GitDaemon(const fs::path& root);
  std::string url(const std::string& repo) const;

 private:
  int port_;
  Child child_;
};

// Serves every repository below `root` over smart HTTP at /git/<repo>;
// with `basic_auth`, only to a user "tester" with password "secret".
class HttpGitServer {
 public:
  HttpGitServer(const fs::path& root, const fs::path& work, bool basic_auth = false);
  std::string url(const std::string& repo) const;

 private:
  int port_;
  std::unique_ptr<Child> child_;
};

// Records of named loggers, as "level message" lines in the order written,
// while alive.
class LogCapture {
 public:
  // The documentation-repository logger unless told otherwise.
  LogCapture(std::initializer_list<std::string_view> logger_names = {kLoggerName});
  ~LogCapture();
  std::vector<std::string> lines() const;
  bool contains(const std::string& line) const;
  std::string text() const { return stream_.str(); }

 private:
  std::vector<std::string> names_;
  std::ostringstream stream_;
  std::shared_ptr<spdlog::sinks::ostream_sink_mt> sink_;
};

}  // namespace vc::docs_repos::testing
