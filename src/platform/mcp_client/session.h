// The JSON-RPC session with one server process. The session's reader thread
// owns the child's output: it sleeps in a plain blocking read, and resumes the
// requester of each response right there, so a round trip costs the pipe's
// two wake-ups and no hand-over between threads. Requests are written by the
// requester's own thread, straight into the pipe while it has room. Time-outs
// are kept by one timer per session, not one per request, so a request costs
// no timer work either. One mutex guards the shared state.
#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/readable_pipe.hpp>
#include <boost/asio/writable_pipe.hpp>
#include <boost/process/v2/process.hpp>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "child.h"
#include "error_tail.h"
#include "mcp_client.h"

namespace vc::mcp_client {

namespace asio = boost::asio;

using Outcome = Result<Json, McpError>;

class Session : public std::enable_shared_from_this<Session> {
 public:
  static asio::awaitable<Result<std::shared_ptr<Session>, McpError>> spawn(StdioServer server);

  Session(const asio::any_io_executor& executor, std::chrono::milliseconds request_timeout,
          std::chrono::milliseconds handshake_timeout);
  ~Session();

  // Starts reading the child's output and watching for its exit.
  void run(std::shared_ptr<ClientHandler> handler);

  // Waits up to the request time-out for the answer.
  asio::awaitable<Outcome> request(std::string method, std::optional<Json> params);
  // The "initialize" request, which waits up to the handshake's time-out.
  asio::awaitable<Outcome> initialize(Json params);
  void notify(std::string method);
  asio::awaitable<Result<void, McpError>> shutdown();
  // Why a start failed, once shutdown() has returned: a server that ended
  // of itself before the handshake was complete, leaving it with `failure`,
  // is told by how it ended and the end of its standard error.
  asio::awaitable<McpError> start_failure(McpError failure);
  // For a session whose owner went away without shutting it down: ends the
  // child without waiting for its exit, but waits (a little) for the reader
  // thread to let go of the session, so that the reader never outlives what
  // it resumes requesters on when the host exits.
  void abandon();

 private:
  // The suspended requester, whatever its completion handler's type.
  struct Waiter {
    virtual ~Waiter() = default;
    // Resumes the requester on this thread.
    virtual void resume(Outcome outcome) = 0;
    // Resumes the requester on its own executor.
    virtual void post(Outcome outcome) = 0;
  };
  template <class Handler>
  struct HandlerWaiter;

  // One request sent and not yet settled.
  struct Waiting {
    std::string method;
    std::chrono::milliseconds timeout;
    std::chrono::steady_clock::time_point deadline;
    std::unique_ptr<Waiter> waiter;
  };

  // Told by the reader thread once it has let go of the session.
  struct ReaderEnd {
    void tell() {
      {
        std::lock_guard lock(mutex);
        done = true;
      }
      ended.notify_all();
    }
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
  };

  // Takes over a started child: its streams and its exit. On failure the
  // child is ended.
  std::error_code adopt(const Child& child);
  static void read_output(std::shared_ptr<Session> self);
  static asio::awaitable<void> drain_errors(std::shared_ptr<Session> self);
  static asio::awaitable<void> watch_exit(std::shared_ptr<Session> self);
  static asio::awaitable<void> expire_requests(std::weak_ptr<Session> session,
                                               asio::any_io_executor executor);

  asio::awaitable<Outcome> exchange(std::string method, std::optional<Json> params,
                                    std::chrono::milliseconds timeout);
  // Registers request `id` for `waiter` and writes its line.
  void begin_request(std::int64_t id, std::string method, std::chrono::milliseconds timeout, std::string line,
                     std::unique_ptr<Waiter> waiter);
  void send(const Json& message);
  // Writes what the pipe takes at once and queues the rest; false when the
  // pipe is broken.
  bool write_locked(std::string line, boost::system::error_code& ec);
  void write_front_locked();
  void written(boost::system::error_code ec);
  void write_failed(boost::system::error_code ec);
  void close_input();
  bool exited();
  bool errors_ended();
  void dispatch(std::string_view line);
  void answer_request(const Json& id, std::string_view method, const Json& params);
  // Takes request `id` out of the waiting set and resumes its requester on
  // this thread.
  void finish(std::int64_t id, Outcome outcome);
  // Fails the requests whose time is up; returns when to look again, or
  // nothing once the connection is gone.
  std::optional<std::chrono::steady_clock::time_point> expire_due();
  // Marks the connection gone and fails every pending request with `error`.
  void close_connection(McpError error);

  asio::any_io_executor executor_;
  std::chrono::milliseconds request_timeout_;
  std::chrono::milliseconds handshake_timeout_;
  asio::writable_pipe input_;
  int output_ = -1;  // read only by the reader thread, with blocking reads
  std::shared_ptr<ReaderEnd> reader_end_ = std::make_shared<ReaderEnd>();
  asio::readable_pipe errors_;
  boost::process::v2::process process_;
  std::shared_ptr<ClientHandler> handler_;

  std::atomic<std::int64_t> next_id_{0};
  std::mutex mutex_;
  std::unordered_map<std::int64_t, Waiting> waiting_;
  std::deque<std::string> outbox_;
  bool writing_ = false;
  bool input_closing_ = false;
  std::thread::id reader_;
  std::optional<McpError> closed_;
  bool shutting_down_ = false;
  bool exited_ = false;
  bool killed_ = false;  // by shutdown(), which the server did not end before
  int exit_status_ = 0;  // the wait status, once exited_
  ErrorTail errors_tail_;
  bool errors_ended_ = false;
};

}  // namespace vc::mcp_client
