#include "commands.h"

#include <vector>

#include "command_wrapper.h"
#include "project_files_indexing/index_files.h"

namespace vc::lib {
namespace {

// Wrappers hand back run_command's task instead of awaiting it inside a
// coroutine of their own: g++ 12 mishandles temporaries in a co_await.
asio::awaitable<void> index_files_wrapper(ipc::InvokeMessage message) {
  return run_command(std::move(message), {"appHandle", "id", "pathStr"},
                     std::function(project_files_indexing::index_files));
}

}  // namespace

std::span<const Command> registered_commands() {
  // One entry per command whose body exists; a name missing here is refused
  // with "Command {} not found".
  static const std::vector<Command> commands = {
      {"index_files", index_files_wrapper},
  };
  return commands;
}

}  // namespace vc::lib
