// Forward-only schema migrations, recorded in a bookkeeping table of the same
// database with the SHA-384 digest of each migration's text.
//
//   auto applied = vc::plugins::sql::migrate(db, {Migration{1, "Init", text, MigrationKind::Up}});
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "platform/result/result.h"
#include "platform/sqlite/sqlite.h"

namespace vc::plugins::sql {

enum class MigrationKind { Up };

struct Migration {
  // Takes the text from a view (the embedded schema) or a string alike.
  Migration(std::int64_t version, std::string description, std::string_view sql,
            MigrationKind kind = MigrationKind::Up)
      : version(version), description(std::move(description)), sql(sql), kind(kind) {}

  std::int64_t version;
  std::string description;
  std::string sql;
  MigrationKind kind;
};

inline constexpr const char* kBookkeepingTable = "schema_migrations";

// Applies, in version order, each migration the database has not recorded,
// each in one transaction. Refuses a database that recorded an unsuccessful
// migration, a version the list lacks, or a text that changed since.
Result<void, std::string> migrate(sqlite::Connection& db, std::span<const Migration> migrations);

}  // namespace vc::plugins::sql
