#include "process_end.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string>
#include <thread>

namespace vc::testing {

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

}  // namespace vc::testing
