// The host's writes to a documentation repository's row: its status, the
// last failure text and the time of the last successful indexing. An id
// without a row is not an error; the write simply changes nothing.
//
//   update_repo_status(*pool, id, "Cloning", std::nullopt);
#pragma once

#include <optional>
#include <string>

#include "platform/result/result.h"
#include "platform/sqlite/sqlite.h"

namespace vc::docs_repos {

using StatusWrite = Result<void, sqlite::Error>;

StatusWrite update_repo_status(sqlite::Pool& pool, const std::string& repo_id,
                               const std::string& status,
                               const std::optional<std::string>& error_message);

// Status "ready", no error message, last_indexed_at now.
StatusWrite mark_repo_ready(sqlite::Pool& pool, const std::string& repo_id);

}  // namespace vc::docs_repos
