// The git work of documentation repositories, as blocking jobs: checking that
// a remote answers, and cloning or updating a local clone. Each job returns
// nothing or the error text the user sees; each must run on the blocking pool.
//
//   auto job = vc::runtime::run_blocking([url] { return connect_remote_blocking(url); });
//   auto reached = co_await std::move(job);
#pragma once

#include <filesystem>
#include <string>

#include "platform/result/result.h"

namespace vc::docs_repos {

using GitOutcome = Result<void, std::string>;

// Connects to `url` for fetching, outside any repository; writes nothing.
GitOutcome connect_remote_blocking(const std::string& url);

// Clones `url` into `target` when `exists` is false; otherwise fetches the
// clone's "origin" and resets it hard to FETCH_HEAD. `repo_id` names the
// repository in records and texts.
GitOutcome clone_or_update_repo_blocking(const std::string& repo_id, const std::string& url,
                                         const std::filesystem::path& target, bool exists);

}  // namespace vc::docs_repos
