// The page's SQL bridge on one connection: JSON values bound by position,
// several statements per text, rows typed by the stored value's class.
//
//   auto rows = vc::plugins::sql::select(*db, "SELECT * FROM t WHERE id = $1", values);
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string_view>

#include "platform/result/result.h"
#include "authorizer.h"
#include "platform/sqlite/sqlite.h"

namespace vc::plugins::sql {

// Rows keep their columns in select order.
using Rows = nlohmann::ordered_json;

struct ExecuteResult {
  std::int64_t rows_affected = 0;
  std::int64_t last_insert_id = 0;
};

// `$k` in any statement of `query` takes element k of `values` (an array):
// a string binds as TEXT, a number as REAL, a boolean as the TEXT "true" or
// "false", null as NULL. Statements run one after the other with no
// transaction around them, so those before a failing one stay done. A
// statement the connection's authorizer refuses fails with kPageSqlRefused.
Result<ExecuteResult, sqlite::Error> execute(sqlite::Connection& db, std::string_view query,
                                             const nlohmann::json& values);

// The rows of every statement of `query`, bound as for execute; a value reads
// as a number, string or null after its storage class.
Result<Rows, sqlite::Error> select(sqlite::Connection& db, std::string_view query,
                                   const nlohmann::json& values);

}  // namespace vc::plugins::sql
