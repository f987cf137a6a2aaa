#include "commands.h"

#include <vector>

#include "command_wrapper.h"
#include "mcp/registry.h"
#include "mcp/tools.h"

namespace vc::lib {
namespace {

asio::awaitable<void> mcp_client_launch_wrapper(ipc::InvokeMessage message) {
  co_await run_command(std::move(message), {"appHandle", "clientId", "command", "args"},
                       std::function(mcp::mcp_client_launch));
}

asio::awaitable<void> mcp_client_list_tools_wrapper(ipc::InvokeMessage message) {
  co_await run_command(std::move(message), {"clientId"}, std::function(mcp::mcp_client_list_tools));
}

asio::awaitable<void> mcp_client_call_tool_wrapper(ipc::InvokeMessage message) {
  co_await run_command(std::move(message), {"serverId", "toolName", "arguments"},
                       std::function(mcp::mcp_client_call_tool));
}

asio::awaitable<void> mcp_client_remove_wrapper(ipc::InvokeMessage message) {
  co_await run_command(std::move(message), {"clientId"}, std::function(mcp::mcp_client_remove));
}

}  // namespace

std::span<const Command> registered_commands() {
  // One entry per command whose body exists; a name missing here is refused
  // with "Command {} not found".
  static const std::vector<Command> commands = {
      {"mcp_client_launch", mcp_client_launch_wrapper},
      {"mcp_client_remove", mcp_client_remove_wrapper},
      {"mcp_client_call_tool", mcp_client_call_tool_wrapper},
      {"mcp_client_list_tools", mcp_client_list_tools_wrapper},
  };
  return commands;
}

}  // namespace vc::lib
