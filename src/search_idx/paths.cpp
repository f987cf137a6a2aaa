/*
 * Checks a repository id, then joins it under a named base in the data directory that the app
 * handle's resolver returns. get_index_path is per_repo_dir with the index base.
 */
#include "paths.h"

#include <algorithm>

namespace vc::search_idx {

bool is_usable_repo_id(std::string_view repo_id) {
  // An allow-list of ASCII characters, so '.', '/', '\\', ':' and every non-ASCII byte are
  // refused, and "." or ".." can never form a whole id.
  return !repo_id.empty() && std::all_of(repo_id.begin(), repo_id.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '-' || c == '_';
  });
}

Result<std::filesystem::path, IndexingError> per_repo_dir(const ipc::AppHandle& app, std::string_view base,
                                                          std::string_view repo_id) {
  // The id is checked before the resolver is asked, so a bad id reports InvalidPath even where
  // resolving would also fail.
  if (!is_usable_repo_id(repo_id))
    return fail(IndexingError{IndexingError::Kind::InvalidPath, std::string(repo_id)});
  auto base_dir = app.dirs->resolve(paths::BaseDirectory::AppData, std::filesystem::path(base));
  if (!base_dir) return fail(IndexingError{IndexingError::Kind::FrameworkApi, base_dir.error()});
  return *base_dir / std::filesystem::path(repo_id);
}

Result<std::filesystem::path, IndexingError> get_index_path(const ipc::AppHandle& app,
                                                            std::string_view repo_id) {
  return per_repo_dir(app, kIndexBaseDir, repo_id);
}

}  // namespace vc::search_idx
