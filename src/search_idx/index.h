// One repository's full-text index: an SQLite database with an FTS5 table in
// the repository's index directory. Documents have three stored columns,
// title and content tokenised by FTS5's default tokenizer and path kept whole
// and unindexed. The database runs in WAL mode so that searches keep reading
// the last committed documents while a build writes the next ones.
//
//   auto index = open_or_create_index(dir);
//   auto db = (*index)->connect();
#pragma once

#include <filesystem>
#include <memory>

#include "errors.h"
#include "platform/result/result.h"
#include "platform/sqlite/sqlite.h"

namespace vc::search_idx {

inline constexpr std::string_view kIndexFileName = "index.sqlite3";
inline constexpr std::string_view kDocumentsTable = "documents";
// title and content use FTS5's default tokenizer; path is stored whole and
// never tokenised.
inline constexpr std::string_view kDocumentsDefinition =
    "CREATE VIRTUAL TABLE documents USING fts5(title, path UNINDEXED, content)";

class Index {
 public:
  explicit Index(std::filesystem::path directory) : directory_(std::move(directory)) {}

  const std::filesystem::path& directory() const { return directory_; }
  std::filesystem::path database_file() const { return directory_ / kIndexFileName; }

  // A fresh connection to the index database, which must already exist.
  Result<sqlite::Connection, IndexingError> connect() const;

 private:
  std::filesystem::path directory_;
};

// Shared so that a blocking build can hold its own reference.
using IndexHandle = std::shared_ptr<const Index>;

// Opens the index in `directory`, creating the directory, its parents and an
// empty index when missing. An existing database whose documents table has
// other columns is refused rather than replaced.
Result<IndexHandle, IndexingError> open_or_create_index(const std::filesystem::path& directory);

}  // namespace vc::search_idx
