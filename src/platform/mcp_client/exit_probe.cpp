// Starts one tool server, then ends the process at once, as a crashing host
// would: no shut-down, no destructors.
//
//   mcp_exit_probe <interpreter> <script> <script args...>
#include <cstdlib>
#include <future>

#include "mcp_client.h"
#include "platform/runtime/runtime.h"

namespace {

using namespace vc::mcp_client;

// Kept alive until the process ends.
std::shared_ptr<McpClient> kept;

boost::asio::awaitable<void> start(StdioServer server, std::promise<bool>* done) {
  auto spawn = StdioTransport::spawn(std::move(server));
  auto transport = co_await std::move(spawn);
  if (!transport) {
    done->set_value(false);
    co_return;
  }
  Json initialize = Json::object();
  initialize["protocolVersion"] = "2024-11-05";
  auto starting = McpClient::start(std::move(*transport), std::move(initialize), std::make_shared<ClientHandler>());
  auto client = co_await std::move(starting);
  if (client) kept = *client;
  done->set_value(client.ok());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  std::promise<bool> started;
  StdioServer server{argv[1], std::vector<std::string>(argv + 2, argv + argc)};
  vc::runtime::spawn(start(std::move(server), &started));
  const bool ok = started.get_future().get();
  std::_Exit(ok ? 0 : 4);
}
