// Starting a server's process with its standard streams on fresh pipes.
//
//   auto child = co_await start_child("/usr/bin/node", {"server.js"});
//   if (!child) return child.error().message();   // the exec's own errno
//   ::write(child->input, ...);                    // the caller owns the ends
//
// Between fork and exec the child does only async-signal-safe work, and a
// failed exec is reported back through a pipe, so a failed start leaves no
// copy of the host behind: the child is reaped before the failure is told.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <string>
#include <system_error>
#include <vector>

#include "platform/result/result.h"

namespace vc::mcp_client {

// A running child, and our ends of its standard input, output and error.
struct Child {
  int pid;
  int input;
  int output;
  int errors;
};

// Starts `executable` (a path) with `args` and the host's environment. The
// child is killed by the kernel when the host dies, and leads a process
// group of its own. The start runs on a thread of its own, never blocking
// the awaiting one.
boost::asio::awaitable<Result<Child, std::error_code>> start_child(std::string executable,
                                                                   std::vector<std::string> args);

// Kills the child and whatever it started that is still in its process
// group: a server run through a wrapper (a shell, npx) is the wrapper's
// child, and must end with it. Reaping the child is left to the caller.
std::error_code kill_group(int pid);

// Kills a child that was started but is not wanted after all, and reaps it.
void end_child(const Child& child);

}  // namespace vc::mcp_client
