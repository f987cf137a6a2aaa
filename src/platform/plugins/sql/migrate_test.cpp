/*
 * Tests migrate against real database files in a temporary directory. The cases cover a fresh
 * migration and its record, the stored digest, tables that predate the record, refusals of records
 * that do not match the list, a damaged file, and a migration that fails midway. The fixture gives
 * each test its own directory and file, and its helpers read single values out of counting
 * queries.
 */
#include "migrate.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/plugins/plugin_call_test.h"
#include "schema/schema.h"

namespace vc::plugins::sql {
namespace {

namespace fs = std::filesystem;

std::vector<Migration> app_migrations() {
  return {Migration{1, "Initialize DB structure", schema::migration_1_sql(),
                    MigrationKind::Up}};
}

class MigrationFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testing::make_temp_dir("vc_migrate");
    file_ = dir_ / "vemora_chat.db";
  }
  void TearDown() override { fs::remove_all(dir_); }

  sqlite::Connection open() {
    auto db = sqlite::Connection::open(file_);
    EXPECT_TRUE(db) << db.error().message;
    return std::move(*db);
  }

  // Expects a one-column result and returns its first row's value as an integer.
  std::int64_t count(sqlite::Connection& db, const std::string& sql) {
    auto statement = db.prepare(sql);
    EXPECT_TRUE(statement) << statement.error().message;
    EXPECT_TRUE(*statement->step());
    return statement->column_int(0);
  }

  // Leaves out the bookkeeping table, so the count covers only the tables the migration text
  // creates.
  std::int64_t schema_tables(sqlite::Connection& db) {
    return count(db,
                 "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name NOT IN "
                 "('schema_migrations')");
  }

  fs::path dir_, file_;
};

TEST_F(MigrationFile, FreshDatabaseGetsTheSchemaAndOneRecord) {
  auto db = open();
  ASSERT_TRUE(migrate(db, app_migrations()));
  EXPECT_EQ(schema_tables(db), 10);
  EXPECT_EQ(count(db, "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name LIKE 'idx_%'"), 3);
  EXPECT_EQ(count(db, "SELECT count(*) FROM pragma_foreign_key_list('chats')"), 2);
  auto row = db.prepare(
      "SELECT version, description, success, length(checksum), execution_time, "
      "hex(checksum) FROM schema_migrations");
  ASSERT_TRUE(*row->step());
  EXPECT_EQ(row->column_int(0), 1);
  EXPECT_EQ(row->column_text(1), "Initialize DB structure");
  EXPECT_EQ(row->column_int(2), 1);
  // 48 bytes is the length of a SHA-384 digest: 384 bits divided by 8.
  EXPECT_EQ(row->column_int(3), 48);
  // The -1 placeholder written before COMMIT has been replaced by the measured time.
  EXPECT_GE(row->column_int(4), 0);
  EXPECT_FALSE(*row->step());

  // A second start applies nothing.
  ASSERT_TRUE(migrate(db, app_migrations()));
  EXPECT_EQ(count(db, "SELECT count(*) FROM schema_migrations"), 1);
}

TEST_F(MigrationFile, ChecksumIsTheSha384OfTheExactText) {
  auto db = open();
  std::vector<Migration> one{Migration{1, "d", "CREATE TABLE a (x);", MigrationKind::Up}};
  ASSERT_TRUE(migrate(db, one));
  auto row = db.prepare("SELECT lower(hex(checksum)) FROM schema_migrations");
  ASSERT_TRUE(*row->step());
  // sha384("CREATE TABLE a (x);")
  EXPECT_EQ(row->column_text(0),
            "2521e597cc9f91ad501d43ba464135b0fb7b4ca654b31d3dcf0f25d947904020"
            "d32a2fe1a2dd9dd751e1ae978648d010");
}

TEST_F(MigrationFile, TablesWithoutRecordAreRecordedUnchanged) {
  auto db = open();
  // The schema exists before any bookkeeping table, so migrate runs the text over tables that are
  // already there and must leave their rows in place.
  ASSERT_TRUE(db.exec(schema::migration_1_sql()));
  ASSERT_TRUE(db.exec("INSERT INTO docs_repos (id, url, status, created_at) "
                      "VALUES ('r', 'u', 'pending', 'now')"));
  ASSERT_TRUE(migrate(db, app_migrations()));
  EXPECT_EQ(count(db, "SELECT count(*) FROM schema_migrations WHERE success"), 1);
  EXPECT_EQ(count(db, "SELECT count(*) FROM docs_repos"), 1);
}

TEST_F(MigrationFile, RefusesWhatItCannotTrust) {
  const struct {
    const char* name;
    const char* record;  // bookkeeping row written after a good migration
    const char* error;
  } cases[] = {
      {"changed checksum", "UPDATE schema_migrations SET checksum = x'00'",
       "migration 1 was previously applied but has been modified"},
      {"unknown version",
       "INSERT INTO schema_migrations (version, description, success, checksum, execution_time) "
       "VALUES (2, 'later', TRUE, x'00', 5)",
       "migration 2 was previously applied but is missing from the known migrations"},
      {"unsuccessful", "UPDATE schema_migrations SET success = FALSE",
       "migration 1 is recorded as unsuccessful; the database is partially migrated and needs "
       "repair"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a new file, so one case's tampering cannot carry into the next.
    fs::remove(file_);
    auto db = open();
    ASSERT_TRUE(migrate(db, app_migrations()));
    ASSERT_TRUE(db.exec(c.record));
    auto refused = migrate(db, app_migrations());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), c.error);
  }
}

std::string file_bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(MigrationFile, DamagedFileIsRefusedUnwritten) {
  {
    auto db = open();
    // Fifty rows of 800 hex characters spread the table over many pages, so cutting bytes off the
    // end damages only part of the file.
    ASSERT_TRUE(db.exec(
        "CREATE TABLE notes (body TEXT);"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50) "
        "INSERT INTO notes SELECT hex(randomblob(400)) FROM n"));
  }
  // Cut off in the middle of its last page, as an interrupted copy leaves it.
  fs::resize_file(file_, fs::file_size(file_) - 1500);
  // The bytes taken before the call are the reference that shows migrate wrote nothing to the
  // damaged file.
  const std::string before = file_bytes(file_);
  {
    auto db = open();
    auto refused = migrate(db, app_migrations());
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().starts_with("database disk image is malformed: ")) << refused.error();
  }
  EXPECT_EQ(file_bytes(file_), before);
}

TEST_F(MigrationFile, FailingStatementLeavesNoTableBehind) {
  // The bad statement follows the whole schema, so the schema's tables would remain if the
  // transaction did not undo them.
  std::string broken = std::string(schema::migration_1_sql()) + "\r\n\r\nCREATE TABLE broken (;";
  auto db = open();
  std::vector<Migration> failing{
      Migration{1, "Initialize DB structure", broken, MigrationKind::Up}};
  auto failed = migrate(db, failing);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().starts_with("while executing migration 1: ")) << failed.error();
  EXPECT_EQ(schema_tables(db), 0);
  // The bookkeeping table exists, since it was created before the transaction, but it holds no row
  // for the failed version.
  EXPECT_EQ(count(db, "SELECT count(*) FROM schema_migrations"), 0);
  EXPECT_FALSE(db.in_transaction());
}

}  // namespace
}  // namespace vc::plugins::sql
