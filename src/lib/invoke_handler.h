// The program's own commands: matched by name, each run as a detached task.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <span>
#include <string_view>

#include "platform/ipc/invoke.h"

namespace vc::lib {

using CommandWrapper = boost::asio::awaitable<void> (*)(ipc::InvokeMessage message);

struct Command {
  std::string_view name;
  CommandWrapper wrapper;
};

// The registered commands, in matching order.
std::span<const Command> commands();

// Takes the message and spawns its wrapper when the name is one of ours.
bool invoke_handler(ipc::InvokeMessage& message);

}  // namespace vc::lib
