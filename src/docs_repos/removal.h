// Removal of a documentation repository's directories from disk: its clone
// and its search index. Removing what is not there is a success.
//
//   auto removed = co_await delete_repository_index(app, id);
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include <boost/asio/awaitable.hpp>
#include <spdlog/logger.h>

#include "platform/ipc/invoke.h"
#include "platform/result/result.h"

namespace vc::docs_repos {

// Blocking: removes `dir` with everything below it, announcing it on `log`
// as `announcement` followed by the path. Nothing to read there: nothing done.
Result<void, std::error_code> remove_dir_blocking(const std::filesystem::path& dir,
                                                  spdlog::logger& log,
                                                  std::string_view announcement);

// Whether a removal failed because an entry vanished while it ran.
bool is_not_found(const std::error_code& error);

// Removes the repository's index directory; records go to the index's logger.
boost::asio::awaitable<Result<void, std::string>> delete_repository_index(ipc::AppHandle app,
                                                                          std::string repo_id);

}  // namespace vc::docs_repos
