#include "app_setup.h"

#include <boost/asio/post.hpp>

#include <filesystem>
#include <system_error>

#include "docs_repos/interrupted_runs.h"
#include "platform/logging/logging.h"
#include "platform/runtime/runtime.h"

namespace vc::lib {
namespace {

void ensure_index_base(const std::filesystem::path& index_dir) {
  std::error_code error;
  // Any entry counts, a plain file too: the search index creates its own
  // directories with their parents when it needs them.
  if (std::filesystem::exists(std::filesystem::symlink_status(index_dir, error))) return;
  auto log = logging::get("vemora_chat_lib");
  if (std::filesystem::create_directories(index_dir, error)) {
    log->info("Created base index directory: {}", index_dir.string());
  } else if (error) {
    log->error("Failed to create base index directory {}: {}", index_dir.string(), error.message());
  }
}

}  // namespace

Result<void, std::string> app_setup(const ipc::AppHandle& app) {
  auto index_dir = app.dirs->resolve(paths::BaseDirectory::AppData, "docs_indices");
  if (!index_dir) return fail("Failed to resolve base index directory path: " + index_dir.error());
  ensure_index_base(*index_dir);

  // The page cannot start a run before this step ends; the folders go off the
  // main thread, their locks held until they are gone.
  auto leftovers = docs_repos::mark_interrupted_runs(app);
  if (!leftovers.empty())
    boost::asio::post(runtime::blocking_pool(), [leftovers = std::move(leftovers)]() mutable {
      docs_repos::remove_leftovers_blocking(std::move(leftovers));
    });
  return {};
}

}  // namespace vc::lib
