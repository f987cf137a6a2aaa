// The page's SQL bridge on one connection: JSON values bound by position,
// several statements per text, rows typed by the stored value's class.
//
//   auto rows = vc::plugins::sql::select(*db, "SELECT * FROM t WHERE id = $1", values);
//   // *rows is the JSON text [{"id":"a","n":1}, …]
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/ipc/invoke.h"
#include "platform/result/result.h"
#include "authorizer.h"
#include "platform/sqlite/sqlite.h"

namespace vc::plugins::sql {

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

// The JSON text of the rows of every statement of `query`, bound as for
// execute: a list of objects whose members are the columns in select order
// (a name given twice keeps its first place and its last value); a value
// reads as a number, string or null after its storage class. Text that is
// not UTF-8 has its bad bytes replaced. The text is written as the rows are
// read: a tree of JSON values for every stored message would cost more than
// reading them.
//
// Given `parts`, a list of rows longer than kListPartBytes is handed on in
// parts of about that size while the rest is read, and the text returned
// holds the rows after the last part. A statement that fails after parts
// fails the select all the same.
inline constexpr std::size_t kListPartBytes = 1024 * 1024;
Result<std::string, sqlite::Error> select(sqlite::Connection& db, std::string_view query,
                                          const nlohmann::json& values,
                                          const ipc::InvokeMessage::ListPart& parts = {});

}  // namespace vc::plugins::sql
