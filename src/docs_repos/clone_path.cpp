/*
 * Maps a repository id to its clone directory through the shared per-repo resolver, and names the
 * lock file beside it: ".../docs_repos/repo-1" gives ".../docs_repos/repo-1.lock".
 */
#include "clone_path.h"

#include "search_idx/paths.h"

namespace vc::docs_repos {

Result<std::filesystem::path, search_idx::IndexingError> get_repo_path(const ipc::AppHandle& app,
                                                                       std::string_view repo_id) {
  return search_idx::per_repo_dir(app, kCloneBaseDir, repo_id);
}

std::filesystem::path run_lock_file(const std::filesystem::path& clone) {
  return clone.parent_path() / (clone.filename().string() + ".lock");
}

}  // namespace vc::docs_repos
