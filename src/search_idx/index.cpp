#include "index.h"

#include <optional>
#include <system_error>

#include "log.h"
#include "platform/text/display.h"

namespace vc::search_idx {
namespace {

IndexingError engine_error(const sqlite::Error& error) {
  return {IndexingError::Kind::SearchEngine, error.message};
}

// The stored text of the table's definition, which SQLite keeps verbatim:
// comparing it tells whether an existing index has our columns and options.
Result<std::optional<std::string>, sqlite::Error> stored_definition(sqlite::Connection& db) {
  auto statement = db.prepare("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?1");
  if (!statement) return fail(statement.error());
  if (auto bound = statement->bind(1, std::string(kDocumentsTable)); !bound) return fail(bound.error());
  auto row = statement->step();
  if (!row) return fail(row.error());
  if (!*row) return std::optional<std::string>();
  return statement->column_text(0);
}

Result<void, IndexingError> ensure_schema(sqlite::Connection& db) {
  auto existing = stored_definition(db);
  if (!existing) return fail(engine_error(existing.error()));
  if (*existing) {
    if (**existing == kDocumentsDefinition) return {};
    return fail(IndexingError{IndexingError::Kind::SearchEngine,
                              "the index holds a different schema: " + **existing});
  }
  // WAL lets readers keep the last commit while a build writes; it is a
  // property of the file, set once when the index is created.
  auto wal = db.exec("PRAGMA journal_mode = WAL");
  if (!wal) return fail(engine_error(wal.error()));
  std::string create = std::string(kDocumentsDefinition);
  // Another opener may have created it meanwhile; that one is ours too.
  create.insert(create.find(kDocumentsTable), "IF NOT EXISTS ");
  if (auto created = db.exec(create); !created) return fail(engine_error(created.error()));
  return {};
}

// The check a search would fail first: a new connection that can read the
// table. Its outcome is only reported.
void try_reader(const Index& index) {
  const std::string path = text::display_path(index.directory());
  std::optional<std::string> problem;
  if (auto reader = index.connect(); !reader)
    problem = reader.error().detail;
  else if (auto probe = reader->prepare("SELECT rowid FROM documents LIMIT 0"); !probe)
    problem = probe.error().message;
  if (!problem) {
    logger()->debug("Index reader pool configured for path: {}", path);
    return;
  }
  logger()->warn("Failed to configure reader pool for {}: {}. Searches might not see updates immediately.",
                 path, *problem);
}

}  // namespace

Result<sqlite::Connection, IndexingError> Index::connect() const {
  auto db = sqlite::Connection::open(database_file(), false);
  if (!db) return fail(engine_error(db.error()));
  return std::move(*db);
}

Result<IndexHandle, IndexingError> open_or_create_index(const std::filesystem::path& directory) {
  logger()->debug("Opening/creating index at: {}", text::display_path(directory));
  std::error_code error;
  std::filesystem::create_directories(directory, error);
  if (error) return fail(IndexingError{IndexingError::Kind::Io, error.message()});

  auto index = std::make_shared<const Index>(directory);
  auto db = sqlite::Connection::open(index->database_file(), true);
  if (!db) {
    // A file that cannot be opened at all is a directory problem; a file that
    // opens but is no index is the engine's.
    const auto kind = db.error().code == SQLITE_CANTOPEN ? IndexingError::Kind::DirectoryOpen
                                                         : IndexingError::Kind::SearchEngine;
    return fail(IndexingError{kind, db.error().message});
  }
  if (auto schema = ensure_schema(*db); !schema) return fail(std::move(schema).error());
  try_reader(*index);
  return IndexHandle(std::move(index));
}

}  // namespace vc::search_idx
