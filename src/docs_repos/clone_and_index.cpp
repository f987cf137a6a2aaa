#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>

#include "clone_path.h"
#include "commands.h"
#include "git_jobs.h"
#include "log.h"
#include "platform/file_lock/file_lock.h"
#include "platform/paths/paths.h"
#include "platform/runtime/runtime.h"
#include "platform/sqlite/sqlite.h"
#include "platform/text/display.h"
#include "platform/text/url_redaction.h"
#include "repo_status.h"
#include "search_idx/build.h"
#include "search_idx/paths.h"

namespace vc::docs_repos {

namespace fs = std::filesystem;
using text::display_path;
using text::redact_credentials;

namespace {

using Pool = std::shared_ptr<sqlite::Pool>;

// Each database call may wait out the busy time-out for the write lock, which
// the page's own writes hold now and then; so it runs on the blocking pool
// and leaves the task workers to other commands meanwhile.
template <class Fn>
boost::asio::awaitable<std::invoke_result_t<Fn>> database_job(Fn fn) {
  auto job = runtime::run_blocking(std::move(fn));
  auto done = co_await std::move(job);
  if (!done) co_return fail(sqlite::Error{SQLITE_ERROR, std::move(done).error().text});
  co_return std::move(*done);
}

boost::asio::awaitable<StatusWrite> write_status(Pool pool, std::string repo_id, std::string status) {
  auto job = database_job([pool, repo_id, status] {
    return update_repo_status(*pool, repo_id, status, std::nullopt);
  });
  co_return co_await std::move(job);
}

// Writes "Error" with the failure text; a failed write changes nothing for
// the answer, which is that text in any case.
boost::asio::awaitable<std::string> record_failure(Pool pool, std::string repo_id, std::string text) {
  auto job = database_job([pool, repo_id, text] {
    return update_repo_status(*pool, repo_id, "Error", text);
  });
  (void)co_await std::move(job);
  co_return text;
}

// The lock of a run of the clone at `clone`, waited for; or why it cannot be had.
boost::asio::awaitable<Result<file_lock::FileLock, std::string>> lock_run(fs::path clone) {
  auto job = runtime::run_blocking([file = run_lock_file(clone)] {
    return file_lock::FileLock::acquire(file, file_lock::FileLock::Wait::Yes);
  });
  auto locked = co_await std::move(job);
  if (!locked) co_return fail(std::move(locked).error().text);
  auto& acquired = *locked;
  if (!acquired) co_return fail(std::move(acquired).error());
  co_return std::move(acquired->value());  // waited for, so always held
}

}  // namespace

// g++ 12 takes the frame's own operator delete, in the start of this
// coroutine with its body inlined, for a mismatch with the aligned_alloc
// that the frame's operator new is inlined down to; both are Asio's frame
// allocator.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
CommandOutcome clone_and_index_repository(ipc::AppHandle app, std::string repo_id, std::string url,
                                          std::optional<std::string> dir) {
  auto log = logger();
  log->info("Clone/Index requested for Repo ID: {}, URL: {}, Subdir: {}", repo_id,
            redact_credentials(url), text::debug_optional(dir));
  if (!search_idx::is_usable_repo_id(repo_id)) co_return fail("Invalid Path: " + repo_id);

  auto database = app.dirs->resolve(paths::BaseDirectory::AppConfig, "vemora_chat.db");
  if (!database) co_return fail("Failed to resolve database path: " + database.error());
  // The schema belongs to the SQL plugin, which creates the file at start-up;
  // a missing file is a failure here, not a new empty database.
  auto opening = database_job([file = *database] { return sqlite::Pool::open(file, /*create=*/false); });
  auto opened = co_await std::move(opening);
  if (!opened) co_return fail("Failed to connect to database: " + opened.error().message);
  Pool pool = std::move(*opened);

  auto target = get_repo_path(app, repo_id);
  if (!target)
    co_return fail("Failed to resolve docs repos base directory: " + target.error().detail);
  const fs::path base = target->parent_path();
  log->debug("Target directory for repo {}: {}", repo_id, display_path(*target));

  std::error_code error;
  if (!fs::exists(base, error)) {
    if (fs::create_directories(base, error); error) {
      std::string text = "Failed to create base docs repos directory '" + display_path(base) +
                         "': " + error.message();
      log->error("{}", text);
      co_return fail(std::move(text));
    }
    log->info("Created base docs repos directory: {}", display_path(base));
  }

  // Held to the run's end, so that no start-up of the app takes this run for
  // one that ended with an app; waits while such a start-up removes what an
  // interrupted run left here.
  auto locking = lock_run(*target);
  auto run_lock = co_await std::move(locking);
  if (!run_lock) {
    std::string text = "Failed to lock repo " + repo_id + " for its run: " + run_lock.error();
    log->error("{}", text);
    co_return fail(std::move(text));
  }

  const bool exists = fs::exists(*target, error);
  const std::string first_status = exists ? "Fetching" : "Cloning";
  auto first_write = write_status(pool, repo_id, first_status);
  if (auto written = co_await std::move(first_write); !written)
    log->error("Failed to update repo {} status to '{}': {}", repo_id, first_status,
               written.error().message);

  auto job = runtime::run_blocking([repo_id, url, path = *target, exists] {
    return clone_or_update_repo_blocking(repo_id, url, path, exists);
  });
  auto git = co_await std::move(job);
  if (!git) {
    std::string text = "Git operation task failed for repo " + repo_id + ": " + git.error().text;
    log->error("{}", text);
    auto recording = record_failure(pool, repo_id, std::move(text));
    co_return fail(co_await std::move(recording));
  }
  if (auto& outcome = *git; !outcome) {
    log->error("Git operation failed for repo {}: {}", repo_id, redact_credentials(outcome.error()));
    auto recording = record_failure(pool, repo_id, std::move(outcome).error());
    co_return fail(co_await std::move(recording));
  }
  log->info("Git operation successful for repo {}", repo_id);

  auto indexing_write = write_status(pool, repo_id, "Indexing");
  if (auto written = co_await std::move(indexing_write); !written)
    log->error("Failed to update repo {} status to Indexing: {}", repo_id, written.error().message);
  log->info("Starting indexing for repo {}", repo_id);

  auto indexing = search_idx::index_repository(app, repo_id, display_path(*target), dir);
  auto indexed = co_await std::move(indexing);
  if (!indexed) {
    std::string text = indexed.error().display();
    log->error("Indexing failed for repo {}: {}", repo_id, text);
    auto recording = record_failure(pool, repo_id, std::move(text));
    co_return fail(co_await std::move(recording));
  }
  log->info("Successfully indexed {} documents for repo {}", *indexed, repo_id);
  auto ready_write = database_job([pool, repo_id] { return mark_repo_ready(*pool, repo_id); });
  if (auto written = co_await std::move(ready_write); !written)
    log->error("Failed to update repo {} status to Ready: {}", repo_id, written.error().message);
  co_return Result<void, std::string>{};
}

#pragma GCC diagnostic pop

}  // namespace vc::docs_repos
