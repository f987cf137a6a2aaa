#include "bridge.h"

#include <chrono>
#include <functional>
#include <memory>

#include "platform/logging/logging.h"

namespace vc::plugins::sql {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kSlowStatement = std::chrono::seconds(1);

spdlog::logger& query_log() {
  static const std::shared_ptr<spdlog::logger> logger = logging::get("sql::query");
  return *logger;
}

sqlite::Value to_value(const nlohmann::json& value) {
  if (value.is_null()) return sqlite::Null{};
  if (value.is_boolean()) return std::string(value.get<bool>() ? "true" : "false");
  if (value.is_number()) return value.get<double>();
  if (value.is_string()) return value.get<std::string>();
  return value.dump();
}

Result<void, sqlite::Error> bind(sqlite::Statement& statement, const nlohmann::json& values) {
  for (int index = 1; index <= statement.parameter_count(); ++index) {
    // "$k" names its value; an anonymous "?" takes the value at its position.
    int number = statement.parameter_number(index);
    std::size_t position = static_cast<std::size_t>(number > 0 ? number : index) - 1;
    if (position >= values.size()) continue;  // unbound parameters are NULL
    if (auto bound = statement.bind(index, to_value(values[position])); !bound) return bound;
  }
  return {};
}

nlohmann::ordered_json column_json(const sqlite::Statement& statement, int column) {
  return std::visit(
      [](const auto& v) -> nlohmann::ordered_json {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, sqlite::Null>) return nullptr;
        else return v;
      },
      statement.column(column));
}

// Runs each statement of `query` in turn, handing every row to `on_row`.
Result<void, sqlite::Error> run_each(sqlite::Connection& db, std::string_view query,
                                     const nlohmann::json& values,
                                     const std::function<void(sqlite::Statement&)>& on_row) {
  std::string_view rest = query;
  while (true) {
    std::string_view text = rest;
    auto statement = db.prepare_next(rest);
    if (!statement) return fail(statement.error());
    if (!*statement) return {};
    text = text.substr(0, text.size() - rest.size());
    auto& current = **statement;
    if (auto bound = bind(current, values); !bound) return bound;
    auto started = Clock::now();
    std::int64_t rows = 0;
    while (true) {
      auto row = current.step();
      if (!row) return fail(row.error());
      if (!*row) break;
      ++rows;
      on_row(current);
    }
    auto elapsed = Clock::now() - started;
    auto millis = std::chrono::duration<double, std::milli>(elapsed).count();
    query_log().debug("{}; rows affected: {}, rows returned: {}, elapsed: {:.3f}ms", logging::clip(text),
                      current.column_count() == 0 ? db.changes() : 0, rows, millis);
    if (elapsed > kSlowStatement)
      query_log().warn("slow statement: execution time exceeded alert threshold: {}", logging::clip(text));
  }
}

// SQLite words a refusal differently at prepare and at step time.
sqlite::Error explained(sqlite::Error error) {
  if (error.code == SQLITE_AUTH) error.message = std::string(kPageSqlRefused);
  return error;
}

}  // namespace

Result<ExecuteResult, sqlite::Error> execute(sqlite::Connection& db, std::string_view query,
                                             const nlohmann::json& values) {
  ExecuteResult result;
  auto total_before = sqlite3_total_changes64(db.raw());
  auto done = run_each(db, query, values, [](sqlite::Statement&) {});
  if (!done) return fail(explained(done.error()));
  result.rows_affected = sqlite3_total_changes64(db.raw()) - total_before;
  result.last_insert_id = db.last_insert_rowid();
  return result;
}

Result<Rows, sqlite::Error> select(sqlite::Connection& db, std::string_view query,
                                   const nlohmann::json& values) {
  Rows rows = Rows::array();
  auto done = run_each(db, query, values, [&](sqlite::Statement& statement) {
    Rows row = Rows::object();
    for (int column = 0; column < statement.column_count(); ++column)
      row[statement.column_name(column)] = column_json(statement, column);
    rows.push_back(std::move(row));
  });
  if (!done) return fail(explained(done.error()));
  return rows;
}

}  // namespace vc::plugins::sql
