/*
 * At start-up, finds rows left at a running status. Each row's run lock is tried without waiting,
 * and a lock held elsewhere means the run is still alive. Other rows are set to Error and come
 * back as leftovers, still holding the lock when it could be taken. remove_leftovers_blocking then
 * deletes the folders and only afterwards lets the lock go. A run waiting on that lock therefore
 * starts after the removal.
 */
#include "interrupted_runs.h"

#include <string>

#include "clone_path.h"
#include "log.h"
#include "platform/paths/paths.h"
#include "platform/sqlite/sqlite.h"
#include "removal.h"
#include "search_idx/paths.h"

namespace vc::docs_repos {
namespace {

namespace fs = std::filesystem;
using file_lock::FileLock;

// The statuses a run writes while it goes on; it ends at "ready" or "Error".
constexpr std::string_view kRunningStatuses = "('Cloning', 'Fetching', 'Indexing')";

// If the statement fails to prepare, as when the table does not exist yet, this logs at debug and
// reports no rows.
std::vector<std::string> rows_left_running(sqlite::Connection& db) {
  auto select = db.prepare("SELECT id FROM docs_repos WHERE status IN " + std::string(kRunningStatuses));
  if (!select) {
    logger()->debug("No repository rows to look at: {}", select.error().message);
    return {};
  }
  std::vector<std::string> ids;
  // Stops at the first step error or when no row is left; rows whose id reads as null are skipped.
  for (auto row = select->step(); row && *row; row = select->step())
    if (auto id = select->column_text(0)) ids.push_back(std::move(*id));
  return ids;
}

// Only a row still left running changes: a run that ended meanwhile in
// another instance keeps its outcome.
Result<bool, sqlite::Error> mark_error(sqlite::Connection& db, const std::string& id) {
  // Repeating the running-status test in the WHERE clause keeps this update from overwriting a row
  // whose run ended after the select.
  auto update = db.prepare("UPDATE docs_repos SET status = 'Error', error_message = ?1 WHERE id = ?2 AND status IN " +
                           std::string(kRunningStatuses));
  if (!update) return fail(update.error());
  if (auto bound = update->bind(1, std::string(kInterruptedRunText)); !bound) return fail(bound.error());
  if (auto bound = update->bind(2, id); !bound) return fail(bound.error());
  if (auto done = update->step(); !done) return fail(done.error());
  // True only if this statement changed the row; false means it had already left the running
  // statuses.
  return db.changes() == 1;
}

// A path that cannot be resolved becomes none and its error is dropped, so that folder is simply
// not removed.
std::optional<fs::path> path_or_none(Result<fs::path, search_idx::IndexingError> resolved) {
  if (!resolved) return std::nullopt;
  return std::move(*resolved);
}

}  // namespace

std::vector<Leftover> mark_interrupted_runs(const ipc::AppHandle& app) {
  // With no database file, or an error while checking for one, there is nothing to mark.
  auto file = app.dirs->resolve(paths::BaseDirectory::AppConfig, "vemora_chat.db");
  std::error_code error;
  if (!file || !fs::exists(*file, error)) return {};
  // create=false keeps this check from making an empty database.
  auto db = sqlite::Connection::open(*file, /*create=*/false);
  if (!db) {
    logger()->error("Failed to open the database to look for interrupted runs: {}", db.error().message);
    return {};
  }
  std::vector<Leftover> leftovers;
  for (const std::string& id : rows_left_running(*db)) {
    // An id the commands refuse names no folder of ours.
    Leftover leftover{path_or_none(get_repo_path(app, id)), path_or_none(search_idx::get_index_path(app, id)),
                      std::nullopt};
    if (leftover.clone) {
      auto lock = FileLock::acquire(run_lock_file(*leftover.clone), FileLock::Wait::No);
      // Success with no lock means another process holds it. A failure to open the lock file falls
      // through, and the row is marked without a lock.
      if (lock && !*lock) {
        logger()->info("Repo {} is still being cloned or indexed by another instance", id);
        continue;
      }
      // The lock moves into the leftover and stays held until its folders are removed.
      if (lock) leftover.lock = std::move(*lock);
    }
    auto marked = mark_error(*db, id);
    if (!marked) {
      logger()->error("Failed to mark the interrupted run of repo {} as Error: {}", id, marked.error().message);
      continue;
    }
    // When the row was not changed, the leftover is dropped here: its lock is released and its
    // folders are kept.
    if (!*marked) continue;
    logger()->warn("The run for repo {} ended with the app before it finished; marked Error", id);
    leftovers.push_back(std::move(leftover));
  }
  return leftovers;
}

void remove_leftovers_blocking(std::vector<Leftover> leftovers) {
  auto log = logger();
  for (Leftover& leftover : leftovers) {
    // Clone first, then index; a failed removal is logged and the other folder is still tried.
    for (const auto& dir : {leftover.clone, leftover.index}) {
      if (!dir) continue;
      if (auto removed = remove_dir_blocking(*dir, *log, "Removing what an interrupted run left: "); !removed)
        log->error("Failed to remove {}: {}", dir->string(), removed.error().message());
    }
    // Released only after both folders were tried, so a run waiting on this lock finds them gone.
    leftover.lock.reset();
  }
}

}  // namespace vc::docs_repos
