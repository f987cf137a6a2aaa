#include "commands.h"

#include <vector>

#include "command_wrapper.h"

namespace vc::lib {

std::span<const Command> registered_commands() {
  // One entry per command whose body exists; a name missing here is refused
  // with "Command {} not found".
  static const std::vector<Command> commands = {};
  return commands;
}

}  // namespace vc::lib
