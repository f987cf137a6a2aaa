#include "child.h"

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <array>
#include <cerrno>
#include <csignal>
#include <climits>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vc::mcp_client {
namespace {

namespace asio = boost::asio;
using ChildOutcome = Result<Child, std::error_code>;

std::error_code last_error() { return {errno, std::system_category()}; }

void close_all(std::initializer_list<int> fds) {
  for (int fd : fds) {
    if (fd != -1) ::close(fd);
  }
}

void reap(int pid) {
  while (::waitpid(pid, nullptr, 0) == -1 && errno == EINTR) {
  }
}

// Children are forked on one thread that lasts as long as the process: the
// kernel sends the parent-death signal when the forking thread ends, and a
// requester, which may launch a server next, can be running on the reader
// thread of a session whose server is about to end.
//
// The pool is never destroyed, so the thread lasts through the process's
// exit too: a destroyed pool would end it among the other destructors,
// before the clients still held are let go of, and the signal would kill
// each wrapper (a shell, npx) alone, leaving its server running.
asio::thread_pool& launcher() {
  static auto* const thread = new asio::thread_pool(1);
  return *thread;
}

// One pipe, both ends closed on exec; the child's end is moved onto its
// standard stream, which clears that.
struct Pipe {
  int read = -1;
  int write = -1;
};

Result<Pipe, std::error_code> open_pipe() {
  std::array<int, 2> ends{};
  if (::pipe2(ends.data(), O_CLOEXEC) == -1) return fail(last_error());
  return Pipe{ends[0], ends[1]};
}

// The argument vector of the exec, pointing into `executable` and `args`:
// built before the fork, since the child must not allocate.
std::vector<char*> exec_argv(std::string& executable, std::vector<std::string>& args) {
  std::vector<char*> argv{executable.data()};
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  return argv;
}

// Tells the parent why the child cannot become the server, and ends it.
[[noreturn]] void report(int status) {
  const int code = errno;
  (void)!::write(status, &code, sizeof code);
  ::_exit(127);
}

// Runs in the forked child: async-signal-safe calls only.
[[noreturn]] void become_server(const char* executable, char* const* argv, pid_t parent, int input, int output, int errors,
                                int status) {
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) == -1) report(status);
  // The parent may have died between the fork and the line above, before the
  // signal was asked for.
  if (::getppid() != parent) ::_exit(127);
  if (::setpgid(0, 0) == -1) report(status);
  // The host ignores SIGPIPE for itself; a server starts with the default.
  ::signal(SIGPIPE, SIG_DFL);
  if (::dup2(input, STDIN_FILENO) == -1 || ::dup2(output, STDOUT_FILENO) == -1 ||
      ::dup2(errors, STDERR_FILENO) == -1) {
    report(status);
  }
  // Nothing else of the host's reaches the server; the status pipe closes
  // itself at the exec.
  if (status > 3) ::close_range(3, static_cast<unsigned>(status) - 1, 0);
  ::close_range(static_cast<unsigned>(status) + 1, UINT_MAX, 0);
  ::execve(executable, argv, environ);
  report(status);
}

ChildOutcome fork_child(std::string& executable, std::vector<std::string>& args) {
  const auto argv = exec_argv(executable, args);
  std::array<Pipe, 4> pipes;
  auto& [input, output, errors, status] = pipes;
  for (auto& pipe : pipes) {
    auto opened = open_pipe();
    if (!opened) {
      for (const auto& open : pipes) close_all({open.read, open.write});
      return fail(opened.error());
    }
    pipe = *opened;
  }
  const pid_t parent = ::getpid();
  // _Fork runs no fork handlers: nothing of the host's libraries runs in the
  // child.
  const pid_t pid = ::_Fork();
  if (pid == 0) become_server(executable.c_str(), argv.data(), parent, input.read, output.write, errors.write, status.write);
  const std::error_code forked = pid == -1 ? last_error() : std::error_code();
  close_all({input.read, output.write, errors.write, status.write});
  if (forked) {
    close_all({input.write, output.read, errors.read, status.read});
    return fail(forked);
  }
  // The status pipe reaches its end at the exec, or carries the errno of
  // what failed before it.
  int code = 0;
  ssize_t got;
  while ((got = ::read(status.read, &code, sizeof code)) == -1 && errno == EINTR) {
  }
  const std::error_code read_failed = got == -1 ? last_error() : std::error_code();
  ::close(status.read);
  if (got == 0) return Child{pid, input.write, output.read, errors.read};
  close_all({input.write, output.read, errors.read});
  if (read_failed) ::kill(pid, SIGKILL);
  reap(pid);
  if (read_failed) return fail(read_failed);
  return fail(std::error_code(got == sizeof code ? code : EIO, std::system_category()));
}

}  // namespace

asio::awaitable<ChildOutcome> start_child(std::string executable, std::vector<std::string> args) {
  // Not a coroutine itself, for the reason runtime::run_blocking gives.
  return asio::async_initiate<decltype(asio::use_awaitable), void(ChildOutcome)>(
      [](auto handler, std::string executable, std::vector<std::string> args) {
        asio::post(launcher(), [executable = std::move(executable), args = std::move(args),
                                handler = std::move(handler)]() mutable {
          auto outcome = fork_child(executable, args);
          auto executor = asio::get_associated_executor(handler);
          asio::post(executor, [handler = std::move(handler), outcome = std::move(outcome)]() mutable {
            std::move(handler)(std::move(outcome));
          });
        });
      },
      asio::use_awaitable, std::move(executable), std::move(args));
}

std::error_code kill_group(int pid) {
  // The group outlives its leader while any member is left, and its id is
  // not given to a new process meanwhile. The leader is killed by its own id
  // too, in case it has moved to another group.
  const bool group_killed = ::kill(-pid, SIGKILL) == 0;
  if (::kill(pid, SIGKILL) == -1 && !group_killed) return last_error();
  return {};
}

void end_child(const Child& child) {
  (void)kill_group(child.pid);
  reap(child.pid);
  close_all({child.input, child.output, child.errors});
}

}  // namespace vc::mcp_client
