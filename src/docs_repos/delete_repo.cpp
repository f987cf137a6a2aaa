/*
 * Deletes one documentation repository in two stages: its clone folder, then its search index. The
 * id is checked before any path is built from it. The folder and its run lock file are removed on
 * the blocking pool. A folder that is already gone only logs a warning. Any other removal failure,
 * or a failure of the blocking task itself, ends the command before the index is touched.
 */
#include "platform/runtime/runtime.h"
#include "clone_path.h"
#include "commands.h"
#include "log.h"
#include "removal.h"
#include "search_idx/paths.h"
#include "platform/text/display.h"

namespace vc::docs_repos {

CommandOutcome delete_docs_repo(ipc::AppHandle app, std::string id) {
  auto log = logger();
  log->info("Attempting to delete docs repo with id: {}", id);
  // Refusing the id here means get_repo_path and the removal never see an id the search index
  // paths would not accept.
  if (!search_idx::is_usable_repo_id(id)) co_return fail("Invalid Path: " + id);
  auto clone = get_repo_path(app, id);
  if (!clone) co_return fail("Failed to resolve docs repos base directory: " + clone.error().detail);
  log->debug("Target repository directory for deletion: {}", text::display_path(*clone));

  // The path and the logger handle are captured by value, so the job needs nothing from this
  // coroutine's frame while it runs on another thread.
  auto job = runtime::run_blocking([path = *clone, log] {
    auto removed = remove_dir_blocking(path, *log, "Deleting repository directory: ");
    // A run still going keeps its lock on the open file.
    std::error_code ignored;
    // The lock file's removal error is dropped, so the job's result is only the directory
    // removal's.
    std::filesystem::remove(run_lock_file(path), ignored);
    return removed;
  });
  // The outer result says whether the job itself ran; its value is the removal's own result,
  // examined next.
  auto done = co_await std::move(job);
  if (!done) {
    log->error("Repository deletion task failed for id {}: {}", id, done.error().text);
    co_return fail("Internal error during repository deletion task: " + done.error().text);
  }
  // Not-found counts as success, so deleting twice still goes on to delete the index.
  if (auto& removed = *done; !removed && is_not_found(removed.error())) {
    log->warn("Repository directory for id {} not found during deletion attempt (already gone?).", id);
  } else if (!removed) {
    const std::string reason = removed.error().message();
    log->error("Failed to delete repository directory for id {}: {}", id, reason);
    co_return fail("Failed to delete repository directory for " + id + ": " + reason);
  } else {
    log->info("Successfully deleted repository directory (or it didn't exist) for id: {}", id);
  }

  // Started only after the folder is handled; its error text is passed to the caller unchanged.
  auto deleting_index = delete_repository_index(app, id);
  if (auto index = co_await std::move(deleting_index); !index) {
    log->error("Search index deletion failed for id {}: {}", id, index.error());
    co_return fail(std::move(index).error());
  }
  log->info("Successfully deleted search index (or it didn't exist) for id: {}", id);
  log->info("Successfully completed deletion process for docs repo id: {}", id);
  co_return Result<void, std::string>{};
}

}  // namespace vc::docs_repos
