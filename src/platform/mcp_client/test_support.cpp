#include "test_support.h"

#include <fstream>
#include <random>
#include <thread>

#include <signal.h>

namespace vc::mcp_client::testing {

std::string python() { return "/usr/bin/python3"; }

std::string scripted_server() {
  return std::string(VC_SOURCE_DIR) + "/src/platform/mcp_client/testdata/scripted_server.py";
}

std::string everything_server() {
  return std::string(VC_SOURCE_DIR) +
         "/ui/node_modules/@modelcontextprotocol/server-everything/dist/index.js";
}

std::string filesystem_server() {
  return std::string(VC_SOURCE_DIR) +
         "/ui/node_modules/@modelcontextprotocol/server-filesystem/dist/index.js";
}

TempDir::TempDir() {
  std::random_device seed;
  path_ = std::filesystem::temp_directory_path() /
          ("vc-mcp-" + std::to_string(::getpid()) + "-" + std::to_string(seed()));
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::vector<int> read_pids(const std::filesystem::path& file) {
  std::vector<int> pids;
  std::ifstream in(file);
  for (int pid; in >> pid;) pids.push_back(pid);
  return pids;
}

bool line_within(const std::filesystem::path& file, const std::string& line,
                 std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    std::ifstream in(file);
    for (std::string seen; std::getline(in, seen);) {
      if (seen == line) return true;
    }
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

bool reaped(int pid) {
  if (::kill(pid, 0) == -1 && errno == ESRCH) return true;
  // A zombie that belongs to someone else (an orphan re-parented to an init
  // that does not reap) is no longer running, and is not ours to reap.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const auto close = line.rfind(')');
  if (close == std::string::npos || close + 2 >= line.size() || line[close + 2] != 'Z') return false;
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string entry; std::getline(status, entry);) {
    if (entry.rfind("PPid:", 0) == 0) return std::stoi(entry.substr(5)) != ::getpid();
  }
  return false;
}

bool reaped_within(int pid, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!reaped(pid)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace vc::mcp_client::testing
