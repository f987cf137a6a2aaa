#include "invoke_handler.h"

#include <algorithm>

#include "commands.h"
#include "platform/runtime/runtime.h"

namespace vc::lib {

std::span<const Command> commands() { return registered_commands(); }

bool invoke_handler(ipc::InvokeMessage& message) {
  const std::string_view name = message.command();
  // Names are compared only against commands of the same length, so most
  // foreign names are turned away after one integer comparison.
  for (const Command& command : commands()) {
    if (command.name.size() != name.size() || command.name != name) continue;
    runtime::spawn(command.wrapper(std::move(message)));
    return true;
  }
  return false;
}

}  // namespace vc::lib
