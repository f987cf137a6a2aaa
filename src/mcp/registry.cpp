#include "registry.h"

#include <fmt/format.h>

namespace vc::mcp {
namespace {

mcp_client::Json initialize_params() {
  return {{"capabilities", mcp_client::Json::object()},
          {"clientInfo", {{"name", "vemora-chat-mcp-client"}, {"version", "0.1.0"}}},
          {"protocolVersion", "2024-11-05"}};
}

}  // namespace

Registry& MCP_CLIENTS() {
  static Registry registry;
  return registry;
}

void print_line(std::FILE* stream, const std::string& line) {
  std::fputs((line + "\n").c_str(), stream);
  std::fflush(stream);
}

boost::asio::awaitable<ClientHandle> get_mcp_client(std::string client_id) {
  auto& registry = MCP_CLIENTS();
  auto guard = co_await registry.lock.scoped_lock();
  const auto found = registry.clients.find(client_id);
  co_return found == registry.clients.end() ? nullptr : found->second;
}

boost::asio::awaitable<Result<void, std::string>> mcp_client_launch(ipc::AppHandle,
                                                                    std::string client_id,
                                                                    std::string command,
                                                                    std::vector<std::string> args) {
  auto& registry = MCP_CLIENTS();
  auto guard = co_await registry.lock.scoped_lock();
  if (registry.clients.contains(client_id)) co_return Result<void, std::string>{};
  auto params = initialize_params();
  auto transport = mcp_client::StdioTransport::spawn({std::move(command), std::move(args), kRequestTimeout});
  if (!transport) co_return fail(transport.error().text());
  auto client = co_await mcp_client::McpClient::start(std::move(*transport), std::move(params),
                                                      std::make_shared<McpClientHandler>());
  if (!client) co_return fail(client.error().text());
  registry.clients.insert_or_assign(std::move(client_id), std::move(*client));
  co_return Result<void, std::string>{};
}

boost::asio::awaitable<Result<void, std::string>> mcp_client_remove(std::string client_id) {
  print_line(stdout, fmt::format("Attempting to remove MCP Client ID: '{}'", client_id));
  ClientHandle client;
  {
    auto& registry = MCP_CLIENTS();
    auto guard = co_await registry.lock.scoped_lock();
    auto entry = registry.clients.extract(client_id);
    if (entry.empty()) co_return Result<void, std::string>{};
    client = std::move(entry.mapped());
    print_line(stdout, fmt::format("Found client '{}'. Attempting to stop...", client_id));
  }
  auto stopped = co_await client->shutdown();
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
