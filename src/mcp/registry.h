// The tool servers the page has started, by the client id it chose for each,
// and the two commands that add and remove them.
//
//   co_await mcp_client_launch(app, "srv-1", "node", {"/path/server.js"});
//   if (auto client = co_await get_mcp_client("srv-1")) ... // used without the lock
//   co_await mcp_client_remove("srv-1");
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/ipc/invoke.h"
#include "platform/mcp_client/mcp_client.h"
#include "platform/result/result.h"
#include "platform/runtime/async_mutex.h"

namespace vc::mcp {

using ClientHandle = std::shared_ptr<mcp_client::McpClient>;

// A launch under way. Its end is told by closing the channel, which wakes
// every waiter at once and lets later ones pass.
struct Launch {
  Launch() : ended(runtime::task_pool().get_executor(), 0) {}
  boost::asio::experimental::concurrent_channel<void(boost::system::error_code)> ended;
};

struct Registry {
  // Held only to look ids up, reserve them and publish them, never across a
  // server's start: a server that is slow to start holds up only the
  // commands for its own id.
  runtime::AsyncMutex lock;
  std::unordered_map<std::string, ClientHandle> clients;
  // The ids whose launch is under way.
  std::unordered_map<std::string, std::shared_ptr<Launch>> launching;
};

// The one registry of the process, created on first use.
Registry& MCP_CLIENTS();

// Our handling of what servers send us: the library's defaults throughout.
class McpClientHandler final : public mcp_client::ClientHandler {};

// The time a server gets to answer one request.
inline constexpr std::chrono::milliseconds kRequestTimeout{60000};

// Waits for the registry lock, and for a launch of the same id under way;
// never for a server that is already running.
boost::asio::awaitable<ClientHandle> get_mcp_client(std::string client_id);

boost::asio::awaitable<Result<void, std::string>> mcp_client_launch(ipc::AppHandle app,
                                                                    std::string client_id,
                                                                    std::string command,
                                                                    std::vector<std::string> args);

boost::asio::awaitable<Result<void, std::string>> mcp_client_remove(std::string client_id);

// Writes one line and flushes it, so progress shows while a command runs.
void print_line(std::FILE* stream, const std::string& line);

}  // namespace vc::mcp
