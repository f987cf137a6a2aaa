#include "sqlite.h"

#include <cstdlib>

namespace vc::sqlite {

Result<void, Error> Statement::bind(int index, const Value& value) {
  int rc = std::visit(
      [&](const auto& v) -> int {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, Null>) {
          return sqlite3_bind_null(stmt_, index);
        } else if constexpr (std::is_same_v<V, std::int64_t>) {
          return sqlite3_bind_int64(stmt_, index, v);
        } else if constexpr (std::is_same_v<V, double>) {
          return sqlite3_bind_double(stmt_, index, v);
        } else if constexpr (std::is_same_v<V, std::string>) {
          return sqlite3_bind_text64(stmt_, index, v.data(), v.size(), SQLITE_TRANSIENT,
                                     SQLITE_UTF8);
        } else {
          return sqlite3_bind_blob64(stmt_, index, v.data(), v.size(), SQLITE_TRANSIENT);
        }
      },
      value);
  if (rc != SQLITE_OK) return fail(last_error());
  return {};
}

int Statement::parameter_number(int index) const {
  const char* name = sqlite3_bind_parameter_name(stmt_, index);
  if (!name || !name[0] || !name[1]) return 0;
  char* end = nullptr;
  long number = std::strtol(name + 1, &end, 10);
  if (*end != '\0' || number <= 0) return 0;
  return static_cast<int>(number);
}

Result<bool, Error> Statement::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return fail(last_error());
}

Result<void, Error> Statement::reset() {
  sqlite3_clear_bindings(stmt_);
  if (sqlite3_reset(stmt_) != SQLITE_OK) return fail(last_error());
  return {};
}

Value Statement::column(int column) const {
  switch (sqlite3_column_type(stmt_, column)) {
    case SQLITE_INTEGER:
      return static_cast<std::int64_t>(sqlite3_column_int64(stmt_, column));
    case SQLITE_FLOAT:
      return sqlite3_column_double(stmt_, column);
    case SQLITE_TEXT: {
      auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
      return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
    }
    case SQLITE_BLOB: {
      auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, column));
      return std::vector<std::uint8_t>(data, data + sqlite3_column_bytes(stmt_, column));
    }
    default:
      return Null{};
  }
}

std::optional<std::string> Statement::column_text(int column) const {
  if (sqlite3_column_type(stmt_, column) == SQLITE_NULL) return std::nullopt;
  auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
}

Error Statement::last_error() const {
  return {sqlite3_errcode(db_) & 0xff, sqlite3_errmsg(db_)};
}

Result<Connection, Error> Connection::open(const std::filesystem::path& file, bool create) {
  sqlite3* db = nullptr;
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
  int rc = sqlite3_open_v2(file.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    Error error{rc & 0xff, db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)};
    sqlite3_close_v2(db);
    return fail(std::move(error));
  }
  Connection connection(db);
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, static_cast<int>(kBusyTimeout.count()));
  if (auto fk = connection.exec("PRAGMA foreign_keys = ON"); !fk) return fail(fk.error());
  // Opening is lazy; reading the schema makes a file that is not a database
  // fail here rather than at the first real statement.
  if (auto schema = connection.exec("SELECT count(*) FROM sqlite_master"); !schema)
    return fail(schema.error());
  return connection;
}

Connection& Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    sqlite3_close_v2(db_);
    db_ = std::exchange(other.db_, nullptr);
  }
  return *this;
}

Connection::~Connection() { sqlite3_close_v2(db_); }

Result<Statement, Error> Connection::prepare(std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
  if (rc != SQLITE_OK) return fail(last_error());
  if (!stmt) return fail(Error{SQLITE_MISUSE, "empty statement"});
  return Statement(db_, stmt);
}

Result<std::optional<Statement>, Error> Connection::prepare_next(std::string_view& sql) {
  while (!sql.empty()) {
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, &tail);
    if (rc != SQLITE_OK) return fail(last_error());
    sql.remove_prefix(static_cast<std::size_t>(tail - sql.data()));
    if (stmt) return std::optional<Statement>(Statement(db_, stmt));
  }
  return std::optional<Statement>();
}

Result<void, Error> Connection::exec(std::string_view sql) {
  std::string text(sql);
  if (sqlite3_exec(db_, text.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
    return fail(last_error());
  return {};
}

Error Connection::last_error() const { return {sqlite3_errcode(db_) & 0xff, sqlite3_errmsg(db_)}; }

Pool::Lease::~Lease() {
  if (connection_ && pool_) pool_->give_back(std::move(*connection_));
}

Result<std::shared_ptr<Pool>, Error> Pool::open(const std::filesystem::path& file, bool create) {
  auto first = Connection::open(file, create);
  if (!first) return fail(first.error());
  std::shared_ptr<Pool> pool(new Pool(file));
  pool->idle_.push_back(std::move(*first));
  return pool;
}

Result<Pool::Lease, Error> Pool::acquire() {
  {
    std::lock_guard lock(mutex_);
    if (!idle_.empty()) {
      Connection connection = std::move(idle_.back());
      idle_.pop_back();
      return Lease(this, std::move(connection));
    }
  }
  auto connection = Connection::open(file_, false);
  if (!connection) return fail(connection.error());
  return Lease(this, std::move(*connection));
}

void Pool::give_back(Connection connection) {
  if (connection.in_transaction()) return;  // closing it rolls the transaction back
  std::lock_guard lock(mutex_);
  idle_.push_back(std::move(connection));
}

}  // namespace vc::sqlite
