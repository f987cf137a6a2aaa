/*
 * Keeps the process-wide map of MCP clients by id, and the commands that launch, look up and
 * remove them. Each command runs its registry step through once_settled. That function takes the
 * registry lock. If a launch of the same id is under way, it releases the lock, waits for that
 * launch to end, and tries again. A launch reserves its id in `launching` under the lock and
 * starts the server with the lock released. It then drops the reservation and publishes the client
 * under the lock, and closes the channel to wake any waiters. Removal takes the client out of the
 * map under the lock and shuts it down outside the lock.
 */
#include "registry.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <fmt/format.h>

#include <exception>
#include <type_traits>

namespace vc::mcp {
namespace {

// These are the initialize parameters handed to McpClient::start: empty capabilities, a fixed
// client name and version, and the protocol version.
mcp_client::Json initialize_params() {
  return {{"capabilities", mcp_client::Json::object()},
          {"clientInfo", {{"name", "vemora-chat-mcp-client"}, {"version", "0.1.0"}}},
          {"protocolVersion", "2024-11-05"}};
}

// Runs `step` on the registry, under its lock, once no launch of
// `client_id` is under way; a launch in progress is waited for first.
template <class Step>
boost::asio::awaitable<std::invoke_result_t<Step&, Registry&>> once_settled(std::string client_id, Step step) {
  auto& registry = MCP_CLIENTS();
  // The check is repeated after each wait because a failed launch leaves the id free, and another
  // caller may reserve it before this one gets the lock back.
  for (;;) {
    std::shared_ptr<Launch> pending;
    {
      auto guard = co_await registry.lock.scoped_lock();
      const auto found = registry.launching.find(client_id);
      if (found == registry.launching.end()) co_return step(registry);
      // Copying the shared pointer keeps the Launch alive after its launcher erases the entry. The
      // wait below runs without the lock. as_tuple turns the error a closed channel reports into a
      // value, which is discarded, instead of an exception.
      pending = found->second;
    }
    (void)co_await pending->ended.async_receive(boost::asio::as_tuple(boost::asio::use_awaitable));
  }
}

// Never throws: the caller must give up its reservation whatever happens, or
// every later command for the id would wait for ever.
boost::asio::awaitable<Result<ClientHandle, std::string>> start_client(std::string command,
                                                                      std::vector<std::string> args) {
  // Any exception becomes a failure result, so the caller always reaches the code that drops its
  // reservation.
  try {
    auto params = initialize_params();
    mcp_client::StdioServer server{std::move(command), std::move(args), kRequestTimeout, kRequestTimeout};
    auto spawn = mcp_client::StdioTransport::spawn(std::move(server));
    auto transport = co_await std::move(spawn);
    // A spawn failure and a handshake failure are both reported as their error text alone.
    if (!transport) co_return fail(transport.error().text());
    auto handler = std::make_shared<McpClientHandler>();
    auto start = mcp_client::McpClient::start(std::move(*transport), std::move(params), std::move(handler));
    auto client = co_await std::move(start);
    if (!client) co_return fail(client.error().text());
    co_return std::move(*client);
  } catch (const std::exception& e) {
    co_return fail(std::string(e.what()));
  }
}

}  // namespace

// A function-local static, so it is built on the first call, and C++ makes that initialisation
// thread-safe.
Registry& MCP_CLIENTS() {
  static Registry registry;
  return registry;
}

void print_line(std::FILE* stream, const std::string& line) {
  // The newline is joined to the line so that both go out in a single fputs call.
  std::fputs((line + "\n").c_str(), stream);
  std::fflush(stream);
}

boost::asio::awaitable<ClientHandle> get_mcp_client(std::string client_id) {
  // The lambda holds client_id by reference, which is fine because once_settled has its own copy
  // of the id and the lookup is awaited before this frame ends.
  auto lookup = once_settled(client_id, [&](Registry& registry) -> ClientHandle {
    const auto found = registry.clients.find(client_id);
    return found == registry.clients.end() ? nullptr : found->second;
  });
  co_return co_await std::move(lookup);
}

boost::asio::awaitable<Result<void, std::string>> mcp_client_launch(ipc::AppHandle,
                                                                    std::string client_id,
                                                                    std::string command,
                                                                    std::vector<std::string> args) {
  // A launch that finds its id being launched waits for that launch: it then
  // finds the id registered, or makes its own attempt when that one failed.
  auto reserve = once_settled(client_id, [&](Registry& registry) -> std::shared_ptr<Launch> {
    // An id that is already registered yields nullptr: nothing is reserved and no second server is
    // started.
    if (registry.clients.contains(client_id)) return nullptr;
    auto launch = std::make_shared<Launch>();
    registry.launching.emplace(client_id, launch);
    return launch;
  });
  const auto launch = co_await std::move(reserve);
  // An id that is already running reports success, and the command and arguments given here are
  // ignored.
  if (!launch) co_return Result<void, std::string>{};
  // The server starts with no lock held, so commands for other ids go on meanwhile.
  auto start = start_client(std::move(command), std::move(args));
  auto client = co_await std::move(start);
  {
    auto& registry = MCP_CLIENTS();
    auto guard = co_await registry.lock.scoped_lock();
    // The reservation is dropped on failure as well as on success, so the id is free again for a
    // later attempt.
    registry.launching.erase(client_id);
    if (client) registry.clients.insert_or_assign(client_id, *client);
  }
  // Closing the channel happens after the lock is released; woken waiters retry and find either
  // the client or a free id.
  launch->ended.close();
  if (!client) co_return fail(std::move(client).error());
  co_return Result<void, std::string>{};
}

boost::asio::awaitable<Result<void, std::string>> mcp_client_remove(std::string client_id) {
  print_line(stdout, fmt::format("Attempting to remove MCP Client ID: '{}'", client_id));
  auto take = once_settled(client_id, [&](Registry& registry) -> ClientHandle {
    // extract removes the entry under the lock, so no lookup finds the client while it is shutting
    // down.
    auto entry = registry.clients.extract(client_id);
    if (entry.empty()) return nullptr;
    print_line(stdout, fmt::format("Found client '{}'. Attempting to stop...", client_id));
    return std::move(entry.mapped());
  });
  const ClientHandle client = co_await std::move(take);
  // Removing an id that is not registered counts as success.
  if (!client) co_return Result<void, std::string>{};
  auto stopped = co_await client->shutdown();
  // When shutdown fails the entry is already gone, and the error says so.
  if (!stopped) {
    const std::string reason = stopped.error().text();
    print_line(stderr, fmt::format("Client '{}' removed from map, but failed to stop cleanly: {}",
                                   client_id, reason));
    co_return fail(fmt::format("Client '{}' removed from map, but failed to stop underlying process: {}",
                               client_id, reason));
  }
  print_line(stdout, fmt::format("Successfully stopped and removed client '{}'.", client_id));
  co_return Result<void, std::string>{};
}

}  // namespace vc::mcp
