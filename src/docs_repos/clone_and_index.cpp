#include <filesystem>
#include <memory>
#include <system_error>

#include "blocking_job.h"
#include "commands.h"
#include "git_jobs.h"
#include "log.h"
#include "platform/paths/paths.h"
#include "platform/sqlite/sqlite.h"
#include "repo_status.h"
#include "url_redaction.h"
#include "search_idx/build.h"
#include "search_idx/paths.h"
#include "search_idx/text.h"

namespace vc::docs_repos {

namespace fs = std::filesystem;
using search_idx::display_path;

namespace {

// Writes "Error" with the failure text; a failed write changes nothing for
// the answer, which is that text in any case.
std::string record_failure(sqlite::Pool& pool, const std::string& repo_id, std::string text) {
  (void)update_repo_status(pool, repo_id, "Error", text);
  return text;
}

}  // namespace

CommandOutcome clone_and_index_repository(ipc::AppHandle app, std::string repo_id, std::string url,
                                          std::optional<std::string> dir) {
  auto log = logger();
  log->info("Clone/Index requested for Repo ID: {}, URL: {}, Subdir: {}", repo_id,
            redact_credentials(url), search_idx::debug_optional(dir));
  if (!search_idx::is_usable_repo_id(repo_id)) co_return fail("Invalid Path: " + repo_id);

  auto database = app.dirs->resolve(paths::BaseDirectory::AppConfig, "vemora_chat.db");
  if (!database) co_return fail("Failed to resolve database path: " + database.error());
  // The schema belongs to the SQL plugin, which creates the file at start-up;
  // a missing file is a failure here, not a new empty database.
  auto opened = sqlite::Pool::open(*database, /*create=*/false);
  if (!opened) co_return fail("Failed to connect to database: " + opened.error().message);
  std::shared_ptr<sqlite::Pool> pool = std::move(*opened);

  auto target = search_idx::get_repo_path(app, repo_id);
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

  const bool exists = fs::exists(*target, error);
  const std::string first_status = exists ? "Fetching" : "Cloning";
  if (auto written = update_repo_status(*pool, repo_id, first_status, std::nullopt); !written)
    log->error("Failed to update repo {} status to '{}': {}", repo_id, first_status,
               written.error().message);

  auto job = run_job([repo_id, url, path = *target, exists] {
    return clone_or_update_repo_blocking(repo_id, url, path, exists);
  });
  auto git = co_await std::move(job);
  if (auto* failure = std::get_if<JobFailure>(&git)) {
    std::string text = "Git operation task failed for repo " + repo_id + ": " + failure->text;
    log->error("{}", text);
    co_return fail(record_failure(*pool, repo_id, std::move(text)));
  }
  if (auto& outcome = std::get<0>(git); !outcome) {
    log->error("Git operation failed for repo {}: {}", repo_id, outcome.error());
    co_return fail(record_failure(*pool, repo_id, std::move(outcome).error()));
  }
  log->info("Git operation successful for repo {}", repo_id);

  if (auto written = update_repo_status(*pool, repo_id, "Indexing", std::nullopt); !written)
    log->error("Failed to update repo {} status to Indexing: {}", repo_id, written.error().message);
  log->info("Starting indexing for repo {}", repo_id);

  auto indexing = search_idx::index_repository(app, repo_id, display_path(*target), dir);
  auto indexed = co_await std::move(indexing);
  if (!indexed) {
    std::string text = indexed.error().display();
    log->error("Indexing failed for repo {}: {}", repo_id, text);
    co_return fail(record_failure(*pool, repo_id, std::move(text)));
  }
  log->info("Successfully indexed {} documents for repo {}", *indexed, repo_id);
  if (auto written = mark_repo_ready(*pool, repo_id); !written)
    log->error("Failed to update repo {} status to Ready: {}", repo_id, written.error().message);
  co_return Result<void, std::string>{};
}

}  // namespace vc::docs_repos
