#include "index_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <boost/asio/post.hpp>

#include <fstream>
#include <future>
#include <latch>
#include <regex>
#include <sstream>

#include "platform/runtime/runtime.h"
#include "replace_rows.h"
#include "row_handoff.h"
#include "platform/sqlite/sqlite.h"
#include "platform/testing/temp_dir.h"

namespace vc::project_files_indexing {
namespace {

using vc::testing::TempDir;
using vc::testing::write;
namespace fs = std::filesystem;

std::string read_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A real database file in the configuration directory of a temporary home,
// with the program's schema and one folder row "d1" for `folder_`.
class IndexFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("XDG_CONFIG_HOME", (dir_.path() / "config").c_str(), 1);
    app_.dirs = std::make_shared<paths::AppDirs>("com.vemora.chat");
    db_file_ = *app_.dirs->resolve(paths::BaseDirectory::AppConfig, "vemora_chat.db");
    fs::create_directories(db_file_.parent_path());
    auto db = sqlite::Connection::open(db_file_);
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->exec(read_text(fs::path(VC_SOURCE_DIR) / "schema/0001_initialize_db_structure.sql")));
    folder_ = dir_.path() / "project";
    fs::create_directories(folder_);
    ASSERT_TRUE(db->exec("INSERT INTO project_dirs (id, path, created_at) VALUES ('d1', '" + folder_.string() +
                         "', datetime('now')), ('d2', '/elsewhere', datetime('now'));"
                         "INSERT INTO project_dirs_files VALUES ('old', 'd1', 'old.txt', '/x/old.txt', "
                         "'old.txt', 'txt', 0, 1, '5'), ('other', 'd2', 'o', '/elsewhere/o', 'o', NULL, 0, 1, '5')"));
  }

  Result<void, std::string> index(std::string id, std::string path) {
    return start(std::move(id), std::move(path)).get();
  }

  std::future<Result<void, std::string>> start(std::string id, std::string path) {
    auto done = std::make_shared<std::promise<Result<void, std::string>>>();
    auto future = done->get_future();
    runtime::spawn([](ipc::AppHandle app, std::string id, std::string path,
                      std::shared_ptr<std::promise<Result<void, std::string>>> done) -> boost::asio::awaitable<void> {
      done->set_value(co_await index_files(std::move(app), std::move(id), std::move(path)));
    }(app_, std::move(id), std::move(path), done));
    return future;
  }

  // Every stored row of both tables, as text, in a fixed order.
  std::vector<std::string> dump() {
    auto db = sqlite::Connection::open(db_file_, false);
    std::vector<std::string> lines;
    for (const char* sql : {"SELECT id, path, is_indexing, indexed_at FROM project_dirs ORDER BY id",
                            "SELECT * FROM project_dirs_files ORDER BY id"}) {
      auto statement = db->prepare(sql);
      while (*statement->step()) {
        std::string line;
        for (int c = 0; c < statement->column_count(); ++c)
          line += statement->column_text(c).value_or("NULL") + "|";
        lines.push_back(line);
      }
    }
    return lines;
  }

  // Each value with its storage class, so that 1 and "1" differ.
  static std::string typed(const sqlite::Value& value) {
    if (auto* text = std::get_if<std::string>(&value)) return "text:" + *text;
    if (auto* number = std::get_if<std::int64_t>(&value)) return "int:" + std::to_string(*number);
    return std::holds_alternative<sqlite::Null>(value) ? "null" : "other";
  }

  std::vector<std::vector<std::string>> file_rows(const char* dir_id) {
    auto db = sqlite::Connection::open(db_file_, false);
    auto statement = db->prepare(
        "SELECT path, absolute_path, name, ext, is_dir, size_bytes, last_modified, id FROM project_dirs_files "
        "WHERE project_dir_id = ? ORDER BY path");
    EXPECT_TRUE(statement->bind(1, std::string(dir_id)));
    std::vector<std::vector<std::string>> rows;
    while (*statement->step()) {
      rows.emplace_back();
      for (int c = 0; c < statement->column_count(); ++c) rows.back().push_back(typed(statement->column(c)));
    }
    return rows;
  }

  // One task per worker, each waiting for all the others: once they have all
  // run, every call started before has reached its first wait, and no waiting
  // call holds a worker.
  static void let_every_worker_run() {
    std::latch all_running(static_cast<std::ptrdiff_t>(runtime::worker_count()));
    std::latch all_done(static_cast<std::ptrdiff_t>(runtime::worker_count()));
    for (std::size_t i = 0; i < runtime::worker_count(); ++i)
      boost::asio::post(runtime::task_pool(), [&] {
        all_running.arrive_and_wait();
        all_done.count_down();
      });
    all_done.wait();
  }

  std::string folder_column(const char* column) {
    auto db = sqlite::Connection::open(db_file_, false);
    auto statement = db->prepare(std::string("SELECT ") + column + " FROM project_dirs WHERE id = 'd1'");
    EXPECT_TRUE(*statement->step());
    return statement->column_text(0).value_or("NULL");
  }

  TempDir dir_;
  ipc::AppHandle app_;
  fs::path db_file_;
  fs::path folder_;
};

TEST_F(IndexFilesTest, ReplacesTheFoldersRowsAndStampsIt) {
  write(folder_ / "src/a.TXT", "abc");
  auto first = index("d1", folder_.string());
  ASSERT_TRUE(first) << first.error();

  auto rows = file_rows("d1");
  ASSERT_EQ(rows.size(), 2u);
  const std::string root = folder_.string();
  EXPECT_EQ(std::vector<std::string>(rows[0].begin(), rows[0].begin() + 6),
            (std::vector<std::string>{"text:src", "text:" + root + "/src", "text:src", "null", "int:1", "null"}));
  EXPECT_EQ(std::vector<std::string>(rows[1].begin(), rows[1].begin() + 6),
            (std::vector<std::string>{"text:src/a.TXT", "text:" + root + "/src/a.TXT", "text:a.TXT", "text:txt",
                                      "int:0", "int:3"}));
  EXPECT_TRUE(std::regex_match(rows[1][6], std::regex("text:[1-9][0-9]*")));
  EXPECT_EQ(file_rows("d2").size(), 1u);  // another folder's rows stay
  EXPECT_EQ(folder_column("is_indexing"), "0");
  EXPECT_TRUE(std::regex_match(folder_column("indexed_at"), std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")));

  auto again = index("d1", folder_.string());
  ASSERT_TRUE(again);
  auto rerun = file_rows("d1");
  ASSERT_EQ(rerun.size(), 2u);
  EXPECT_NE(rerun[1][7], rows[1][7]);  // new ids on every run
  EXPECT_LT(rows[1][7], rerun[1][7]);
}

TEST_F(IndexFilesTest, AnEmptyFolderClearsTheList) {
  auto done = index("d1", folder_.string());
  ASSERT_TRUE(done) << done.error();
  EXPECT_TRUE(file_rows("d1").empty());
  EXPECT_NE(folder_column("indexed_at"), "NULL");
}

TEST_F(IndexFilesTest, RefusalsLeaveTheDatabaseUntouched) {
  write(folder_ / "a.txt");
  write(dir_.path() / "plain-file");
  struct Case {
    std::string id, path, error;
  };
  const Case cases[] = {
      {"d1", (dir_.path() / "plain-file").string(),
       "Provided path is not a valid directory: " + (dir_.path() / "plain-file").string()},
      {"d1", dir_.path().string() + "/missing/./", "Provided path is not a valid directory: " + dir_.path().string() + "/missing/./"},
      {"d1", "", "Provided path is not a valid directory: "},
      {"nobody", folder_.string(), "Failed to insert file record: FOREIGN KEY constraint failed"},
  };
  auto before = dump();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto outcome = index(c.id, c.path);
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), c.error);
    EXPECT_EQ(dump(), before);
  }
}

TEST_F(IndexFilesTest, AnUnknownIdWithNothingToInsertSucceedsAndChangesNothing) {
  auto before = dump();
  auto done = index("nobody", folder_.string());
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(dump(), before);
}

TEST_F(IndexFilesTest, AMissingDatabaseIsNotCreated) {
  fs::remove(db_file_);
  auto outcome = index("d1", folder_.string());
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), "Failed to connect to database: unable to open database file");
  EXPECT_FALSE(fs::exists(db_file_));
}

// The first run's walk stops at an ignore file that is a pipe, for as long
// as the test keeps the pipe's other end open.
TEST_F(IndexFilesTest, TheWalkHoldsNoWriteLockAndCallsMeanwhileWaitForItsOutcome) {
  write(folder_ / "a.txt");
  write(folder_ / "a.skip");
  const fs::path ignore = folder_ / ".ignore";
  ASSERT_EQ(mkfifo(ignore.c_str(), 0600), 0);
  std::vector<std::future<Result<void, std::string>>> calls;
  calls.push_back(start("d1", folder_.string()));
  std::ofstream pipe(ignore);  // opens once the walk reads it
  for (int i = 1; i < 20; ++i) calls.push_back(start("d1", folder_.string()));

  // Another writer gets the lock at once, without waiting.
  auto db = sqlite::Connection::open(db_file_, false);
  sqlite3_busy_timeout(db->raw(), 0);
  auto written = db->exec("INSERT INTO project_dirs (id, path, created_at) VALUES ('d3', '/third', datetime('now'))");
  EXPECT_TRUE(written) << written.error().message;
  EXPECT_EQ(folder_column("is_indexing"), "0");
  EXPECT_EQ(file_rows("d1").size(), 1u);

  // The waiting calls hold no task worker.
  let_every_worker_run();

  // A call that comes after the walk reads the same rules from a plain file.
  write(dir_.path() / "rules", "*.skip\n");
  fs::rename(dir_.path() / "rules", ignore);
  pipe << "*.skip\n";
  pipe.close();
  for (auto& call : calls) {
    auto done = call.get();
    ASSERT_TRUE(done) << done.error();
  }
  auto rows = file_rows("d1");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0], "text:a.txt");
  EXPECT_EQ(folder_column("is_indexing"), "0");
}

// The page indexes again when the window regains the focus, after the user
// may have changed the folder elsewhere: a call that comes while an earlier
// run walks must not end with that run's older list.
TEST_F(IndexFilesTest, ACallDuringARunEndsWithTheFolderAsItWasAtTheCall) {
  write(folder_ / "a.txt");
  const fs::path ignore = folder_ / ".ignore";
  ASSERT_EQ(mkfifo(ignore.c_str(), 0600), 0);
  auto first = start("d1", folder_.string());
  std::ofstream pipe(ignore);  // opens once the walk has listed the folder
  write(folder_ / "b.txt");
  auto second = start("d1", folder_.string());
  let_every_worker_run();

  write(dir_.path() / "rules", "");
  fs::rename(dir_.path() / "rules", ignore);
  pipe.close();
  for (auto* call : {&first, &second}) {
    auto done = call->get();
    ASSERT_TRUE(done) << done.error();
  }
  auto rows = file_rows("d1");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][0], "text:a.txt");
  EXPECT_EQ(rows[1][0], "text:b.txt");
}

TEST_F(IndexFilesTest, ManyCallsAtOnceOnALargeFolderAllSucceedWithTheRowsOfOneRun) {
  for (int d = 0; d < 100; ++d)
    for (int f = 0; f < 100; ++f) write(folder_ / ("dir" + std::to_string(d)) / ("file" + std::to_string(f) + ".txt"));
  auto without_ids = [this] {
    auto rows = file_rows("d1");
    for (auto& row : rows) row.pop_back();
    return rows;
  };

  std::vector<std::future<Result<void, std::string>>> calls;
  for (int i = 0; i < 20; ++i) calls.push_back(start("d1", folder_.string()));
  for (auto& call : calls) {
    auto done = call.get();
    ASSERT_TRUE(done) << done.error();
  }
  auto together = without_ids();
  EXPECT_EQ(together.size(), 10'100u);
  auto alone = index("d1", folder_.string());
  ASSERT_TRUE(alone) << alone.error();
  EXPECT_EQ(together, without_ids());
}

// Rows of folder "d1" as the walk hands them over.
FileRows rows_at(const std::vector<std::string>& paths) {
  FileRows rows;
  for (const auto& path : paths) {
    ProjectDirFile& row = rows.emplace_back();
    row.id = "id-" + path;
    row.project_dir_id = "d1";
    row.path = path;
    row.absolute_path = "/project/" + path;
    row.name = path;
    row.size_bytes = 1;
    row.last_modified = "5";
  }
  return rows;
}

// The writer alone, fed by the test instead of a walk. With room for one
// batch, the third push returns only once the writer has taken the second,
// so the first is staged by then.
TEST_F(IndexFilesTest, StagingTakesNoWriteLockAndOnlyACompleteWalkReplacesTheRows) {
  for (bool complete : {false, true}) {
    SCOPED_TRACE(complete ? "walk completed" : "walk broke off");
    auto before = dump();
    auto pool = sqlite::Pool::open(db_file_, false);
    ASSERT_TRUE(pool);
    RowHandoff handoff(1);
    // As a run does: a writer that has stopped frees the walk.
    auto writing = std::async(std::launch::async, [&] {
      auto outcome = replace_folder_rows(**pool, "d1", handoff);
      handoff.abandon();
      return outcome;
    });
    for (std::string batch : {"a", "b", "c"}) ASSERT_TRUE(handoff.push(rows_at({batch + "1", batch + "2"})));

    auto db = sqlite::Connection::open(db_file_, false);
    sqlite3_busy_timeout(db->raw(), 0);
    auto written = db->exec("UPDATE project_dirs SET path = path WHERE id = 'd2'");
    EXPECT_TRUE(written) << written.error().message;

    handoff.close(complete);
    auto outcome = writing.get();
    if (!complete) {
      ASSERT_FALSE(outcome);
      EXPECT_EQ(outcome.error(), kWalkBrokeOff);
      EXPECT_EQ(dump(), before);
      continue;
    }
    ASSERT_TRUE(outcome) << outcome.error();
    std::vector<std::string> paths;
    for (const auto& row : file_rows("d1")) paths.push_back(row[0]);
    EXPECT_EQ(paths, (std::vector<std::string>{"text:a1", "text:a2", "text:b1", "text:b2", "text:c1", "text:c2"}));
    EXPECT_EQ(file_rows("d2").size(), 1u);
    EXPECT_EQ(folder_column("is_indexing"), "0");
  }
}

// A writer that has stopped must free a walk that waits for room, or the
// walk's thread could never be joined.
TEST(RowHandoff, AbandonReleasesAWaitingPushAndRefusesLaterOnes) {
  RowHandoff handoff(1);
  ASSERT_TRUE(handoff.push(rows_at({"a"})));
  auto waiting = std::async(std::launch::async, [&] { return handoff.push(rows_at({"b"})); });
  handoff.abandon();
  EXPECT_FALSE(waiting.get());
  EXPECT_FALSE(handoff.push(rows_at({"c"})));
}

}  // namespace
}  // namespace vc::project_files_indexing
