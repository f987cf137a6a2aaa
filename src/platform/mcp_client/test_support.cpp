/*
 * Gives the tool-server tests fixed paths to the interpreter and server scripts, and polls files
 * and /proc for signs of server processes. pids_within and line_within re-read the whole file on
 * each round, so anything appended since the last look is seen, and stop at the limit. descendants
 * maps every live process to its parent, then walks that map down from this process.
 */
#include "test_support.h"

#include <fstream>
#include <map>
#include <sstream>
#include <thread>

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

std::vector<int> read_pids(const std::filesystem::path& file) {
  std::vector<int> pids;
  std::ifstream in(file);
  // Reading stops at the first token that is not an integer, so a half-written last id is dropped.
  for (int pid; in >> pid;) pids.push_back(pid);
  return pids;
}

bool pids_within(const std::filesystem::path& file, std::size_t count, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // The count is checked before the deadline, so a file that already holds enough ids succeeds
  // even with a zero limit.
  while (read_pids(file).size() < count) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

bool line_within(const std::filesystem::path& file, const std::string& line,
                 std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    std::ifstream in(file);
    // Lines must match exactly, with no trimming, so a line ending in a carriage return never
    // matches.
    for (std::string seen; std::getline(in, seen);) {
      if (seen == line) return true;
    }
    // A full scan always happens before the deadline is checked, even with a zero limit.
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

namespace {

// The parent named in /proc/PID/stat, or -1 once the process is gone.
int parent_of(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  // The command name is in parentheses and may itself hold ')' or spaces, so the last ')' marks
  // where the fixed fields start: "42 (a) b) S 1" leaves " S 1", giving state S and parent 1.
  const auto close = line.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream rest(line.substr(close + 1));
  char state;
  int parent = -1;
  rest >> state >> parent;
  return parent;
}

}  // namespace

std::vector<int> descendants() {
  std::map<int, std::vector<int>> children;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    // Only all-digit entries are processes; others, such as "self", are skipped.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const int pid = std::stoi(name);
    // A process gone before its stat is read is filed under -1, which the walk never reaches.
    children[parent_of(pid)].push_back(pid);
  }
  std::vector<int> found;
  // Each pid sits under exactly one parent key, so the stack-based walk adds each descendant once.
  std::vector<int> next = {::getpid()};
  while (!next.empty()) {
    const int pid = next.back();
    next.pop_back();
    for (int child : children[pid]) {
      found.push_back(child);
      next.push_back(child);
    }
  }
  return found;
}

}  // namespace vc::mcp_client::testing
