#include "session.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/process/v2/environment.hpp>
#include <boost/process/v2/stdio.hpp>
#include <fmt/format.h>

#include <csignal>
#include <sys/prctl.h>

#include "platform/runtime/runtime.h"

namespace vc::mcp_client {
namespace {

namespace bp = boost::process::v2;
using asio::use_awaitable;
constexpr auto kNoError = asio::as_tuple(use_awaitable);

// How long a child may take to exit on its own once its input is closed, and
// how often shut-down looks.
constexpr std::chrono::seconds kExitGrace{3};
constexpr std::chrono::milliseconds kExitPoll{5};

// A child whose host dies without ending it is killed by the kernel, so no
// server outlives the application.
struct DieWithParent {
  bp::error_code on_exec_setup(bp::posix::default_launcher&, const bp::filesystem::path&,
                               const char* const*) {
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) == -1) return {errno, boost::system::system_category()};
    return {};
  }
};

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

std::string dump(const Json& message) {
  return message.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

// "code: message" of a JSON-RPC error object, with whatever parts it has.
std::string describe_error(const Json& error) {
  const auto code = error.find("code");
  const auto message = error.find("message");
  return fmt::format("{}: {}", code != error.end() && code->is_number() ? code->dump() : "?",
                     message != error.end() && message->is_string() ? message->get<std::string>()
                                                                     : std::string());
}

}  // namespace

template <class Handler>
struct Pending::HandlerWaiter final : Pending::Waiter {
  explicit HandlerWaiter(Handler h) : handler(std::move(h)) {}
  // Runs the requester on this thread when it may run here, which saves a
  // hand-over to another pool thread.
  void resume() override {
    auto executor = asio::get_associated_executor(handler);
    asio::dispatch(executor, std::move(handler));
  }
  Handler handler;
};

void Pending::settle(Result<Json, McpError> outcome) {
  std::unique_ptr<Waiter> waiter;
  {
    std::lock_guard lock(mutex_);
    if (outcome_) return;
    outcome_.emplace(std::move(outcome));
    waiter = std::move(waiter_);
  }
  if (waiter) waiter->resume();
}

asio::awaitable<Result<Json, McpError>> Pending::outcome() {
  co_await asio::async_initiate<decltype(use_awaitable), void()>(
      [this](auto handler) {
        std::unique_lock lock(mutex_);
        if (outcome_) {
          lock.unlock();
          auto executor = asio::get_associated_executor(handler);
          asio::post(executor, std::move(handler));
          return;
        }
        waiter_ = std::make_unique<HandlerWaiter<decltype(handler)>>(std::move(handler));
      },
      use_awaitable);
  co_return std::move(*outcome_);
}

Session::Session(const asio::any_io_executor& executor, std::chrono::milliseconds request_timeout)
    : executor_(executor),
      request_timeout_(request_timeout),
      input_(executor),
      output_(executor),
      errors_(executor),
      process_(executor) {}

Result<std::shared_ptr<Session>, McpError> Session::spawn(StdioServer server) {
  ignore_broken_pipes();
  auto session = std::make_shared<Session>(runtime::task_pool().get_executor(), server.request_timeout);
  const auto executable = resolve(server.command);
  if (executable.empty()) {
    return fail(McpError{McpError::Kind::Spawn,
                         fmt::format("'{}': executable not found", server.command)});
  }
  bp::error_code ec;
  auto process = bp::default_process_launcher()(
      session->executor_, ec, executable, server.args,
      bp::process_stdio{session->input_, session->output_, session->errors_}, DieWithParent{});
  if (ec) {
    return fail(McpError{McpError::Kind::Spawn, fmt::format("'{}': {}", server.command, ec.message())});
  }
  session->process_ = std::move(process);
  return session;
}

void Session::run(std::shared_ptr<ClientHandler> handler) {
  handler_ = std::move(handler);
  auto self = shared_from_this();
  asio::co_spawn(executor_, read_output(self), asio::detached);
  asio::co_spawn(executor_, drain_errors(self), asio::detached);
  asio::co_spawn(executor_, watch_exit(self), asio::detached);
}

asio::awaitable<Result<Json, McpError>> Session::request(std::string method,
                                                         std::optional<Json> params) {
  auto pending = std::make_shared<Pending>(executor_);
  {
    std::lock_guard lock(mutex_);
    if (closed_) co_return fail(*closed_);
    const std::int64_t id = next_id_++;
    pending_.emplace(id, pending);
    pending->timer.expires_after(request_timeout_);
    pending->timer.async_wait([self = shared_from_this(), id, method,
                               timeout = request_timeout_](boost::system::error_code ec) {
      if (ec) return;  // answered first
      self->finish(id, fail(McpError{McpError::Kind::Timeout,
                                     fmt::format("no response to '{}' within {} ms", method,
                                                 timeout.count())}));
    });
    Json message = {{"jsonrpc", "2.0"}, {"id", id}, {"method", std::move(method)}};
    if (params) message["params"] = std::move(*params);
    outbox_.push_back(dump(message));
    if (!writing_) write_front_locked();
  }
  co_return co_await pending->outcome();
}

void Session::notify(std::string method) { send({{"jsonrpc", "2.0"}, {"method", std::move(method)}}); }

void Session::send(const Json& message) {
  std::lock_guard lock(mutex_);
  if (closed_) return;
  outbox_.push_back(dump(message));
  if (!writing_) write_front_locked();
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
  if (ec) {
    close_connection(
        {McpError::Kind::Closed, fmt::format("writing to the server failed: {}", ec.message())});
  }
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

asio::awaitable<void> Session::read_output(std::shared_ptr<Session> self) {
  std::string buffer;
  for (;;) {
    auto [ec, length] =
        co_await asio::async_read_until(self->output_, asio::dynamic_buffer(buffer), '\n', kNoError);
    if (ec) {
      self->close_connection({McpError::Kind::Closed, "the server closed its output"});
      co_return;
    }
    self->dispatch(std::string_view(buffer).substr(0, length - 1));
    buffer.erase(0, length);
  }
}

asio::awaitable<void> Session::drain_errors(std::shared_ptr<Session> self) {
  // The server's diagnostics are not part of the protocol; reading them keeps
  // a chatty server from stalling on a full pipe.
  std::array<char, 4096> chunk;
  for (;;) {
    auto [ec, length] = co_await self->errors_.async_read_some(asio::buffer(chunk), kNoError);
    (void)length;
    if (ec) co_return;
  }
}

asio::awaitable<void> Session::watch_exit(std::shared_ptr<Session> self) {
  auto [ec, status] = co_await self->process_.async_wait(kNoError);
  const std::string what = ec ? fmt::format("lost track of the server process: {}", ec.message())
                              : fmt::format("the server process exited with status {}", status);
  bool expected;
  {
    std::lock_guard lock(self->mutex_);
    self->exited_ = true;
    expected = self->shutting_down_;
  }
  if (!expected) self->handler_->on_process_error(what);
  self->close_connection({McpError::Kind::Closed, what});
}

void Session::dispatch(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  const Json message = Json::parse(line, nullptr, false);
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
    finish(ours, *result);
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

void Session::finish(std::int64_t id, Result<Json, McpError> outcome) {
  std::shared_ptr<Pending> pending;
  {
    std::lock_guard lock(mutex_);
    auto it = pending_.find(id);
    if (it == pending_.end()) return;
    pending = std::move(it->second);
    pending_.erase(it);
    pending->timer.cancel();
  }
  pending->settle(std::move(outcome));
}

void Session::close_connection(McpError error) {
  std::unordered_map<std::int64_t, std::shared_ptr<Pending>> failed;
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    closed_ = error;
    failed.swap(pending_);
    for (auto& [id, pending] : failed) pending->timer.cancel();
  }
  for (auto& [id, pending] : failed) pending->settle(fail(error));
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
  const auto deadline = std::chrono::steady_clock::now() + kExitGrace;
  while (!exited() && std::chrono::steady_clock::now() < deadline) {
    tick.expires_after(kExitPoll);
    co_await tick.async_wait(kNoError);
  }
  {
    std::lock_guard lock(mutex_);
    if (!exited_) {
      bp::error_code ec;
      process_.terminate(ec);
      if (ec) {
        co_return fail(McpError{McpError::Kind::Closed,
                                fmt::format("could not end the server process: {}", ec.message())});
      }
    }
  }
  while (!exited()) {
    tick.expires_after(kExitPoll);
    co_await tick.async_wait(kNoError);
  }
  co_return Result<void, McpError>{};
}

void Session::abandon() {
  {
    std::lock_guard lock(mutex_);
    shutting_down_ = true;
  }
  close_connection({McpError::Kind::Closed, "the client has been released"});
  close_input();
  std::lock_guard lock(mutex_);
  if (exited_) return;
  bp::error_code ignored;
  process_.terminate(ignored);
}

}  // namespace vc::mcp_client
