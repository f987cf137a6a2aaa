#include "app_setup.h"

#include <filesystem>
#include <system_error>

#include "platform/logging/logging.h"

namespace vc::lib {

Result<void, std::string> app_setup(const ipc::AppHandle& app) {
  auto index_dir = app.dirs->resolve(paths::BaseDirectory::AppData, "docs_indices");
  if (!index_dir) return fail("Failed to resolve base index directory path: " + index_dir.error());

  std::error_code error;
  // Any entry counts, a plain file too: the search index creates its own
  // directories with their parents when it needs them.
  if (std::filesystem::exists(std::filesystem::symlink_status(*index_dir, error))) return {};
  auto log = logging::get("vemora_chat_lib");
  if (std::filesystem::create_directories(*index_dir, error)) {
    log->info("Created base index directory: {}", index_dir->string());
  } else if (error) {
    log->error("Failed to create base index directory {}: {}", index_dir->string(), error.message());
  }
  return {};
}

}  // namespace vc::lib
