// Clone-and-index runs that ended with the app (a crash, a kill) leave their
// row at "Cloning", "Fetching" or "Indexing" for good, and a clone or index
// half written. At start-up, before the page can start a run, every such row
// whose run no longer goes on anywhere (no process, this app's second
// instance included, holds its run lock) becomes "Error" with
// kInterruptedRunText. Its clone and index folders come back still locked,
// for removal off the main thread, so that the next run starts from nothing
// and waits for that removal to end.
//
//   auto leftovers = mark_interrupted_runs(app);              // the database only
//   post(blocking_pool(), [..] { remove_leftovers_blocking(std::move(leftovers)); });
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/file_lock/file_lock.h"
#include "platform/ipc/invoke.h"

namespace vc::docs_repos {

inline constexpr std::string_view kInterruptedRunText =
    "Interrupted: the app ended while this repository was being cloned or indexed. Delete it and add it again.";

struct Leftover {
  std::optional<std::filesystem::path> clone;
  std::optional<std::filesystem::path> index;
  // None only when the lock file could not be opened, as when the clones'
  // base folder is gone: then no run can hold it either.
  std::optional<file_lock::FileLock> lock;
};

// Nothing to do without a database or its table (a first start); a failure
// to read or write the rows is logged and leaves them as they were.
std::vector<Leftover> mark_interrupted_runs(const ipc::AppHandle& app);

// Removes each leftover's folders, then lets its lock go.
void remove_leftovers_blocking(std::vector<Leftover> leftovers);

}  // namespace vc::docs_repos
