// The stored file list of a project folder: how the folder is walked and how
// each entry becomes one `project_dirs_files` row.
//
//   auto rows = walk_project_dir(project_walk_config(root), dir_id, root);
//   walk_project_dir_in_batches(project_walk_config(root), dir_id, root, 4096, store_batch);
#pragma once

#include <array>
#include <deque>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result/result.h"
#include "platform/walker/walker.h"

namespace vc::project_files_indexing {

struct ProjectDirFile {
  std::string id;
  std::string project_dir_id;
  std::string path;           // below the folder
  std::string absolute_path;  // the folder as given, then `path`
  std::string name;
  std::optional<std::string> ext;  // lower case; none for directories
  bool is_dir = false;
  std::optional<std::int64_t> size_bytes;  // none for directories
  std::string last_modified;               // whole seconds since 1970, "0" before it
};

// A folder's rows in walk order. A deque, since growing never moves the
// rows already built: a vector's regrowth was a fifth of the walk's own work.
using FileRows = std::deque<ProjectDirFile>;

// Dependency and build folders, binaries, archives, media, lock and database
// files: never listed.
inline constexpr std::array<std::string_view, 35> IGNORE_PATTERNS = {
    "node_modules/", "vendor/", "target/", "build/", "dist/", "__pycache__/", ".venv/",
    "venv/", "env/", ".env/", "Pods/", "packages/", "bower_components/", "*.png", "*.jpg",
    "*.jpeg", "*.gif", "*.bmp", "*.tiff", "*.ico", "*.pdf", "*.zip", "*.tar.gz", "*.exe",
    "*.dll", "*.so", "*.a", "*.o", "*.mp4", "*.mov", "*.avi", "*.wmv", "*.lock", "*.sqlite",
    "*.db"};

// Files above this size are left out of the list.
inline constexpr std::int64_t kMaxFileBytes = 1'048'576;

walker::WalkConfig project_walk_config(std::string root);

// Appends the entry's row, or nothing for a file over the size limit; the
// failure text names the entry.
Result<void, std::string> build_file_row(FileRows& rows, const std::string& project_dir_id,
                                         const std::string& root, walker::Entry entry);

// Every surviving entry below the root, in walk order. Problems with single
// entries go to standard error and cost only those entries.
FileRows walk_project_dir(walker::WalkConfig config, std::string project_dir_id, std::string root);

// The same rows handed to `take` as they are built, in batches of
// `batch_rows` (the last one smaller); a `take` that answers false ends the
// walk there. Answers whether the walk went to its end.
bool walk_project_dir_in_batches(walker::WalkConfig config, const std::string& project_dir_id,
                                 const std::string& root, std::size_t batch_rows,
                                 const std::function<bool(FileRows&&)>& take);

}  // namespace vc::project_files_indexing
