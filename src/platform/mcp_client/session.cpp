#include "session.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/process/v2/environment.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "child.h"
#include "platform/runtime/runtime.h"
#include "platform/text/utf8.h"

namespace vc::mcp_client {
namespace {

namespace bp = boost::process::v2;
using asio::use_awaitable;
using Clock = std::chrono::steady_clock;
constexpr auto kNoError = asio::as_tuple(use_awaitable);

// How long a child may take to exit on its own once its input is closed, and
// how often shut-down looks.
constexpr std::chrono::seconds kExitGrace{3};
constexpr std::chrono::milliseconds kExitPoll{5};
// How long letting go of a client waits for its reader to meet the end of an
// ended child's output, and a failed start for the end of its standard
// error; only a grandchild that keeps the pipe open makes either wait that
// long.
constexpr std::chrono::milliseconds kReaderGrace{500};

// A write to a child that has gone away must fail with EPIPE rather than end
// the host with SIGPIPE.
void ignore_broken_pipes() {
  static std::once_flag once;
  std::call_once(once, [] { std::signal(SIGPIPE, SIG_IGN); });
}

bp::filesystem::path resolve(const std::string& command) {
  if (command.find('/') != std::string::npos) return bp::filesystem::path(command);
  return bp::environment::find_executable(command);
}

// How a child ended, from its wait status.
std::string ending(int status) {
  if (WIFSIGNALED(status)) return fmt::format("was ended by signal {}", WTERMSIG(status));
  return fmt::format("exited with status {}", WEXITSTATUS(status));
}

std::string compact(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::string dump(const Json& message) { return compact(message) + "\n"; }

// A request's line as dumping the whole message would give it (members in
// key order), without first building an object around the parameters: that
// object costs more than everything else a request writes.
std::string request_line(std::int64_t id, const std::string& method, const std::optional<Json>& params) {
  std::string line = fmt::format(R"({{"id":{},"jsonrpc":"2.0","method":{})", id, compact(method));
  if (params) line += R"(,"params":)" + compact(*params);
  return line + "}\n";
}

// "code: message" of a JSON-RPC error object, with whatever parts it has.
std::string describe_error(const Json& error) {
  const auto code = error.find("code");
  const auto message = error.find("message");
  return fmt::format("{}: {}", code != error.end() && code->is_number() ? code->dump() : "?",
                     message != error.end() && message->is_string() ? message->get<std::string>()
                                                                     : std::string());
}

// The longest line a server may write. A program that is no server (or one
// gone wrong) can write without ever ending a line, and gathering that
// would take all the host's memory; no real message comes near this.
constexpr std::size_t kMaxLineBytes = std::size_t{1} << 28;

// On its way to the page a result is copied and written out by code that
// recurses once per level of nesting: a result nested deeper than any real
// one would overflow the stack of the thread that handles it.
constexpr std::size_t kMaxResultDepth = 512;

bool nested_deeper_than(const Json& value, std::size_t limit) {
  std::vector<std::pair<const Json*, std::size_t>> pending{{&value, 1}};
  while (!pending.empty()) {
    const auto [node, depth] = pending.back();
    pending.pop_back();
    if (!node->is_structured()) continue;
    if (depth > limit) return true;
    for (const Json& member : *node) pending.emplace_back(&member, depth + 1);
  }
  return false;
}

}  // namespace

template <class Handler>
struct Session::HandlerWaiter final : Session::Waiter {
  explicit HandlerWaiter(Handler h) : handler(std::move(h)) {}
  void resume(Outcome outcome) override { std::move(handler)(std::move(outcome)); }
  void post(Outcome outcome) override {
    auto executor = asio::get_associated_executor(handler);
    asio::post(executor, [handler = std::move(handler), outcome = std::move(outcome)]() mutable {
      std::move(handler)(std::move(outcome));
    });
  }
  Handler handler;
};

Session::Session(const asio::any_io_executor& executor, std::chrono::milliseconds request_timeout,
                 std::chrono::milliseconds handshake_timeout)
    : executor_(executor),
      request_timeout_(request_timeout),
      handshake_timeout_(handshake_timeout),
      input_(executor),
      errors_(executor),
      process_(executor) {}

Session::~Session() {
  if (output_ != -1) ::close(output_);
}

asio::awaitable<Result<std::shared_ptr<Session>, McpError>> Session::spawn(StdioServer server) {
  ignore_broken_pipes();
  auto session = std::make_shared<Session>(runtime::task_pool().get_executor(), server.request_timeout,
                                            server.handshake_timeout);
  const auto executable = resolve(server.command);
  if (executable.empty()) {
    co_return fail(McpError{McpError::Kind::Spawn,
                            fmt::format("'{}': executable not found", server.command)});
  }
  auto start = start_child(executable.string(), std::move(server.args));
  auto child = co_await std::move(start);
  std::error_code ec = child ? session->adopt(*child) : child.error();
  if (ec) {
    co_return fail(McpError{McpError::Kind::Spawn, fmt::format("'{}': {}", server.command, ec.message())});
  }
  co_return session;
}

std::error_code Session::adopt(const Child& child) {
  try {
    process_ = bp::process(executor_, child.pid);
  } catch (const boost::system::system_error& e) {
    end_child(child);
    return e.code();
  }
  // From here on the session's end kills and reaps the child.
  output_ = child.output;
  boost::system::error_code ec;
  input_.assign(child.input, ec);
  if (ec) {
    ::close(child.input);
    ::close(child.errors);
    return ec;
  }
  errors_.assign(child.errors, ec);
  if (ec) {
    ::close(child.errors);
    return ec;
  }
  // Writes that the pipe cannot take at once go to the reactor instead of
  // blocking the writer's thread.
  if (::fcntl(child.input, F_SETFL, ::fcntl(child.input, F_GETFL) | O_NONBLOCK) == -1) {
    return {errno, std::system_category()};
  }
  return {};
}

void Session::run(std::shared_ptr<ClientHandler> handler) {
  handler_ = std::move(handler);
  auto self = shared_from_this();
  asio::co_spawn(executor_, drain_errors(self), asio::detached);
  asio::co_spawn(executor_, watch_exit(self), asio::detached);
  asio::co_spawn(executor_, expire_requests(self, executor_), asio::detached);
  std::lock_guard lock(mutex_);
  try {
    std::thread reader(read_output, self);
    reader_ = reader.get_id();
    reader.detach();
  } catch (const std::system_error& e) {
    closed_ = McpError{McpError::Kind::Closed, fmt::format("could not start reading from the server: {}", e.what())};
    reader_end_->tell();
  }
}

asio::awaitable<Outcome> Session::request(std::string method, std::optional<Json> params) {
  return exchange(std::move(method), std::move(params), request_timeout_);
}

asio::awaitable<Outcome> Session::initialize(Json params) {
  return exchange("initialize", std::move(params), handshake_timeout_);
}

asio::awaitable<Outcome> Session::exchange(std::string method, std::optional<Json> params,
                                           std::chrono::milliseconds timeout) {
  const std::int64_t id = next_id_++;
  std::string line = request_line(id, method, params);
  // The requester is registered before its line is written, so the reader
  // always finds it waiting and resumes it at once.
  co_return co_await asio::async_initiate<decltype(use_awaitable), void(Outcome)>(
      [&](auto handler) {
        begin_request(id, std::move(method), timeout, std::move(line),
                      std::make_unique<HandlerWaiter<decltype(handler)>>(std::move(handler)));
      },
      use_awaitable);
}

void Session::begin_request(std::int64_t id, std::string method, std::chrono::milliseconds timeout,
                            std::string line, std::unique_ptr<Waiter> waiter) {
  // The requester may be resumed, and let go of the session, before this
  // returns.
  auto self = shared_from_this();
  boost::system::error_code ec;
  std::optional<McpError> refused;
  {
    std::lock_guard lock(mutex_);
    refused = closed_;
    if (!refused) {
      waiting_.emplace(id, Waiting{std::move(method), timeout, Clock::now() + timeout, std::move(waiter)});
      if (write_locked(std::move(line), ec)) return;
    }
  }
  if (refused) return waiter->post(fail(std::move(*refused)));
  write_failed(ec);  // the request is among those it fails
}

void Session::notify(std::string method) { send({{"jsonrpc", "2.0"}, {"method", std::move(method)}}); }

void Session::send(const Json& message) {
  std::string line = dump(message);
  boost::system::error_code ec;
  {
    std::lock_guard lock(mutex_);
    if (closed_ || write_locked(std::move(line), ec)) return;
  }
  write_failed(ec);
}

bool Session::write_locked(std::string line, boost::system::error_code& ec) {
  // Lines keep their order: while one is queued, every later one queues too.
  if (writing_) {
    outbox_.push_back(std::move(line));
    return true;
  }
  const ssize_t written = ::write(input_.native_handle(), line.data(), line.size());
  if (written == -1 && errno != EAGAIN && errno != EWOULDBLOCK) {
    ec.assign(errno, boost::system::system_category());
    return false;
  }
  const std::size_t taken = written == -1 ? 0 : static_cast<std::size_t>(written);
  if (taken < line.size()) {
    outbox_.push_back(line.substr(taken));
    write_front_locked();
  }
  return true;
}

void Session::write_front_locked() {
  writing_ = true;
  asio::async_write(input_, asio::buffer(outbox_.front()),
                    [self = shared_from_this()](boost::system::error_code ec, std::size_t) {
                      self->written(ec);
                    });
}

void Session::written(boost::system::error_code ec) {
  {
    std::lock_guard lock(mutex_);
    outbox_.pop_front();
    if (!ec && !outbox_.empty()) return write_front_locked();
    writing_ = false;
    if (ec) outbox_.clear();
    if (input_closing_) input_.close();
  }
  if (ec) write_failed(ec);
}

void Session::write_failed(boost::system::error_code ec) {
  close_connection(
      {McpError::Kind::Closed, fmt::format("writing to the server failed: {}", ec.message())});
}

void Session::close_input() {
  std::lock_guard lock(mutex_);
  input_closing_ = true;
  // A write in flight still owns the pipe; it closes it when it ends.
  if (!writing_) input_.close();
}

bool Session::exited() {
  std::lock_guard lock(mutex_);
  return exited_;
}

bool Session::errors_ended() {
  std::lock_guard lock(mutex_);
  return errors_ended_;
}

void Session::read_output(std::shared_ptr<Session> self) {
  std::array<char, 65536> chunk;
  std::string partial;  // the start of a line that has not ended yet
  for (;;) {
    const ssize_t got = ::read(self->output_, chunk.data(), chunk.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    std::string_view data(chunk.data(), static_cast<std::size_t>(got));
    for (auto end = data.find('\n'); end != std::string_view::npos; end = data.find('\n')) {
      if (partial.empty()) {
        self->dispatch(data.substr(0, end));
      } else {
        partial.append(data.substr(0, end));
        self->dispatch(partial);
        partial.clear();
      }
      data.remove_prefix(end + 1);
    }
    partial.append(data);
    if (partial.size() > kMaxLineBytes) {
      // Reading stops here: the server, left with a full pipe, is ended with
      // its client.
      self->close_connection({McpError::Kind::Protocol,
                              fmt::format("the server wrote a line longer than {} bytes", kMaxLineBytes)});
      break;
    }
  }
  self->close_connection({McpError::Kind::Closed, "the server closed its output"});
  const auto end = self->reader_end_;
  self.reset();
  end->tell();
}

asio::awaitable<void> Session::drain_errors(std::shared_ptr<Session> self) {
  // The server's diagnostics are not part of the protocol; reading them keeps
  // a chatty server from stalling on a full pipe, and their end is kept to
  // tell why a server ended at its start.
  std::array<char, 4096> chunk;
  for (;;) {
    auto [ec, length] = co_await self->errors_.async_read_some(asio::buffer(chunk), kNoError);
    std::lock_guard lock(self->mutex_);
    if (ec) {
      self->errors_ended_ = true;
      co_return;
    }
    self->errors_tail_.append(std::string_view(chunk.data(), length));
  }
}

asio::awaitable<void> Session::watch_exit(std::shared_ptr<Session> self) {
  auto [ec, status] = co_await self->process_.async_wait(kNoError);
  (void)status;  // without the signal that may have ended it
  const int wait_status = self->process_.native_exit_code();
  const std::string what = ec ? fmt::format("lost track of the server process: {}", ec.message())
                              : fmt::format("the server process {}", ending(wait_status));
  bool expected;
  {
    std::lock_guard lock(self->mutex_);
    self->exited_ = true;
    self->exit_status_ = wait_status;
    expected = self->shutting_down_;
  }
  if (!expected) self->handler_->on_process_error(what);
  self->close_connection({McpError::Kind::Closed, what});
}

asio::awaitable<void> Session::expire_requests(std::weak_ptr<Session> session,
                                               asio::any_io_executor executor) {
  // Holds the session only while it looks, so a session that is let go is
  // not kept for the length of a time-out; it ends at its next look.
  asio::steady_timer timer(executor);
  for (;;) {
    std::optional<Clock::time_point> next;
    if (auto self = session.lock()) next = self->expire_due();
    if (!next) co_return;
    timer.expires_at(*next);
    co_await timer.async_wait(kNoError);
  }
}

std::optional<Clock::time_point> Session::expire_due() {
  std::vector<Waiting> expired;
  const auto now = Clock::now();
  // A request made after this look is due at least the shorter time-out
  // after it, so the next look comes no later than that.
  auto next = now + std::min(request_timeout_, handshake_timeout_);
  {
    std::lock_guard lock(mutex_);
    if (closed_) return std::nullopt;
    for (auto it = waiting_.begin(); it != waiting_.end();) {
      if (it->second.deadline <= now) {
        expired.push_back(std::move(it->second));
        it = waiting_.erase(it);
      } else {
        next = std::min(next, it->second.deadline);
        ++it;
      }
    }
  }
  for (auto& request : expired) {
    request.waiter->post(fail(McpError{McpError::Kind::Timeout,
                                       fmt::format("no response to '{}' within {} ms", request.method,
                                                   request.timeout.count())}));
  }
  return next;
}

void Session::dispatch(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  Json message = Json::parse(line, nullptr, false);
  // The JSON parser refuses a string holding bytes that are not UTF-8, and a
  // dropped response would leave its requester waiting for its time-out. The
  // line is read again with U+FFFD in their place; a valid line never pays
  // for the check.
  if (message.is_discarded() && !text::is_valid_utf8(line)) {
    message = Json::parse(text::lossy_utf8(line), nullptr, false);
  }
  if (!message.is_object()) return;
  const auto id = message.find("id");
  const auto method = message.find("method");
  static const Json kNoParams = Json::object();
  if (method != message.end() && method->is_string()) {
    const auto params = message.find("params");
    const Json& given = params == message.end() ? kNoParams : *params;
    if (id == message.end()) {
      handler_->on_notification(method->get<std::string>(), given);
    } else if (id->is_number_integer() || id->is_string()) {
      answer_request(*id, method->get<std::string>(), given);
    }
    return;
  }
  // Only integer ids are ever ours.
  if (id == message.end() || !id->is_number_integer()) return;
  const std::int64_t ours = id->get<std::int64_t>();
  if (auto result = message.find("result"); result != message.end()) {
    if (nested_deeper_than(*result, kMaxResultDepth)) {
      finish(ours, fail(McpError{McpError::Kind::Protocol,
                                 fmt::format("the result is nested more than {} levels deep", kMaxResultDepth)}));
    } else {
      finish(ours, std::move(*result));
    }
  } else if (auto error = message.find("error"); error != message.end() && error->is_object()) {
    finish(ours, fail(McpError{McpError::Kind::Server, describe_error(*error)}));
  }
}

void Session::answer_request(const Json& id, std::string_view method, const Json& params) {
  auto outcome = handler_->on_request(method, params);
  Json reply = {{"jsonrpc", "2.0"}, {"id", id}};
  if (outcome) {
    reply["result"] = std::move(*outcome);
  } else {
    reply["error"] = {{"code", outcome.error().code}, {"message", outcome.error().message}};
  }
  send(reply);
}

void Session::finish(std::int64_t id, Outcome outcome) {
  std::unique_ptr<Waiter> waiter;
  {
    std::lock_guard lock(mutex_);
    auto it = waiting_.find(id);
    if (it == waiting_.end()) return;
    waiter = std::move(it->second.waiter);
    waiting_.erase(it);
  }
  waiter->resume(std::move(outcome));
}

void Session::close_connection(McpError error) {
  std::unordered_map<std::int64_t, Waiting> failed;
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    closed_ = error;
    failed.swap(waiting_);
  }
  for (auto& [id, request] : failed) request.waiter->post(fail(error));
}

asio::awaitable<Result<void, McpError>> Session::shutdown() {
  auto self = shared_from_this();
  {
    std::lock_guard lock(mutex_);
    shutting_down_ = true;
  }
  close_connection({McpError::Kind::Closed, "the client has been shut down"});
  close_input();
  asio::steady_timer tick(executor_);
  const auto deadline = Clock::now() + kExitGrace;
  while (!exited() && Clock::now() < deadline) {
    tick.expires_after(kExitPoll);
    co_await tick.async_wait(kNoError);
  }
  {
    std::lock_guard lock(mutex_);
    if (!exited_) {
      if (const auto ec = kill_group(process_.id())) {
        co_return fail(McpError{McpError::Kind::Closed,
                                fmt::format("could not end the server process: {}", ec.message())});
      }
      killed_ = true;
    }
  }
  while (!exited()) {
    tick.expires_after(kExitPoll);
    co_await tick.async_wait(kNoError);
  }
  co_return Result<void, McpError>{};
}

asio::awaitable<McpError> Session::start_failure(McpError failure) {
  auto self = shared_from_this();
  bool ended_itself;
  {
    std::lock_guard lock(mutex_);
    ended_itself = failure.kind == McpError::Kind::Closed && exited_ && !killed_;
  }
  if (!ended_itself) co_return failure;
  // The last of what it wrote may still be in the pipe.
  asio::steady_timer tick(executor_);
  const auto deadline = Clock::now() + kReaderGrace;
  while (!errors_ended() && Clock::now() < deadline) {
    tick.expires_after(kExitPoll);
    co_await tick.async_wait(kNoError);
  }
  std::string how, said;
  {
    std::lock_guard lock(mutex_);
    how = ending(exit_status_);
    said = errors_tail_.last_lines();
  }
  co_return McpError{
      McpError::Kind::Closed,
      said.empty() ? fmt::format("the server process {} before the handshake was complete, writing nothing to "
                                 "its standard error", how)
                   : fmt::format("the server process {} before the handshake was complete; its standard "
                                 "error ended with:\n{}", how, said)};
}

void Session::abandon() {
  std::thread::id reader;
  {
    std::lock_guard lock(mutex_);
    shutting_down_ = true;
    reader = reader_;
  }
  close_connection({McpError::Kind::Closed, "the client has been released"});
  close_input();
  {
    std::lock_guard lock(mutex_);
    if (!exited_) (void)kill_group(process_.id());
  }
  // On the reader thread itself the reader is between two lines: it meets the
  // end of the output once this returns.
  if (reader == std::this_thread::get_id()) return;
  std::unique_lock lock(reader_end_->mutex);
  reader_end_->ended.wait_for(lock, kReaderGrace, [&] { return reader_end_->done; });
}

}  // namespace vc::mcp_client
