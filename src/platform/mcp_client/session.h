// The JSON-RPC session with one server process. Every member is touched only
// on the session's strand, so reading, writing, waking requests and reaping
// the child never race with each other.
#pragma once

#include <boost/asio/readable_pipe.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/writable_pipe.hpp>
#include <boost/process/v2/process.hpp>

#include <deque>
#include <unordered_map>

#include "mcp_client.h"

namespace vc::mcp_client {

namespace asio = boost::asio;

class Session : public std::enable_shared_from_this<Session> {
 public:
  using Strand = asio::strand<asio::thread_pool::executor_type>;

  static Result<std::shared_ptr<Session>, McpError> spawn(StdioServer server);

  Session(Strand strand, std::chrono::milliseconds request_timeout);

  // Starts reading the child's output and watching for its exit.
  void run(std::shared_ptr<ClientHandler> handler);

  asio::awaitable<Result<Json, McpError>> request(std::string method, std::optional<Json> params);
  asio::awaitable<void> notify(std::string method);
  asio::awaitable<Result<void, McpError>> shutdown();
  // For a session whose owner went away without shutting it down: ends the
  // child without waiting for it.
  void abandon();

 private:
  struct Pending {
    explicit Pending(const Strand& strand) : wake(strand) {}
    asio::steady_timer wake;
    std::optional<Result<Json, McpError>> outcome;
  };

  static asio::awaitable<Result<Json, McpError>> request_on_strand(std::shared_ptr<Session> self,
                                                                   std::string method,
                                                                   std::optional<Json> params);
  static asio::awaitable<Result<void, McpError>> shutdown_on_strand(std::shared_ptr<Session> self);
  static asio::awaitable<void> read_output(std::shared_ptr<Session> self);
  static asio::awaitable<void> drain_errors(std::shared_ptr<Session> self);
  static asio::awaitable<void> watch_exit(std::shared_ptr<Session> self);
  static asio::awaitable<void> write_queued(std::shared_ptr<Session> self);

  void send(const Json& message);
  void dispatch(std::string_view line);
  void answer_request(const Json& id, std::string_view method, const Json& params);
  void complete(std::int64_t id, Result<Json, McpError> outcome);
  // Marks the connection gone and fails every pending request with `error`.
  void close_connection(McpError error);

  Strand strand_;
  std::chrono::milliseconds request_timeout_;
  asio::writable_pipe input_;
  asio::readable_pipe output_;
  asio::readable_pipe errors_;
  boost::process::v2::process process_;
  std::shared_ptr<ClientHandler> handler_;

  std::int64_t next_id_ = 0;
  std::unordered_map<std::int64_t, std::shared_ptr<Pending>> pending_;
  std::deque<std::string> outbox_;
  bool writing_ = false;
  std::optional<McpError> closed_;
  bool shutting_down_ = false;
  bool exited_ = false;
  asio::steady_timer exit_seen_;
};

}  // namespace vc::mcp_client
