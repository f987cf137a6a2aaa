#include "log.h"

#include "platform/logging/logging.h"

namespace vc::docs_repos {

std::shared_ptr<spdlog::logger> logger() { return logging::get(kLoggerName); }

}  // namespace vc::docs_repos
