// A thin RAII layer over SQLite connections and prepared statements, shared
// by the SQL plugin and the commands that open their own connection pools.
// Every connection enforces foreign keys and waits up to 5 s on a lock.
//
//   auto db = vc::sqlite::Connection::open(path);
//   auto st = db->prepare("INSERT INTO t (a) VALUES (?)");
//   st->bind(1, std::string("x")); st->step();
#pragma once

#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/result/result.h"

namespace vc::sqlite {

// SQLite's own text for a failure, with its primary result code.
struct Error {
  int code = SQLITE_ERROR;
  std::string message;
};

struct Null {};
using Value = std::variant<Null, std::int64_t, double, std::string, std::vector<std::uint8_t>>;

inline constexpr std::chrono::milliseconds kBusyTimeout{5000};

class Statement {
 public:
  Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
  Statement(Statement&& other) noexcept
      : db_(other.db_), stmt_(std::exchange(other.stmt_, nullptr)) {}
  Statement& operator=(Statement&&) = delete;
  ~Statement() { sqlite3_finalize(stmt_); }

  // Parameters are numbered from 1.
  Result<void, Error> bind(int index, const Value& value);
  int parameter_count() const { return sqlite3_bind_parameter_count(stmt_); }
  // Highest `?NNN`/`$NNN` number used, or 0 when the name is not numeric.
  int parameter_number(int index) const;

  // True while a row is available; false when the statement is done.
  Result<bool, Error> step();
  Result<void, Error> reset();

  int column_count() const { return sqlite3_column_count(stmt_); }
  std::string column_name(int column) const { return sqlite3_column_name(stmt_, column); }
  Value column(int column) const;
  std::optional<std::string> column_text(int column) const;
  std::int64_t column_int(int column) const { return sqlite3_column_int64(stmt_, column); }

  sqlite3_stmt* raw() const { return stmt_; }

 private:
  Error last_error() const;
  sqlite3* db_;
  sqlite3_stmt* stmt_;
};

class Connection {
 public:
  // Opens (creating when missing) the file with foreign keys on and the busy
  // timeout set.
  static Result<Connection, Error> open(const std::filesystem::path& file, bool create = true);
  Connection(Connection&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}
  Connection& operator=(Connection&& other) noexcept;
  ~Connection();

  Result<Statement, Error> prepare(std::string_view sql);
  // Prepares the first statement of `sql` and reports where the rest begins.
  Result<std::optional<Statement>, Error> prepare_next(std::string_view& sql);
  // Runs statements without parameters, one after the other.
  Result<void, Error> exec(std::string_view sql);

  std::int64_t changes() const { return sqlite3_changes64(db_); }
  std::int64_t last_insert_rowid() const { return sqlite3_last_insert_rowid(db_); }
  bool in_transaction() const { return sqlite3_get_autocommit(db_) == 0; }
  sqlite3* raw() const { return db_; }

 private:
  explicit Connection(sqlite3* db) : db_(db) {}
  Error last_error() const;
  sqlite3* db_;
};

// Connections to one file, opened on demand and reused. A lease returns its
// connection to the pool when it goes out of scope; a connection left inside
// a transaction is closed rather than reused.
class Pool {
 public:
  class Lease {
   public:
    Lease(Pool* pool, Connection connection) : pool_(pool), connection_(std::move(connection)) {}
    Lease(Lease&& other) noexcept
        : pool_(std::exchange(other.pool_, nullptr)), connection_(std::move(other.connection_)) {}
    Lease& operator=(Lease&&) = delete;
    ~Lease();
    Connection& operator*() { return *connection_; }
    Connection* operator->() { return &*connection_; }

   private:
    Pool* pool_;
    std::optional<Connection> connection_;
  };

  // Opens one connection at once so that a bad file fails here.
  static Result<std::shared_ptr<Pool>, Error> open(const std::filesystem::path& file,
                                                   bool create = true);
  Result<Lease, Error> acquire();
  const std::filesystem::path& file() const { return file_; }

 private:
  explicit Pool(std::filesystem::path file) : file_(std::move(file)) {}
  void give_back(Connection connection);

  std::filesystem::path file_;
  std::mutex mutex_;
  std::vector<Connection> idle_;
};

}  // namespace vc::sqlite
