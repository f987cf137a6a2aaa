#include "removal.h"

#include "platform/runtime/runtime.h"
#include "search_idx/log.h"
#include "search_idx/paths.h"
#include "platform/text/display.h"

namespace vc::docs_repos {

namespace fs = std::filesystem;

bool is_not_found(const std::error_code& error) {
  return error == std::errc::no_such_file_or_directory;
}

Result<void, std::error_code> remove_dir_blocking(const fs::path& dir, spdlog::logger& log,
                                                  std::string_view announcement) {
  std::error_code error;
  // Nothing readable there: nothing to remove.
  if ((void)fs::status(dir, error); error) return {};
  log.info("{}{}", announcement, text::display_path(dir));
  if (fs::remove_all(dir, error); error) return fail(error);
  return {};
}

boost::asio::awaitable<Result<void, std::string>> delete_repository_index(ipc::AppHandle app,
                                                                          std::string repo_id) {
  auto log = search_idx::logger();
  log->info("Attempting to delete index for repo_id: {}", repo_id);
  auto dir = search_idx::get_index_path(app, repo_id);
  if (!dir) {
    const std::string reason = dir.error().display();
    log->error("Failed to resolve index directory path for repo {}: {}", repo_id, reason);
    co_return fail("Failed to determine index path for repo " + repo_id + ": " + reason);
  }
  log->debug("Target index directory for deletion: {}", text::display_path(*dir));

  auto job = runtime::run_blocking(
      [path = *dir, log] { return remove_dir_blocking(path, *log, "Deleting index directory: "); });
  auto done = co_await std::move(job);
  if (!done) {
    log->error("Index deletion task failed for repo_id {}: {}", repo_id, done.error().text);
    co_return fail("Internal error during index deletion task: " + done.error().text);
  }
  if (auto& removed = *done; !removed) {
    if (is_not_found(removed.error())) {
      log->warn("Index directory for repo_id {} not found during deletion attempt (already gone?).",
                repo_id);
      co_return Result<void, std::string>{};
    }
    const std::string reason = removed.error().message();
    log->error("Failed to delete index directory for repo_id {}: {}", repo_id, reason);
    co_return fail("Failed to delete index directory for " + repo_id + ": " + reason);
  }
  log->info("Successfully deleted index directory (or it didn't exist) for repo_id: {}", repo_id);
  co_return Result<void, std::string>{};
}

}  // namespace vc::docs_repos
