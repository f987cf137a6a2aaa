/*
 * Tests the index build end to end: the IndexBuild fixture gives each test a temporary clone
 * directory and a fresh index, the tests call index_markdown_files or index_repository, and
 * documents() reads back what a reader would see. LogCapture is used both to check log lines and
 * as a hook into a running build. Pause blocks the building thread on a chosen record so another
 * build or a reader can act mid-build. FullWalDisk makes SQLite's WAL writes fail as a full disk
 * while armed, and SmallPageCache forces pages out before the commit. Together they cover file
 * selection, stored paths, refused inputs, full rebuilds, rolled-back commits, the single-build
 * lock and reader isolation.
 */
#include "build.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <map>
#include <thread>

#include "paths.h"
#include "platform/runtime/runtime.h"
#include "platform/testing/run_to_end.h"
#include "platform/testing/temp_dir.h"
#include "test_support.h"
#include "platform/text/display.h"
#include "walk.h"

namespace vc::search_idx {
namespace {

using testing::LogCapture;
using vc::testing::run_to_end;
using vc::testing::TempDir;
using testing::write_file;
namespace fs = std::filesystem;
using spdlog::level::debug;
using spdlog::level::err;
using spdlog::level::info;
using spdlog::level::warn;

// What a reader sees in the index: stored path -> title.
std::map<std::string, std::string> documents(const Index& index) {
  // Each call opens a new connection, so it sees only what has been committed, as a search would.
  auto db = index.connect();
  EXPECT_TRUE(db.ok());
  std::map<std::string, std::string> out;
  auto rows = db->prepare("SELECT path, title FROM documents");
  EXPECT_TRUE(rows.ok());
  while (*rows->step()) out[*rows->column_text(0)] = *rows->column_text(1);
  return out;
}

class IndexBuild : public ::testing::Test {
 protected:
  void SetUp() override {
    // Points the platform's data directory into the temp dir, so get_index_path resolves there;
    // RefusedInputsNameTheirCause relies on this to check that nothing is created under it.
    setenv("XDG_DATA_HOME", (tmp.path() / "data").c_str(), 1);
    app.dirs = std::make_shared<paths::AppDirs>("com.vemora.chat");
    // The fixture's own index lives in tmp/index and is separate from the one index_repository
    // opens through get_index_path.
    auto opened = open_or_create_index(tmp.path() / "index");
    ASSERT_TRUE(opened.ok());
    index = *opened;
  }

  fs::path root() const { return tmp.path() / "clone"; }
  void file(const std::string& relative, const std::string& text = "# Title\n\nbody\n") {
    write_file(root() / relative, text);
  }

  TempDir tmp;
  LogCapture logs;
  ipc::AppHandle app;
  IndexHandle index;
};

TEST_F(IndexBuild, AcceptsMarkdownFilesAndSkipsHiddenOnes) {
  file("README.MD", "# Readme\n");
  file("notes.Mdx", "plain\n");
  file("docs/guide/intro.md", "Intro\n=====\n");
  file("notes.md/inside.md", "# Inside a directory named like a file\n");
  file("x.markdown");
  file("Makefile");
  file(".wip.md");
  file(".github/workflow.md");
  file(".git/HEAD.md");
  file("docs/.drafts/draft.md");
  // The file symlink is indexed as link.md, but the directory symlink is not followed, since
  // intro.md appears only under docs/ in the expected map.
  fs::create_symlink(root() / "README.MD", root() / "link.md");
  fs::create_symlink(root() / "docs", root() / "docs-link");
  write_file(root() / "latin1.md", "# Caf\xE9\n");

  auto count = index_markdown_files(index, root(), root());
  ASSERT_TRUE(count.ok()) << count.error().display();
  // Five files are accepted: the extension match ignores case and takes .mdx but not .markdown,
  // and hidden files and directories are skipped; latin1.md is dropped with a warning because its
  // content is not valid UTF-8, and the build still succeeds.
  EXPECT_EQ(*count, 5u);
  const std::map<std::string, std::string> expected = {
      {"README.MD", "Readme"},
      {"notes.Mdx", "notes"},
      {"docs/guide/intro.md", "Intro"},
      {"notes.md/inside.md", "Inside a directory named like a file"},
      {"link.md", "Readme"},
  };
  EXPECT_EQ(documents(*index), expected);
  EXPECT_TRUE(logs.has(warn, "Failed to read file " + (root() / "latin1.md").string() +
                                 ": stream did not contain valid UTF-8"));
  EXPECT_TRUE(logs.has(info, "Indexing commit successful (opstamp: 6), 5 files indexed."));
}

// A trailing slash does not hide a path, while a dot-named directory is hidden; a name whose bytes
// after the dot are not valid UTF-8 is not treated as hidden.
TEST(HiddenEntries, OnlyValidUtf8NamesStartingWithADotAreHidden) {
  const std::pair<const char*, bool> cases[] = {
      {"/r/.git", true},       {"/r/docs/.wip.md", true}, {"/r/docs/", false},
      {"/r/.hidden/", true},   {"/r/a.md", false},         {"/r/.\xFF.md", false},
  };
  for (const auto& [path, hidden] : cases) {
    SCOPED_TRACE(path);
    EXPECT_EQ(is_hidden(path), hidden);
  }
}

// Since such a name is not hidden, the file is indexed, and its path is stored after a lossy UTF-8
// conversion rather than as the raw bytes.
TEST_F(IndexBuild, NonUtf8NamesAreStoredLossily) {
  file(".\xFF.md", "# Odd name\n");
  auto count = index_markdown_files(index, root(), root());
  ASSERT_TRUE(count.ok());
  EXPECT_EQ(documents(*index), (std::map<std::string, std::string>{{".\xEF\xBF\xBD.md", "Odd name"}}));
}

TEST_F(IndexBuild, StartDirectoryKeepsPathsRelativeToTheRoot) {
  file("top.md");
  file("docs/guide/intro.md");
  file(".hidden/inside.md");
  struct Case {
    std::optional<std::string> start;
    std::map<std::string, std::string> expected;
  };
  // "docs" keeps the docs/ prefix because paths stay relative to the root; "" and nullopt both
  // start at the root; a hidden start directory yields zero documents and no error.
  const Case cases[] = {
      {"docs", {{"docs/guide/intro.md", "Title"}}},
      {"", {{"top.md", "Title"}, {"docs/guide/intro.md", "Title"}}},
      {std::nullopt, {{"top.md", "Title"}, {"docs/guide/intro.md", "Title"}}},
      {".hidden", {}},
  };
  // Every case rebuilds the same repo-1 index, so each expected map is the whole index, not an
  // addition to the previous case.
  for (const auto& c : cases) {
    SCOPED_TRACE(text::debug_optional(c.start));
    auto count = run_to_end(index_repository(app, "repo-1", root().string(), c.start));
    ASSERT_TRUE(count.ok()) << count.error().display();
    EXPECT_EQ(*count, c.expected.size());
    // Reopens the index by its app path, because index_repository builds there and not in the
    // fixture's index.
    auto built = open_or_create_index(*get_index_path(app, "repo-1"));
    EXPECT_EQ(documents(**built), c.expected);
  }
  EXPECT_TRUE(logs.has(info, "index_repository called for repo_id: repo-1, path: " + root().string() +
                                 ", start_dir: Some(\"docs\")"));
  EXPECT_TRUE(logs.has(debug, "Indexing will start from specific directory: " + (root() / "docs").string()));
  EXPECT_TRUE(logs.has(debug, "Indexing will start from repository root: " + root().string()));
  // This line comes from the ".hidden" case, which succeeds with nothing indexed.
  EXPECT_TRUE(logs.has(info, "Successfully indexed 0 documents for repo repo-1"));
}

// A start directory outside the root cannot be made relative to it, so the absolute path is stored
// and a warning is logged.
TEST_F(IndexBuild, StartDirectoryOutsideTheRootStoresAbsolutePaths) {
  write_file(tmp.path() / "elsewhere/far.md", "# Far\n");
  auto count = index_markdown_files(index, root(), tmp.path() / "elsewhere");
  ASSERT_TRUE(count.ok());
  const std::string far = (tmp.path() / "elsewhere/far.md").string();
  EXPECT_EQ(documents(*index), (std::map<std::string, std::string>{{far, "Far"}}));
  EXPECT_TRUE(logs.has(warn, "Could not strip repo root prefix '" + root().string() + "' from path '" + far +
                                 "'. Storing absolute path instead."));
}

TEST_F(IndexBuild, RefusedInputsNameTheirCause) {
  file("a.md");
  struct Case {
    std::string repo_id, clone_dir;
    std::optional<std::string> start;
    std::string error;
    std::string log;
  };
  // Cases: a missing clone dir, a clone dir that is a file (its empty log string skips the log
  // check), a missing start dir, and a repo id that the index path lookup refuses.
  const Case cases[] = {
      {"r", (tmp.path() / "missing").string(), std::nullopt,
       "Repository path not found or not a directory: " + (tmp.path() / "missing").string(),
       "Repository path is not a directory: " + (tmp.path() / "missing").string()},
      {"r", (root() / "a.md").string(), std::nullopt,
       "Repository path not found or not a directory: " + (root() / "a.md").string(), ""},
      {"r", root().string(), "nope",
       "Specified relative start directory not found: " + (root() / "nope").string(),
       "Relative start directory does not exist or is not a directory: " + (root() / "nope").string()},
      {"..", root().string(), std::nullopt, "Invalid Path: ..",
       "Failed to get index directory path for repo ..: Invalid Path: .."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    auto count = run_to_end(index_repository(app, c.repo_id, c.clone_dir, c.start));
    ASSERT_FALSE(count.ok());
    EXPECT_EQ(count.error().display(), c.error);
    if (!c.log.empty()) {
      EXPECT_TRUE(logs.has(err, c.log));
    }
  }
  // Checked after every case: no refused call creates anything under the data directory.
  EXPECT_FALSE(fs::exists(tmp.path() / "data"));
}

// 200 files make the progress line appear twice, at 100 and at 200. The three old files are
// removed from disk first, so the test can show that the rebuild deletes their documents instead
// of keeping them.
TEST_F(IndexBuild, RebuildReplacesEveryDocumentAndCountsProgress) {
  for (int i = 0; i < 3; ++i) file("old" + std::to_string(i) + ".md");
  ASSERT_TRUE(index_markdown_files(index, root(), root()).ok());
  fs::remove_all(root());
  for (int i = 0; i < 200; ++i) file("new/" + std::to_string(i) + ".md");
  auto count = index_markdown_files(index, root(), root());
  ASSERT_TRUE(count.ok());
  EXPECT_EQ(*count, 200u);
  auto docs = documents(*index);
  EXPECT_EQ(docs.size(), 200u);
  EXPECT_FALSE(docs.contains("old0.md"));
  EXPECT_TRUE(logs.has(debug, "Deleted 3 existing documents before indexing."));
  EXPECT_TRUE(logs.has(debug, "Indexed 100 files..."));
  EXPECT_TRUE(logs.has(debug, "Indexed 200 files..."));
}

// A disk that fills up under the write-ahead log: while armed, every write
// to a WAL file fails as a full disk would. Installed as SQLite's default file
// system, over the real one, so the index code under test is unchanged.
class FullWalDisk {
 public:
  // Copies the current default VFS, swaps in only xOpen, and registers the copy as the new default
  // (the 1 argument). The destructor unregisters it and makes the real VFS the default again.
  FullWalDisk() {
    real_ = sqlite3_vfs_find(nullptr);
    shim_ = *real_;
    shim_.zName = "full-wal-disk";
    shim_.xOpen = &open;
    sqlite3_vfs_register(&shim_, 1);
  }
  ~FullWalDisk() {
    sqlite3_vfs_unregister(&shim_);
    sqlite3_vfs_register(real_, 1);
  }
  void arm(bool on) { armed_ = on; }

 private:
  // Every file is opened by the real VFS first. Only files opened with SQLITE_OPEN_WAL get the
  // copied method table whose xWrite can fail; the table and the real methods are static, so all
  // WAL files share them.
  static int open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* out_flags) {
    const int rc = real_->xOpen(real_, name, file, flags, out_flags);
    if (rc != SQLITE_OK || !(flags & SQLITE_OPEN_WAL) || !file->pMethods) return rc;
    // The real file stays as it is; only its write goes through us.
    real_methods_ = file->pMethods;
    wal_methods_ = *file->pMethods;
    wal_methods_.xWrite = &write;
    file->pMethods = &wal_methods_;
    return rc;
  }
  static int write(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
    // armed_ is atomic because arm() can be called from a log callback on the build's thread while
    // the test thread also arms and disarms it.
    if (armed_) return SQLITE_FULL;
    return real_methods_->xWrite(file, data, amount, offset);
  }

  static inline sqlite3_vfs* real_ = nullptr;
  static inline const sqlite3_io_methods* real_methods_ = nullptr;
  static inline sqlite3_io_methods wal_methods_{};
  static inline std::atomic<bool> armed_{false};
  // Registered by address, so this object must stay alive until the destructor unregisters it.
  sqlite3_vfs shim_{};
};

TEST_F(IndexBuild, FailedCommitKeepsThePreviousDocuments) {
  FullWalDisk disk;
  file("kept.md", "# Kept\n");
  // The first build succeeds before arming, so kept.md is the committed state the failed build
  // must leave behind.
  ASSERT_TRUE(index_markdown_files(index, root(), root()).ok());
  file("new.md", "# New\n");

  // The build keeps its pages in memory, so the commit is its first write.
  disk.arm(true);
  auto count = index_markdown_files(index, root(), root());
  disk.arm(false);
  // The failure surfaces as CommitFailed; the rollback after it must not fail, or its error line
  // would appear.
  ASSERT_FALSE(count.ok());
  EXPECT_EQ(count.error().display(), "Commit Failed: database or disk is full");
  EXPECT_TRUE(logs.has(err, "Failed to commit indexing changes: database or disk is full"));
  EXPECT_FALSE(logs.has(err, "Failed during rollback after commit error: database or disk is full"));
  EXPECT_EQ(documents(*index), (std::map<std::string, std::string>{{"kept.md", "Kept"}}));

  auto retried = index_markdown_files(index, root(), root());
  ASSERT_TRUE(retried.ok());
  // After disarming, a retry commits both kept.md and new.md.
  EXPECT_EQ(*retried, 2u);
}

// The page cache held to `bytes` for the whole process while alive, so that
// a small build writes pages out before its commit as a large one does.
class SmallPageCache {
 public:
  // sqlite3_soft_heap_limit64 returns the previous limit, which the destructor restores.
  explicit SmallPageCache(std::int64_t bytes) : previous_(sqlite3_soft_heap_limit64(bytes)) {}
  ~SmallPageCache() { sqlite3_soft_heap_limit64(previous_); }

 private:
  std::int64_t previous_;
};

// Four files of about 400 000 bytes each, each made of a different letter, outgrow the 256 KiB
// soft heap limit, so pages reach the WAL during the adds and one add meets the full disk.
TEST_F(IndexBuild, DiskFullDuringAnAddEndsTheBuildAndKeepsThePreviousDocuments) {
  FullWalDisk disk;
  file("kept.md", "# Kept\n");
  ASSERT_TRUE(index_markdown_files(index, root(), root()).ok());
  for (int i = 0; i < 4; ++i)
    file("new" + std::to_string(i) + ".md", "# New\n\n" + std::string(400'000, 'a' + i) + "\n");

  // Full from the deletion on; once one add has failed the disk has room again,
  // as it does when the failed pages' space is given back.
  SmallPageCache cache(256 * 1024);
  std::string failed_add;
  // Arming on the "Deleted " record lets the deletion itself run normally; disarming after the
  // first failed add is why only one add failure is expected.
  logs.on_record([&](const testing::Record& r) {
    if (r.text.starts_with("Deleted ")) disk.arm(true);
    if (r.level == err && r.text.starts_with("Failed to add document ") && failed_add.empty()) {
      failed_add = r.text;
      disk.arm(false);
    }
  });
  auto count = index_markdown_files(index, root(), root());
  // Cleared before the retry, whose own "Deleted " record would otherwise arm the disk again.
  logs.on_record(nullptr);
  disk.arm(false);

  ASSERT_FALSE(failed_add.empty());
  EXPECT_TRUE(failed_add.ends_with(".md: database or disk is full")) << failed_add;
  ASSERT_FALSE(count.ok());
  // One failed add is enough for the whole build to end as a failed commit; the retry then finds
  // kept.md plus the four new files, 5 in all.
  EXPECT_EQ(count.error().display(), "Commit Failed: database or disk is full");
  EXPECT_EQ(documents(*index), (std::map<std::string, std::string>{{"kept.md", "Kept"}}));

  auto retried = index_markdown_files(index, root(), root());
  ASSERT_TRUE(retried.ok()) << retried.error().display();
  EXPECT_EQ(*retried, 5u);
}

// Pauses a build on its first record after `text` until released.
class Pause {
 public:
  // The callback captures this, so the callback must be cleared or the build finished before a
  // Pause is destroyed.
  Pause(LogCapture& logs, std::string text) : text_(std::move(text)) {
    logs.on_record([this](const testing::Record& r) {
      if (r.text != text_) return;
      std::unique_lock lock(mutex_);
      reached_ = true;
      changed_.notify_all();
      // Blocks the logging thread, which is the build's own thread; the wait drops the mutex so
      // release() can set released_.
      changed_.wait(lock, [this] { return released_; });
    });
  }
  void wait_reached() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return reached_; });
  }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::string text_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool reached_ = false, released_ = false;
};

TEST_F(IndexBuild, SecondBuildIsRefusedWhileOneRuns) {
  file("first.md");
  Pause pause(logs, "Deleting all existing documents from index...");
  // The first build runs on another thread and stops at the deletion record, by which time it
  // holds the index's write lock, as the second build's "database is locked" error shows.
  auto first = std::async(std::launch::async, [&] { return index_markdown_files(index, root(), root()); });
  pause.wait_reached();
  // Cleared so the second build, which logs the same record, is not paused on the test thread.
  logs.on_record(nullptr);
  auto second = index_markdown_files(index, root(), root());
  pause.release();
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error().display(), "SQLite FTS5 Error: database is locked");
  auto done = first.get();
  ASSERT_TRUE(done.ok());
  EXPECT_EQ(*done, 1u);
}

TEST_F(IndexBuild, ReadersSeeTheLastCommitUntilTheNextOne) {
  file("before.md", "# Before\n");
  ASSERT_TRUE(index_markdown_files(index, root(), root()).ok());
  fs::remove(root() / "before.md");
  file("after.md", "# After\n");
  // Pausing on the commit record holds the build after its deletions and adds but before they are
  // committed.
  Pause pause(logs, "Committing indexing changes...");
  auto build = std::async(std::launch::async, [&] { return index_markdown_files(index, root(), root()); });
  pause.wait_reached();
  // The reader still sees before.md only, although the paused build has already deleted it and
  // added after.md.
  EXPECT_EQ(documents(*index), (std::map<std::string, std::string>{{"before.md", "Before"}}));
  pause.release();
  ASSERT_TRUE(build.get().ok());
  EXPECT_EQ(documents(*index), (std::map<std::string, std::string>{{"after.md", "After"}}));
}

// Covers creating nested directories, reopening an existing index, a path under a plain file, an
// FTS5 table with other columns, and a file that is not a database.
TEST(OpenOrCreateIndex, CreatesOpensOrRefuses) {
  TempDir tmp;
  LogCapture logs;
  const fs::path dir = tmp.path() / "a/b/index";
  auto created = open_or_create_index(dir);
  ASSERT_TRUE(created.ok());
  EXPECT_TRUE(fs::exists((*created)->database_file()));
  EXPECT_TRUE(logs.has(debug, "Opening/creating index at: " + dir.string()));
  EXPECT_TRUE(logs.has(debug, "Index reader pool configured for path: " + dir.string()));
  EXPECT_TRUE(open_or_create_index(dir).ok());

  write_file(tmp.path() / "file", "x");
  auto under_file = open_or_create_index(tmp.path() / "file/index");
  ASSERT_FALSE(under_file.ok());
  EXPECT_EQ(under_file.error().display(), "IO Error: Not a directory");

  const fs::path other = tmp.path() / "other";
  {
    // The block closes this connection before open_or_create_index opens the same file.
    fs::create_directories(other);
    auto db = sqlite::Connection::open(other / kIndexFileName);
    ASSERT_TRUE(db->exec("CREATE VIRTUAL TABLE documents USING fts5(title, content)").ok());
  }
  auto different = open_or_create_index(other);
  ASSERT_FALSE(different.ok());
  EXPECT_EQ(different.error().kind, IndexingError::Kind::SearchEngine);

  write_file(tmp.path() / "garbage" / std::string(kIndexFileName), std::string(4096, 'x'));
  auto garbage = open_or_create_index(tmp.path() / "garbage");
  ASSERT_FALSE(garbage.ok());
  EXPECT_EQ(garbage.error().display(), "SQLite FTS5 Error: file is not a database");
}

}  // namespace
}  // namespace vc::search_idx
