#include "sqlite.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

namespace vc::sqlite {
namespace {

class SqliteFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("vc_sqlite_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    file_ = dir_ / "t.db";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_, file_;
};

TEST_F(SqliteFile, ForeignKeysAreEnforced) {
  auto db = Connection::open(file_);
  ASSERT_TRUE(db);
  ASSERT_TRUE(db->exec("CREATE TABLE p (id TEXT PRIMARY KEY);"
                       "CREATE TABLE c (id TEXT, p TEXT NOT NULL REFERENCES p(id))"));
  auto bad = db->exec("INSERT INTO c VALUES ('c1', 'missing')");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().code, SQLITE_CONSTRAINT);
  EXPECT_EQ(bad.error().message, "FOREIGN KEY constraint failed");
}

TEST_F(SqliteFile, ValuesKeepTheirStorageClass) {
  auto db = Connection::open(file_);
  ASSERT_TRUE(db->exec("CREATE TABLE t (flag BOOLEAN, n INTEGER, s TEXT)"));
  auto insert = db->prepare("INSERT INTO t VALUES (?, ?, ?)");
  ASSERT_TRUE(insert);
  ASSERT_TRUE(insert->bind(1, std::string("true")));
  ASSERT_TRUE(insert->bind(2, 3.0));
  ASSERT_TRUE(insert->bind(3, Null{}));
  ASSERT_TRUE(insert->step());
  auto select = db->prepare("SELECT flag, n, s FROM t");
  ASSERT_TRUE(*select->step());
  EXPECT_EQ(std::get<std::string>(select->column(0)), "true");
  EXPECT_EQ(std::get<std::int64_t>(select->column(1)), 3);  // INTEGER affinity
  EXPECT_TRUE(std::holds_alternative<Null>(select->column(2)));
}

TEST_F(SqliteFile, PrepareNextWalksSeveralStatements) {
  auto db = Connection::open(file_);
  std::string_view sql = "SELECT 1; ; SELECT $1;  ";
  int count = 0;
  while (true) {
    auto st = db->prepare_next(sql);
    ASSERT_TRUE(st);
    if (!*st) break;
    ++count;
  }
  EXPECT_EQ(count, 2);
}

TEST_F(SqliteFile, NotADatabaseFails) {
  {
    std::FILE* f = std::fopen(file_.c_str(), "wb");
    std::fputs("this is not a database file, just some text that is long enough", f);
    std::fclose(f);
  }
  auto db = Connection::open(file_);
  ASSERT_FALSE(db);
  EXPECT_EQ(db.error().code, SQLITE_NOTADB);
}

TEST_F(SqliteFile, PoolReusesConnections) {
  auto pool = Pool::open(file_);
  ASSERT_TRUE(pool);
  sqlite3* first;
  {
    auto lease = (*pool)->acquire();
    first = (*lease)->raw();
  }
  auto again = (*pool)->acquire();
  EXPECT_EQ((*again)->raw(), first);
}

TEST_F(SqliteFile, PoolDropsConnectionLeftInTransaction) {
  auto pool = Pool::open(file_);
  {
    auto lease = (*pool)->acquire();
    ASSERT_TRUE((*lease)->exec("CREATE TABLE a (x); BEGIN; INSERT INTO a VALUES (1)"));
  }
  auto other = Connection::open(file_);
  auto st = other->prepare("SELECT count(*) FROM a");
  ASSERT_TRUE(*st->step());
  EXPECT_EQ(st->column_int(0), 0);
}

}  // namespace
}  // namespace vc::sqlite
