// The documentation-repository commands of the page: checking a remote URL,
// cloning (or updating) and indexing a repository while its row records the
// progress, and deleting a repository's clone and index.
//
//   co_await validate_git_repo_url("https://example.com/docs.git");
#pragma once

#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "platform/ipc/invoke.h"
#include "platform/result/result.h"

namespace vc::docs_repos {

using CommandOutcome = boost::asio::awaitable<Result<void, std::string>>;

CommandOutcome validate_git_repo_url(std::string url);

// `dir` is where indexing starts inside the repository (none: its root).
CommandOutcome clone_and_index_repository(ipc::AppHandle app, std::string repo_id, std::string url,
                                          std::optional<std::string> dir);

CommandOutcome delete_docs_repo(ipc::AppHandle app, std::string id);

}  // namespace vc::docs_repos
