// Where a documentation repository's clone lives: one directory per
// repository id under "docs_repos" in the per-user data directory, with the
// id checked as for its index, so that it never reaches outside that base.
//
//   auto clone = get_repo_path(app, "0190c4a2-...");
//   if (!clone) ... clone.error().detail ...;   // the resolver's text
#pragma once

#include <filesystem>
#include <string_view>

#include "platform/ipc/invoke.h"
#include "platform/result/result.h"
#include "search_idx/errors.h"

namespace vc::docs_repos {

inline constexpr std::string_view kCloneBaseDir = "docs_repos";

// Touches no disk. Fails with InvalidPath (the id) or FrameworkApi whose
// detail is the resolver's own error text.
Result<std::filesystem::path, search_idx::IndexingError> get_repo_path(const ipc::AppHandle& app,
                                                                       std::string_view repo_id);

// The file whose lock a clone-and-index run of the clone at `clone` holds
// while it goes on: "<id>.lock" beside the clone (an id holds no dot, so it
// names no other clone).
std::filesystem::path run_lock_file(const std::filesystem::path& clone);

}  // namespace vc::docs_repos
