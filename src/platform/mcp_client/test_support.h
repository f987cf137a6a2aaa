// What the tool-server tests share: the scripted test server, awaiting a task
// from a plain test thread, and asking whether a server process is gone.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "platform/runtime/runtime.h"

namespace vc::mcp_client::testing {

// The interpreter and script of the scripted server (testdata/scripted_server.py).
std::string python();
std::string scripted_server();
std::string everything_server();   // @modelcontextprotocol/server-everything
std::string filesystem_server();   // @modelcontextprotocol/server-filesystem

// A fresh directory that is removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Process ids the scripted server appended to a --pidfile.
std::vector<int> read_pids(const std::filesystem::path& file);

// Waits up to `limit` for `file` to hold the line `line`.
bool line_within(const std::filesystem::path& file, const std::string& line,
                 std::chrono::milliseconds limit);

// True once `pid` is neither running nor an unreaped child of ours.
bool reaped(int pid);
// Waits up to `limit` for reaped(pid).
bool reaped_within(int pid, std::chrono::milliseconds limit);

template <class T>
T run(boost::asio::awaitable<T> task) {
  auto done = std::make_shared<std::promise<T>>();
  auto future = done->get_future();
  runtime::spawn([](boost::asio::awaitable<T> t,
                    std::shared_ptr<std::promise<T>> p) -> boost::asio::awaitable<void> {
    p->set_value(co_await std::move(t));
  }(std::move(task), done));
  return future.get();
}

}  // namespace vc::mcp_client::testing
