/*
 * Stores one folder's walked rows in two phases on one pooled connection. stage_walked_rows drains
 * the handoff into the in-memory temp table staged_files and commits that. replace_folder_rows
 * then opens a second transaction that flags the folder, deletes its old rows, copies the staged
 * rows across with one INSERT … SELECT, and clears the flag with a timestamp. The order is
 * required: the copy reads a temp table that exists only on the connection that staged it.
 */
#include "replace_rows.h"

namespace vc::project_files_indexing {
namespace {

constexpr const char* kMarkStart = "UPDATE project_dirs SET is_indexing = 1 WHERE id = ?";
constexpr const char* kClearOldRows = "DELETE FROM project_dirs_files WHERE project_dir_id = ?";
constexpr const char* kMarkDone =
    "UPDATE project_dirs SET is_indexing = 0, indexed_at = datetime('now') WHERE id = ?";

// In memory: the rows are held once, here instead of in the walk's batches.
constexpr const char* kCreateStaging =
    "PRAGMA temp_store = MEMORY;"
    "CREATE TEMP TABLE staged_files (id TEXT, project_dir_id TEXT, path TEXT, absolute_path TEXT, name TEXT, "
    "ext TEXT, is_dir INTEGER, size_bytes INTEGER, last_modified TEXT)";
constexpr const char* kStageRow =
    "INSERT INTO temp.staged_files (id, project_dir_id, path, absolute_path, name, ext, is_dir, size_bytes, "
    "last_modified) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)";
// rowid grows with each staged insert, so the copy keeps the order in which the walk handed the
// rows over.
constexpr const char* kInsertStaged =
    "INSERT INTO project_dirs_files (id, project_dir_id, path, absolute_path, name, ext, is_dir, size_bytes, "
    "last_modified) SELECT id, project_dir_id, path, absolute_path, name, ext, is_dir, size_bytes, last_modified "
    "FROM temp.staged_files ORDER BY rowid";

using sqlite::Value;

// Binds the values to parameters 1, 2, … in list order and steps once; any result rows are left
// unread.
Result<void, sqlite::Error> execute(sqlite::Connection& db, const char* sql,
                                    std::initializer_list<Value> values) {
  auto statement = db.prepare(sql);
  if (!statement) return fail(statement.error());
  int index = 1;
  for (const auto& value : values)
    if (auto bound = statement->bind(index++, value); !bound) return bound;
  if (auto stepped = statement->step(); !stepped) return fail(stepped.error());
  return {};
}

Result<void, sqlite::Error> stage_rows(sqlite::Statement& statement, const FileRows& rows) {
  for (const auto& row : rows) {
    // These follow kStageRow's column order: an absent ext or size_bytes binds NULL, and is_dir is
    // stored as 0 or 1.
    const Value values[] = {
        row.id,
        row.project_dir_id,
        row.path,
        row.absolute_path,
        row.name,
        row.ext ? Value(*row.ext) : Value(sqlite::Null{}),
        std::int64_t{row.is_dir ? 1 : 0},
        row.size_bytes ? Value(*row.size_bytes) : Value(sqlite::Null{}),
        row.last_modified,
    };
    // Nine values fill the nine placeholders, at SQLite's 1-based positions.
    for (int i = 0; i < 9; ++i)
      if (auto bound = statement.bind(i + 1, values[i]); !bound) return bound;
    if (auto stepped = statement.step(); !stepped) return fail(stepped.error());
    // Resetting lets the one prepared statement run again for the next row.
    if (auto reset = statement.reset(); !reset) return reset;
  }
  return {};
}

std::string with(const char* context, const sqlite::Error& error) { return context + error.message; }

// Every batch the walk hands over, into the staging table, in one
// transaction of the connection's own table only.
Outcome stage_walked_rows(sqlite::Connection& db, RowHandoff& handoff) {
  if (auto created = db.exec(kCreateStaging); !created)
    return fail(with("Failed to insert file record: ", created.error()));
  auto statement = db.prepare(kStageRow);
  if (!statement) return fail(with("Failed to insert file record: ", statement.error()));
  if (auto begun = db.exec("BEGIN"); !begun) return fail(with("Failed to begin transaction: ", begun.error()));
  while (auto batch = handoff.pop())
    if (auto staged = stage_rows(*statement, *batch); !staged)
      return fail(with("Failed to insert file record: ", staged.error()));
  // pop ends the loop the same way for a finished walk and a broken-off one; only complete() tells
  // them apart, and a broken-off walk returns here before COMMIT.
  if (!handoff.complete()) return fail(std::string(kWalkBrokeOff));
  if (auto committed = db.exec("COMMIT"); !committed)
    return fail(with("Failed to commit transaction: ", committed.error()));
  return {};
}

}  // namespace

// The connection goes back when this returns; one left inside the abandoned
// transaction is closed instead, which rolls the transaction back.
Outcome replace_folder_rows(sqlite::Pool& pool, const std::string& id, RowHandoff& handoff) {
  auto db = pool.acquire();
  if (!db) return fail(with("Failed to connect to database: ", db.error()));
  // Staging commits on its own first, so the whole walk passes before the transaction on the main
  // tables begins.
  if (auto staged = stage_walked_rows(**db, handoff); !staged) return staged;
  if (auto begun = (*db)->exec("BEGIN"); !begun) return fail(with("Failed to begin transaction: ", begun.error()));
  // The flag, the delete, the copy and the done mark all share one transaction with the COMMIT
  // below.
  if (auto marked = execute(**db, kMarkStart, {id}); !marked)
    return fail(with("Failed to update indexing status (start): ", marked.error()));
  if (auto cleared = execute(**db, kClearOldRows, {id}); !cleared)
    return fail(with("Failed to delete old file entries: ", cleared.error()));
  if (auto inserted = (*db)->exec(kInsertStaged); !inserted)
    return fail(with("Failed to insert file record: ", inserted.error()));
  if (auto done = execute(**db, kMarkDone, {id}); !done)
    return fail(with("Failed to update indexed status (done): ", done.error()));
  if (auto committed = (*db)->exec("COMMIT"); !committed)
    return fail(with("Failed to commit transaction: ", committed.error()));
  return {};
}

}  // namespace vc::project_files_indexing
