// The JSON-RPC session with one server process. A request is written by the
// caller's own thread and resumed by the thread that reads its response, so a
// round trip costs no hand-over between pool threads; one mutex guards the
// shared state.
#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/readable_pipe.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/writable_pipe.hpp>
#include <boost/process/v2/process.hpp>

#include <deque>
#include <mutex>
#include <unordered_map>

#include "mcp_client.h"

namespace vc::mcp_client {

namespace asio = boost::asio;

// One request waiting for its outcome, which arrives exactly once: the
// response, the time-out or the end of the connection.
class Pending {
 public:
  explicit Pending(const asio::any_io_executor& executor) : timer(executor) {}

  void settle(Result<Json, McpError> outcome);
  asio::awaitable<Result<Json, McpError>> outcome();

  asio::steady_timer timer;  // guarded by the session's mutex

 private:
  // The suspended requester, whatever its completion handler's type.
  struct Waiter {
    virtual ~Waiter() = default;
    virtual void resume() = 0;
  };
  template <class Handler>
  struct HandlerWaiter;

  std::mutex mutex_;
  std::optional<Result<Json, McpError>> outcome_;
  std::unique_ptr<Waiter> waiter_;
};

class Session : public std::enable_shared_from_this<Session> {
 public:
  static Result<std::shared_ptr<Session>, McpError> spawn(StdioServer server);

  Session(const asio::any_io_executor& executor, std::chrono::milliseconds request_timeout);

  // Starts reading the child's output and watching for its exit.
  void run(std::shared_ptr<ClientHandler> handler);

  asio::awaitable<Result<Json, McpError>> request(std::string method, std::optional<Json> params);
  void notify(std::string method);
  asio::awaitable<Result<void, McpError>> shutdown();
  // For a session whose owner went away without shutting it down: ends the
  // child without waiting for it.
  void abandon();

 private:
  static asio::awaitable<void> read_output(std::shared_ptr<Session> self);
  static asio::awaitable<void> drain_errors(std::shared_ptr<Session> self);
  static asio::awaitable<void> watch_exit(std::shared_ptr<Session> self);

  void send(const Json& message);
  void write_front_locked();
  void written(boost::system::error_code ec);
  void close_input();
  bool exited();
  void dispatch(std::string_view line);
  void answer_request(const Json& id, std::string_view method, const Json& params);
  // Takes request `id` out of the waiting set and settles it.
  void finish(std::int64_t id, Result<Json, McpError> outcome);
  // Marks the connection gone and fails every pending request with `error`.
  void close_connection(McpError error);

  asio::any_io_executor executor_;
  std::chrono::milliseconds request_timeout_;
  asio::writable_pipe input_;
  asio::readable_pipe output_;
  asio::readable_pipe errors_;
  boost::process::v2::process process_;
  std::shared_ptr<ClientHandler> handler_;

  std::mutex mutex_;
  std::int64_t next_id_ = 0;
  std::unordered_map<std::int64_t, std::shared_ptr<Pending>> pending_;
  std::deque<std::string> outbox_;
  bool writing_ = false;
  bool input_closing_ = false;
  std::optional<McpError> closed_;
  bool shutting_down_ = false;
  bool exited_ = false;
};

}  // namespace vc::mcp_client
