// The setup step: runs once after the main window exists and before the page
// can call the host. It makes sure the base directory of the documentation
// indexes is there, and ends the rows of documentation-repository runs that
// ended with the app (docs_repos/interrupted_runs.h).
#pragma once

#include <string>

#include "platform/ipc/invoke.h"
#include "platform/result/result.h"

namespace vc::lib {

// Fails only when the application-data directory cannot be resolved; a
// directory that cannot be created is logged and start-up goes on.
Result<void, std::string> app_setup(const ipc::AppHandle& app);

}  // namespace vc::lib
