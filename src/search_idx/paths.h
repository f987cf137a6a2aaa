// Where a documentation repository's index lives: one directory per
// repository id under "docs_indices" in the per-user data directory. Ids are
// checked before any path is built, so an id can never name a parent
// directory or reach outside its base directory; the clone's owner builds its
// folder by the same rule.
//
//   auto index_dir = get_index_path(app, "0190c4a2-...");
#pragma once

#include <filesystem>
#include <string_view>

#include "errors.h"
#include "platform/ipc/invoke.h"
#include "platform/result/result.h"

namespace vc::search_idx {

inline constexpr std::string_view kIndexBaseDir = "docs_indices";

// At least one character, only ASCII letters, digits, '-' and '_'.
bool is_usable_repo_id(std::string_view repo_id);

// `repo_id`'s directory under `base` in the per-user data directory; touches
// no disk. Fails with InvalidPath (the id) or FrameworkApi whose detail is
// the resolver's own error text, which callers report unwrapped where they
// must.
Result<std::filesystem::path, IndexingError> per_repo_dir(const ipc::AppHandle& app, std::string_view base,
                                                          std::string_view repo_id);

// Index directory of one repository.
Result<std::filesystem::path, IndexingError> get_index_path(const ipc::AppHandle& app,
                                                            std::string_view repo_id);

}  // namespace vc::search_idx
