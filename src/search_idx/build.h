// Building a repository's index from its Markdown files. Every build replaces
// the whole index in one transaction: readers see the previous documents until
// the commit, and a failed commit is rolled back so they keep seeing them.
// Only one build of an index runs at a time; a second one fails at once.
//
//   auto count = co_await index_repository(app, repo_id, clone_dir, "docs");
#pragma once

#include <boost/asio/awaitable.hpp>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "errors.h"
#include "index.h"
#include "platform/ipc/invoke.h"
#include "platform/result/result.h"

namespace vc::search_idx {

// Replaces every document of `index` with one per Markdown file under `start`;
// stored paths are relative to `root`. Blocking: never call it on a task
// worker. Returns the number of documents added.
Result<std::size_t, IndexingError> index_markdown_files(const IndexHandle& index,
                                                        const std::filesystem::path& root,
                                                        const std::filesystem::path& start);

// Checks the clone and start directories, opens the repository's index and
// runs the build on the blocking pool. An empty `start_dir` means the root.
boost::asio::awaitable<Result<std::size_t, IndexingError>> index_repository(
    ipc::AppHandle app, std::string repo_id, std::string clone_dir,
    std::optional<std::string> start_dir);

}  // namespace vc::search_idx
