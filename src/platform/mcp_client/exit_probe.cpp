// Starts one tool server, then ends the process without shutting it down:
// "crash" ends it at once, as a crashing host would (no destructors); "exit"
// returns from main, as a host that quits does, its client let go of only by
// the destructors that run at exit.
//
//   mcp_exit_probe crash|exit <command> <args...>
#include <cstdlib>
#include <future>
#include <string_view>
#include <thread>

#include "mcp_client.h"
#include "platform/runtime/runtime.h"

namespace {

using namespace vc::mcp_client;

// Keeps the client until the process ends. Created on the first start, as a
// host's registry of clients is: after the runtime, before the server's
// process. Letting go of it waits a moment first, as a host that has other
// clients to let go of before this one does.
struct Keeper {
  ~Keeper() {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    client.reset();
  }
  std::shared_ptr<McpClient> client;
};

Keeper& kept() {
  static Keeper keeper;
  return keeper;
}

boost::asio::awaitable<void> start(StdioServer server, std::promise<bool>* done) {
  auto& keeper = kept();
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
  if (client) keeper.client = *client;
  done->set_value(client.ok());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string_view how = argv[1];
  if (how != "crash" && how != "exit") return 2;
  std::promise<bool> started;
  StdioServer server{argv[2], std::vector<std::string>(argv + 3, argv + argc)};
  vc::runtime::spawn(start(std::move(server), &started));
  const bool ok = started.get_future().get();
  if (how == "crash") std::_Exit(ok ? 0 : 4);
  return ok ? 0 : 4;
}
