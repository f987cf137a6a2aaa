/*
 * Tests how repository paths are built, that unusable ids are refused before any resolving
 * happens, and the display text of every error kind. Paths come from an app handle whose data
 * directory follows environment variables. Those variables are process-wide, so each test sets the
 * ones it needs before it builds its handle.
 */
#include "paths.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace vc::search_idx {
namespace {

// Overwrites XDG_DATA_HOME (the third argument 1) and builds a handle; the next test shows the
// result as the data home joined with the application id.
ipc::AppHandle app_with_data_home(const char* data_home) {
  setenv("XDG_DATA_HOME", data_home, 1);
  return ipc::AppHandle{std::make_shared<paths::AppDirs>("com.vemora.chat")};
}

// Both entry points put the id exactly one level below their base: "docs_indices" for the index
// and any other name passed to per_repo_dir.
TEST(RepoPaths, UsableIdsBecomeOneDirectoryUnderEachBase) {
  auto app = app_with_data_home("/data");
  auto index = get_index_path(app, "0190c4a2-7b3e_Z9");
  ASSERT_TRUE(index.ok());
  EXPECT_EQ(*index, "/data/com.vemora.chat/docs_indices/0190c4a2-7b3e_Z9");
  auto other = per_repo_dir(app, "other", "0190c4a2-7b3e_Z9");
  ASSERT_TRUE(other.ok());
  EXPECT_EQ(*other, "/data/com.vemora.chat/other/0190c4a2-7b3e_Z9");
}

// XDG_DATA_HOME is removed and HOME is made relative, so any id that passed the check would fail
// with FrameworkApi instead of the InvalidPath text expected below.
TEST(RepoPaths, UnusableIdsAreRefusedBeforeAnythingIsResolved) {
  // Without any home folder the resolver would fail; the id check must win.
  unsetenv("XDG_DATA_HOME");
  setenv("HOME", "relative", 1);
  ipc::AppHandle app{std::make_shared<paths::AppDirs>("com.vemora.chat")};
  // The ids cover empty, dot names, both separators, a drive-style colon, a space, non-ASCII bytes
  // and a trailing newline. Each one is tried through both entry points.
  for (const char* id : {"", ".", "..", "a/b", "a\\b", "c:", "a b", "\xc3\xa9t\xc3\xa9", "id\n"}) {
    SCOPED_TRACE(id);
    for (auto path : {get_index_path(app, id), per_repo_dir(app, "other", id)}) {
      ASSERT_FALSE(path.ok());
      EXPECT_EQ(path.error().display(), std::string("Invalid Path: ") + id);
    }
  }
}

// Each kind's display is a fixed prefix followed by the carried text unchanged. The two "not
// found" indexing kinds use longer, sentence-like prefixes.
TEST(ErrorDisplay, PrefixThenCarriedText) {
  using I = IndexingError::Kind;
  using S = SearchError::Kind;
  const std::pair<IndexingError, const char*> indexing[] = {
      {{I::Io, "x"}, "IO Error: x"},
      {{I::SearchEngine, "database is locked"}, "SQLite FTS5 Error: database is locked"},
      {{I::FrameworkApi, "x"}, "Platform API Error: x"},
      {{I::InvalidPath, ".."}, "Invalid Path: .."},
      {{I::TaskJoin, "x"}, "Task Join Error: x"},
      {{I::CommitFailed, "x"}, "Commit Failed: x"},
      {{I::RollbackFailed, "x"}, "Rollback Failed: x"},
      {{I::RepoPathNotFound, "/c"}, "Repository path not found or not a directory: /c"},
      {{I::StartDirNotFound, "/c/d"}, "Specified relative start directory not found: /c/d"},
      {{I::DirectoryOpen, "x"}, "Directory Open Error: x"},
  };
  for (const auto& [error, text] : indexing) EXPECT_EQ(error.display(), text);
  const std::pair<SearchError, const char*> search[] = {
      {{S::SearchEngine, "x"}, "SQLite FTS5 Error: x"},
      {{S::FrameworkApi, "x"}, "Platform API Error: x"},
      {{S::InvalidPath, "a/b"}, "Invalid Path: a/b"},
      {{S::QueryParse, "x"}, "Query Parse Error: x"},
      {{S::RepoRootNotFound, "/r"}, "Repository Root Path Not Found: /r"},
  };
  for (const auto& [error, text] : search) EXPECT_EQ(error.display(), text);
}

}  // namespace
}  // namespace vc::search_idx
