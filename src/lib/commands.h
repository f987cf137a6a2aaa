// The wrappers of the program's commands. Each names its command, its argument
// keys in order and the body it runs.
#pragma once

#include <span>

#include "invoke_handler.h"

namespace vc::lib {

std::span<const Command> registered_commands();

}  // namespace vc::lib
