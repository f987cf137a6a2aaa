#include "index_files.h"

#include <filesystem>
#include <optional>

#include "file_rows.h"
#include "platform/runtime/own_thread.h"
#include "platform/sqlite/sqlite.h"
#include "platform/walker/path_text.h"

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

Result<void, sqlite::Error> insert_rows(sqlite::Connection& db, const std::vector<ProjectDirFile>& rows) {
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

// Everything from the transaction on, on one connection of the pool. The
// connection goes back when this returns; one left inside the abandoned
// transaction is closed instead, which rolls the transaction back.
boost::asio::awaitable<vc::Result<void, std::string>> replace_rows(sqlite::Pool& pool, const std::string& id,
                                                                   const std::string& path_str) {
  auto db = pool.acquire();
  if (!db) co_return fail(with("Failed to connect to database: ", db.error()));
  if (auto begun = (*db)->exec("BEGIN"); !begun)
    co_return fail(with("Failed to begin transaction: ", begun.error()));
  if (auto marked = execute(**db, kMarkStart, {id}); !marked)
    co_return fail(with("Failed to update indexing status (start): ", marked.error()));
  if (auto cleared = execute(**db, kClearOldRows, {id}); !cleared)
    co_return fail(with("Failed to delete old file entries: ", cleared.error()));

  // A named local, not a temporary inside the co_await: g++ 12 frees such
  // temporaries' captures twice.
  auto walk = [config = project_walk_config(path_str), id, path_str]() mutable {
    return walk_project_dir(std::move(config), std::move(id), std::move(path_str));
  };
  auto rows = co_await runtime::run_on_own_thread(std::move(walk));
  if (!rows) {
    if (auto rolled_back = (*db)->exec("ROLLBACK"); !rolled_back)
      co_return fail(with("Failed to rollback transaction after thread panic: ", rolled_back.error()));
    co_return fail(std::string("Indexing thread panicked"));
  }
  if (auto inserted = insert_rows(**db, *rows); !inserted)
    co_return fail(with("Failed to insert file record: ", inserted.error()));
  if (auto done = execute(**db, kMarkDone, {id}); !done)
    co_return fail(with("Failed to update indexed status (done): ", done.error()));
  if (auto committed = (*db)->exec("COMMIT"); !committed)
    co_return fail(with("Failed to commit transaction: ", committed.error()));
  co_return vc::Result<void, std::string>();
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

  auto pool = sqlite::Pool::open(*db_path, /*create=*/false);
  if (!pool) co_return fail(with("Failed to connect to database: ", pool.error()));
  auto outcome = co_await replace_rows(**pool, id, path_str);
  pool->reset();  // closes its connections before the answer goes out
  co_return outcome;
}

}  // namespace vc::project_files_indexing
