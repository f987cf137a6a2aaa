// The two search commands over a repository's index. Hits come best first,
// scored by FTS5's bm25 turned around so that higher is better.
//
//   auto hits = co_await search_repository(app, repo_id, "install \"command line\"");
//   std::string answer = to_json_text(*hits);
#pragma once

#include <boost/asio/awaitable.hpp>

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "errors.h"
#include "platform/ipc/invoke.h"
#include "platform/result/result.h"

namespace vc::search_idx {

inline constexpr std::size_t kMaxHits = 15;
inline constexpr std::size_t kMaxHitsWithContent = 3;

struct SearchResult {
  std::string path;
  std::string title;
  float score = 0;
};

struct SearchResultWithContent {
  std::string path;
  std::string title;
  float score = 0;
  std::string content;  // the file's text as it is now, not as indexed
};

// At most 15 hits, or the error text to answer.
boost::asio::awaitable<Result<std::vector<SearchResult>, std::string>> search_repository(
    ipc::AppHandle app, std::string repo_id, std::string query);

// The first three hits with the current text of their files in the
// repository's clone, or the error text. The clone's folder, as its owner
// resolved it, is only looked at once there are hits to read.
boost::asio::awaitable<Result<std::vector<SearchResultWithContent>, std::string>>
search_repository_content(ipc::AppHandle app, std::string repo_id, std::string query,
                          Result<std::filesystem::path, IndexingError> clone_root);

// JSON arrays of the records with keys in field order; scores are written as
// the shortest decimal that reads back as the same float, or null when not
// finite.
std::string to_json_text(const std::vector<SearchResult>& results);
std::string to_json_text(const std::vector<SearchResultWithContent>& results);

}  // namespace vc::search_idx
