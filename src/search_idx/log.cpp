/*
 * Looks up the index's logger by name in the platform's logging registry.
 */
#include "log.h"

#include "platform/logging/logging.h"

namespace vc::search_idx {

std::shared_ptr<spdlog::logger> logger() { return logging::get(kLoggerName); }

}  // namespace vc::search_idx
