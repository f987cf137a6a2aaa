#include "index_files.h"

#include <filesystem>
#include <optional>
#include <variant>
#include <vector>

#include "file_rows.h"
#include "platform/runtime/own_thread.h"
#include "platform/runtime/runtime.h"
#include "platform/sqlite/sqlite.h"
#include "platform/walker/path_text.h"
#include "shared_runs.h"

namespace vc::project_files_indexing {
namespace {

constexpr const char* kMarkStart = "UPDATE project_dirs SET is_indexing = 1 WHERE id = ?";
constexpr const char* kClearOldRows = "DELETE FROM project_dirs_files WHERE project_dir_id = ?";
constexpr const char* kInsertRow =
    "INSERT INTO project_dirs_files (id, project_dir_id, path, absolute_path, name, ext, is_dir, "
    "size_bytes, last_modified)\n"
    "                        VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)";
constexpr const char* kMarkDone =
    "UPDATE project_dirs SET is_indexing = 0, indexed_at = datetime('now') WHERE id = ?";

using sqlite::Value;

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

Result<void, sqlite::Error> insert_rows(sqlite::Connection& db, const FileRows& rows) {
  if (rows.empty()) return {};
  auto statement = db.prepare(kInsertRow);
  if (!statement) return fail(statement.error());
  for (const auto& row : rows) {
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
    for (int i = 0; i < 9; ++i)
      if (auto bound = statement->bind(i + 1, values[i]); !bound) return bound;
    if (auto stepped = statement->step(); !stepped) return fail(stepped.error());
    if (auto reset = statement->reset(); !reset) return reset;
  }
  return {};
}

std::string with(const char* context, const sqlite::Error& error) { return context + error.message; }

using Outcome = vc::Result<void, std::string>;

// The whole write: one short transaction on one connection of the pool, so
// the database's write lock is held only while the rows are replaced, never
// during the walk. Runs on the blocking pool, where SQLite's busy wait may
// sleep. The connection goes back when this returns; one left inside the
// abandoned transaction is closed instead, which rolls the transaction back.
Outcome replace_rows(sqlite::Pool& pool, const std::string& id, const FileRows& rows) {
  auto db = pool.acquire();
  if (!db) return fail(with("Failed to connect to database: ", db.error()));
  if (auto begun = (*db)->exec("BEGIN"); !begun) return fail(with("Failed to begin transaction: ", begun.error()));
  if (auto marked = execute(**db, kMarkStart, {id}); !marked)
    return fail(with("Failed to update indexing status (start): ", marked.error()));
  if (auto cleared = execute(**db, kClearOldRows, {id}); !cleared)
    return fail(with("Failed to delete old file entries: ", cleared.error()));
  if (auto inserted = insert_rows(**db, rows); !inserted)
    return fail(with("Failed to insert file record: ", inserted.error()));
  if (auto done = execute(**db, kMarkDone, {id}); !done)
    return fail(with("Failed to update indexed status (done): ", done.error()));
  if (auto committed = (*db)->exec("COMMIT"); !committed)
    return fail(with("Failed to commit transaction: ", committed.error()));
  return {};
}

// One run: the pool is opened first, so that a database that cannot be
// reached fails before the walk; the walk has a thread of its own.
boost::asio::awaitable<Outcome> index_folder(std::filesystem::path db_path, std::string id, std::string path_str) {
  // The pool or the failure text: a job's result must have a default value.
  auto opening = runtime::run_blocking([db_path]() -> std::variant<std::shared_ptr<sqlite::Pool>, std::string> {
    auto pool = sqlite::Pool::open(db_path, /*create=*/false);
    if (!pool) return with("Failed to connect to database: ", pool.error());
    return std::move(*pool);
  });
  auto opened = co_await std::move(opening);
  if (auto* failure = std::get_if<std::string>(&opened)) co_return fail(std::move(*failure));
  auto pool = std::get<std::shared_ptr<sqlite::Pool>>(std::move(opened));

  // A named local, not a temporary inside the co_await: g++ 12 frees such
  // temporaries' captures twice.
  auto walk = [config = project_walk_config(path_str), id, path_str]() mutable {
    return walk_project_dir(std::move(config), std::move(id), std::move(path_str));
  };
  auto rows = co_await runtime::run_on_own_thread(std::move(walk));
  if (!rows) co_return fail(std::string("Indexing thread panicked"));

  // The pool is closed inside the job, before the answer goes out.
  auto writing = runtime::run_blocking(
      [pool = std::move(pool), id = std::move(id), rows = std::move(*rows)]() mutable {
        Outcome outcome = replace_rows(*pool, id, rows);
        pool.reset();
        return outcome;
      });
  co_return co_await std::move(writing);
}

// Runs for one folder of one database that overlap share one walk and one
// write: the page starts a run on every focus of the window.
SharedRuns<Outcome>& runs_in_flight() {
  static SharedRuns<Outcome> runs;
  return runs;
}

}  // namespace

boost::asio::awaitable<vc::Result<void, std::string>> index_files(vc::ipc::AppHandle app, std::string id,
                                                                  std::string path_str) {
  std::error_code not_examinable;
  if (!std::filesystem::is_directory(path_str, not_examinable))
    co_return fail("Provided path is not a valid directory: " + path_str);

  auto db_path = app.dirs->resolve(paths::BaseDirectory::AppConfig, "vemora_chat.db");
  if (!db_path) co_return fail("Failed to resolve database path: " + db_path.error());
  if (!walker::is_utf8(db_path->string())) co_return fail(std::string("Database path contains invalid UTF-8"));

  std::string key = db_path->string() + '\0' + id + '\0' + path_str;
  auto run = runs_in_flight().run(std::move(key), [db_path = std::move(*db_path), id, path_str] {
    return index_folder(db_path, id, path_str);
  });
  co_return co_await std::move(run);
}

}  // namespace vc::project_files_indexing
