/*
 * Answers searches over a repository's FTS5 index and can add the current text of the best hits
 * from the clone, then renders results as JSON. The coroutines make the cheap checks themselves
 * and hand all disk work to runtime::run_blocking: opening the index, querying, and reading files.
 * A job's own failure is returned as its text, and otherwise the job's Result is returned as it
 * stands. Errors travel as display strings built from SearchError or IndexingError.
 * search_repository_content awaits search_repository first, so all of the plain search's checks
 * apply before any file is read.
 */
#include "search.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <system_error>

#include "errors.h"
#include "index.h"
#include "log.h"
#include "paths.h"
#include "platform/runtime/runtime.h"
#include "query.h"
#include "text.h"
#include "platform/text/display.h"
#include "within.h"

namespace vc::search_idx {
namespace {

namespace fs = std::filesystem;
using Hits = Result<std::vector<SearchResult>, std::string>;
using HitsWithContent = Result<std::vector<SearchResultWithContent>, std::string>;

// Wraps an SQLite message in the SearchEngine prefix; for example, "database is locked" becomes
// "SQLite FTS5 Error: database is locked".
std::string engine_failure(const sqlite::Error& error) {
  return SearchError{SearchError::Kind::SearchEngine, error.message}.display();
}

// Everything of one search that touches the disk: open, parse, query.
Hits search_index(const fs::path& index_dir, const std::string& repo_id, const std::string& query) {
  // The error_code overloads make a failure to stat count as "does not exist" instead of throwing.
  // symlink_status sees a link at the index path without following it.
  std::error_code error;
  // A missing index is an empty answer, not an error, and nothing is created. A parse error in the
  // query is therefore not reported for a repository that was never indexed.
  if (!fs::exists(fs::symlink_status(index_dir, error))) {
    logger()->warn("Search attempted on non-existent index for repo_id: {}. Path: {}", repo_id,
                   text::display_path(index_dir));
    return std::vector<SearchResult>();
  }
  // The directory exists by now, so opening may create an index in it; the tests show an empty
  // directory gaining the index file.
  auto index = open_or_create_index(index_dir);
  if (!index) {
    logger()->error("Failed to open index for search, repo {}: {}", repo_id, index.error().display());
    return fail(index.error().display());
  }
  // A failed connection is reported with the SearchEngine prefix over the error's detail.
  auto reader = (*index)->connect();
  if (!reader) return fail(SearchError{SearchError::Kind::SearchEngine, reader.error().detail}.display());

  // The query is translated only after the index opened, so a malformed query against an existing
  // index fails as QueryParse, with the query text quoted in the message.
  auto expression = to_fts5_query(query);
  if (!expression)
    return fail(SearchError{SearchError::Kind::QueryParse,
                            "Query: '" + query + "', Error: " + expression.error()}
                    .display());

  // bm25() is lower for better matches; turned around, higher is better.
  auto statement = reader->prepare(
      "SELECT path, title, -bm25(documents) FROM documents WHERE documents MATCH ?1 "
      "ORDER BY bm25(documents) LIMIT ?2");
  // The score column is the negated bm25, while ORDER BY uses bm25 ascending, so rows come best
  // first with scores that never rise. At most kMaxHits rows (15) are returned.
  if (!statement) return fail(engine_failure(statement.error()));
  // The FTS5 expression is bound as a parameter, never spliced into the SQL text.
  if (auto bound = statement->bind(1, *expression); !bound) return fail(engine_failure(bound.error()));
  if (auto bound = statement->bind(2, static_cast<std::int64_t>(kMaxHits)); !bound)
    return fail(engine_failure(bound.error()));

  // step yields an error, false at the end, or true for each row; any error discards the rows
  // gathered so far.
  std::vector<SearchResult> results;
  while (true) {
    auto row = statement->step();
    if (!row) return fail(engine_failure(row.error()));
    if (!*row) break;
    // A NULL path or title becomes a placeholder. The score is read as a double through the raw
    // handle, then narrowed to float.
    results.push_back({statement->column_text(0).value_or("Unknown Path"),
                       statement->column_text(1).value_or("Untitled"),
                       static_cast<float>(sqlite3_column_double(statement->raw(), 2))});
  }
  logger()->debug("Search for query '{}' in repo '{}' found {} results.", query, repo_id, results.size());
  return results;
}

// The current text of the first hits' files under `root`.
HitsWithContent read_contents(const fs::path& root, const std::vector<SearchResult>& hits) {
  // With an error_code, any failure to stat also counts as "not a directory" and gives
  // RepoRootNotFound with the root's display path.
  std::error_code error;
  if (!fs::is_directory(root, error)) {
    logger()->error("Repository root directory not found or is not a directory: {}", text::display_path(root));
    return fail(SearchError{SearchError::Kind::RepoRootNotFound, text::display_path(root)}.display());
  }
  logger()->debug("Repository root for content fetching: {}", text::display_path(root));
  std::vector<SearchResultWithContent> results;
  // Only the first kMaxHitsWithContent hits (3) are tried, and a hit that fails to read is not
  // replaced by the next one. If one of the top three files is gone, two results come back.
  for (std::size_t i = 0; i < hits.size() && i < kMaxHitsWithContent; ++i) {
    const SearchResult& hit = hits[i];
    const fs::path stored(hit.path);
    const fs::path file = root / stored;  // an absolute stored path stands for itself
    logger()->debug("Attempting to read content from: {}", text::display_path(file));
    // A relative path names a file of the clone; a link the repository has
    // gained since indexing must not lead out of it.
    auto text = !stored.is_absolute() && leads_outside(root, file)
                    ? Result<std::string, std::string>(fail(std::string(kOutsideRepository)))
                    : read_utf8_file(file);
    // One unreadable file is logged and skipped, so it never fails the whole search.
    if (!text) {
      logger()->warn("Failed to read file content for result '{}' at path '{}': {}. Skipping this result.",
                     hit.title, text::display_path(file), text.error());
      continue;
    }
    // Path, title and score come from the index; only the content is read from disk now.
    results.push_back({hit.path, hit.title, hit.score, std::move(*text)});
    logger()->trace("Successfully read content for: {}", text::display_path(file));
  }
  return results;
}

// Compact output (indent -1) with ensure_ascii off, so non-ASCII text is written as is. Invalid
// UTF-8 is replaced rather than throwing.
void append_string(std::string& out, const std::string& text) {
  out += nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// JSON has no NaN or infinity literal, so a non-finite score becomes null.
void append_score(std::string& out, float score) {
  if (!std::isfinite(score)) {
    out += "null";
    return;
  }
  char buffer[32];
  // to_chars with no format argument gives the shortest form that reads back as the same float:
  // 0.1f prints as "0.1" and the largest float as "3.4028235e+38".
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, score);
  out.append(buffer, end);
}

// Shared writer for both record types: path, title and score in that order, then whatever `extra`
// appends before the closing brace.
template <class Record, class Extra>
std::string records_json(const std::vector<Record>& records, Extra extra) {
  std::string out = "[";
  for (const Record& r : records) {
    // A comma is needed before every record except the first, which is recognised by `out` still
    // being just "[".
    if (out.size() > 1) out += ',';
    out += "{\"path\":";
    append_string(out, r.path);
    out += ",\"title\":";
    append_string(out, r.title);
    out += ",\"score\":";
    append_score(out, r.score);
    extra(out, r);
    out += '}';
  }
  out += ']';
  return out;
}

}  // namespace

// A query that is only white space, multi-byte characters included, returns empty before anything
// is logged or resolved. The test confirms no data directory is created.
boost::asio::awaitable<Hits> search_repository(ipc::AppHandle app, std::string repo_id, std::string query) {
  if (trim_white_space(query).empty()) co_return std::vector<SearchResult>();
  logger()->info("search_repository called for repo_id: {}, query: '{}'", repo_id, query);
  // An unusable id fails here as "Invalid Path: <id>", before the worker is involved.
  auto index_dir = get_index_path(app, repo_id);
  if (!index_dir) co_return fail(index_dir.error().display());
  // dir, repo_id and query are captured by value for the blocking job.
  auto job = runtime::run_blocking([dir = *index_dir, repo_id, query] { return search_index(dir, repo_id, query); });
  auto hits = co_await std::move(job);
  // This failure belongs to the job itself; a failed search inside it arrives as the inner Result
  // and is returned through *hits.
  if (!hits) co_return fail(std::move(hits).error().text);
  co_return std::move(*hits);
}

// clone_root is resolved by the caller; its error is looked at only after the search found hits.
boost::asio::awaitable<HitsWithContent> search_repository_content(ipc::AppHandle app, std::string repo_id,
                                                                  std::string query,
                                                                  Result<fs::path, IndexingError> clone_root) {
  logger()->info("search_repository_content called for repo_id: {}, query: '{}'", repo_id, query);
  auto search = search_repository(app, repo_id, query);
  Hits hits = co_await std::move(search);
  if (!hits) {
    logger()->error("Initial search failed in search_repository_content: {}", hits.error());
    co_return fail(std::move(hits).error());
  }
  if (hits->empty()) {
    logger()->debug("Initial search yielded no results for query '{}' in repo '{}'.", query, repo_id);
    co_return std::vector<SearchResultWithContent>();
  }
  // An unusable id is reported with repo_id as its text. Any other resolver failure passes on its
  // detail unwrapped under the FrameworkApi prefix.
  if (!clone_root) {
    if (clone_root.error().kind == IndexingError::Kind::InvalidPath)
      co_return fail(SearchError{SearchError::Kind::InvalidPath, repo_id}.display());
    logger()->error("Failed to get repository root path for {}: {}", repo_id, clone_root.error().detail);
    co_return fail(SearchError{SearchError::Kind::FrameworkApi, clone_root.error().detail}.display());
  }
  // The hits are moved into the job, which then owns them.
  auto job = runtime::run_blocking([root = *clone_root, hits = std::move(*hits)] { return read_contents(root, hits); });
  auto results = co_await std::move(job);
  if (!results) co_return fail(std::move(results).error().text);
  // The count is logged only when the read succeeded.
  if (*results)
    logger()->info("Returning {} results with content for query '{}' in repo '{}'.", (*results)->size(), query,
                   repo_id);
  co_return std::move(*results);
}

// Plain hits add no fields beyond path, title and score.
std::string to_json_text(const std::vector<SearchResult>& results) {
  return records_json(results, [](std::string&, const SearchResult&) {});
}

// Content is written last, escaped like the other strings.
std::string to_json_text(const std::vector<SearchResultWithContent>& results) {
  return records_json(results, [](std::string& out, const SearchResultWithContent& r) {
    out += ",\"content\":";
    append_string(out, r.content);
  });
}

}  // namespace vc::search_idx
