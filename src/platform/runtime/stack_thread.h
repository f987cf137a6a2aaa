// Runs a function on a new thread with a chosen stack size and waits for it.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "platform/result/result.h"

namespace vc::runtime {

// Fails with the system's error text when the thread cannot be created.
Result<void, std::string> run_joined_with_stack(std::size_t stack_bytes, std::function<void()> fn);

}  // namespace vc::runtime
