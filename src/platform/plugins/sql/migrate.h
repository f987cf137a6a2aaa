// Forward-only schema migrations, recorded in a bookkeeping table of the same
// database with the SHA-384 digest of each migration's text.
//
//   auto applied = vc::plugins::sql::migrate(db, {Migration{1, "Init", text, MigrationKind::Up}});
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/result/result.h"
#include "platform/sqlite/sqlite.h"

namespace vc::plugins::sql {

enum class MigrationKind { Up };

struct Migration {
  std::int64_t version = 0;
  std::string description;
  std::string sql;
  MigrationKind kind = MigrationKind::Up;
};

inline constexpr const char* kBookkeepingTable = "schema_migrations";

// Applies, in version order, each migration the database has not recorded,
// each in one transaction. Refuses a database that recorded an unsuccessful
// migration, a version the list lacks, or a text that changed since.
Result<void, std::string> migrate(sqlite::Connection& db, std::span<const Migration> migrations);

}  // namespace vc::plugins::sql
