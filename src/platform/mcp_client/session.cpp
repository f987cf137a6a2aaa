#include "session.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/process/v2/environment.hpp>
#include <boost/process/v2/stdio.hpp>
#include <fmt/format.h>

#include <csignal>
#include <mutex>
#include <sys/prctl.h>

#include "platform/runtime/runtime.h"

namespace vc::mcp_client {
namespace {

namespace bp = boost::process::v2;
using asio::use_awaitable;
constexpr auto kNoError = asio::as_tuple(use_awaitable);

// How long a child may take to exit on its own once its input is closed.
constexpr std::chrono::seconds kExitGrace{3};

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

// Runs `task` on `strand` and resumes the caller on its own executor. The
// optional is there because co_spawn wants a default-constructible result.
template <class T>
asio::awaitable<T> on_strand(const Session::Strand& strand, asio::awaitable<T> task) {
  auto outcome = co_await asio::co_spawn(
      strand,
      [](asio::awaitable<T> t) -> asio::awaitable<std::optional<T>> { co_return co_await std::move(t); }(
          std::move(task)),
      use_awaitable);
  co_return std::move(*outcome);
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

Session::Session(Strand strand, std::chrono::milliseconds request_timeout)
    : strand_(strand),
      request_timeout_(request_timeout),
      input_(strand),
      output_(strand),
      errors_(strand),
      process_(strand),
      exit_seen_(strand) {}

Result<std::shared_ptr<Session>, McpError> Session::spawn(StdioServer server) {
  ignore_broken_pipes();
  auto session = std::make_shared<Session>(asio::make_strand(runtime::task_pool()),
                                           server.request_timeout);
  const auto executable = resolve(server.command);
  if (executable.empty()) {
    return fail(McpError{McpError::Kind::Spawn,
                         fmt::format("'{}': executable not found", server.command)});
  }
  bp::error_code ec;
  auto process = bp::default_process_launcher()(
      session->strand_, ec, executable, server.args,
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
  asio::co_spawn(strand_, read_output(self), asio::detached);
  asio::co_spawn(strand_, drain_errors(self), asio::detached);
  asio::co_spawn(strand_, watch_exit(self), asio::detached);
}

asio::awaitable<Result<Json, McpError>> Session::request(std::string method,
                                                         std::optional<Json> params) {
  co_return co_await on_strand(
      strand_, request_on_strand(shared_from_this(), std::move(method), std::move(params)));
}

asio::awaitable<Result<Json, McpError>> Session::request_on_strand(std::shared_ptr<Session> self,
                                                                   std::string method,
                                                                   std::optional<Json> params) {
  if (self->closed_) co_return fail(*self->closed_);
  const std::int64_t id = self->next_id_++;
  auto pending = std::make_shared<Pending>(self->strand_);
  pending->wake.expires_after(self->request_timeout_);
  self->pending_.emplace(id, pending);
  Json message = {{"jsonrpc", "2.0"}, {"id", id}, {"method", method}};
  if (params) message["params"] = std::move(*params);
  self->send(message);

  co_await pending->wake.async_wait(kNoError);
  if (pending->outcome) co_return std::move(*pending->outcome);
  self->pending_.erase(id);
  co_return fail(McpError{McpError::Kind::Timeout,
                          fmt::format("no response to '{}' within {} ms", method,
                                      self->request_timeout_.count())});
}

asio::awaitable<void> Session::notify(std::string method) {
  co_await asio::co_spawn(
      strand_,
      [](std::shared_ptr<Session> self, std::string method) -> asio::awaitable<void> {
        if (!self->closed_) self->send({{"jsonrpc", "2.0"}, {"method", method}});
        co_return;
      }(shared_from_this(), std::move(method)),
      use_awaitable);
}

void Session::send(const Json& message) {
  outbox_.push_back(dump(message));
  if (writing_) return;
  writing_ = true;
  asio::co_spawn(strand_, write_queued(shared_from_this()), asio::detached);
}

asio::awaitable<void> Session::write_queued(std::shared_ptr<Session> self) {
  while (!self->outbox_.empty()) {
    auto [ec, written] =
        co_await asio::async_write(self->input_, asio::buffer(self->outbox_.front()), kNoError);
    (void)written;
    if (ec) {
      self->outbox_.clear();
      self->close_connection(
          {McpError::Kind::Closed, fmt::format("writing to the server failed: {}", ec.message())});
      break;
    }
    self->outbox_.pop_front();
  }
  self->writing_ = false;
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
  self->exited_ = true;
  self->exit_seen_.cancel();
  const std::string what = ec ? fmt::format("lost track of the server process: {}", ec.message())
                              : fmt::format("the server process exited with status {}", status);
  if (!self->shutting_down_) self->handler_->on_process_error(what);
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
    complete(ours, *result);
  } else if (auto error = message.find("error"); error != message.end() && error->is_object()) {
    complete(ours, fail(McpError{McpError::Kind::Server, describe_error(*error)}));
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
  if (!closed_) send(reply);
}

void Session::complete(std::int64_t id, Result<Json, McpError> outcome) {
  auto it = pending_.find(id);
  if (it == pending_.end()) return;
  it->second->outcome.emplace(std::move(outcome));
  it->second->wake.cancel();
  pending_.erase(it);
}

void Session::close_connection(McpError error) {
  if (closed_) return;
  closed_ = error;
  for (auto& [id, pending] : pending_) {
    pending->outcome.emplace(fail(error));
    pending->wake.cancel();
  }
  pending_.clear();
}

asio::awaitable<Result<void, McpError>> Session::shutdown() {
  co_return co_await on_strand(strand_, shutdown_on_strand(shared_from_this()));
}

asio::awaitable<Result<void, McpError>> Session::shutdown_on_strand(std::shared_ptr<Session> self) {
  self->shutting_down_ = true;
  self->close_connection({McpError::Kind::Closed, "the client has been shut down"});
  self->input_.close();
  if (!self->exited_) {
    self->exit_seen_.expires_after(kExitGrace);
    co_await self->exit_seen_.async_wait(kNoError);
  }
  if (!self->exited_) {
    bp::error_code ec;
    self->process_.terminate(ec);
    if (ec) {
      co_return fail(McpError{McpError::Kind::Closed,
                              fmt::format("could not end the server process: {}", ec.message())});
    }
    self->exit_seen_.expires_at(asio::steady_timer::time_point::max());
    co_await self->exit_seen_.async_wait(kNoError);
  }
  co_return Result<void, McpError>{};
}

void Session::abandon() {
  asio::post(strand_, [self = shared_from_this()] {
    self->shutting_down_ = true;
    self->close_connection({McpError::Kind::Closed, "the client has been released"});
    self->input_.close();
    if (self->exited_) return;
    bp::error_code ignored;
    self->process_.terminate(ignored);
  });
}

}  // namespace vc::mcp_client
