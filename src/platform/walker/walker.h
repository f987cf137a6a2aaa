// A sequential directory walk for project folders. Entries come depth first
// in the order the file system lists them, each directory before its
// contents, the root first at depth 0. Skipped below the root, and never
// descended when they are directories: hidden entries (a name starting with
// "."), entries ignored by ".ignore" files anywhere, and, inside a git
// working tree, by ".gitignore" files, the repository's "info/exclude" and
// the user's global excludes file; ignore files of the directories above the
// root count too. Symbolic links are listed, never followed.
//
// Every entry is one result, and a failure (a directory that cannot be read,
// an entry that vanished) is one result too, so a bad entry never ends the
// walk.
//
//   vc::walker::Walker walk({.root = "/home/me/project", .extra_ignore_lines = {"*.png"}});
//   while (auto result = walk.next()) {
//     if (!*result) { report(result->error().text()); continue; }
//     use((*result)->path);
//   }
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/result/result.h"

namespace vc::walker {

struct Error {
  std::string path;     // bytes as the walk produced them
  std::string message;  // the system's text for the failure
  std::string text() const;
};

enum class FileType { Directory, File, Symlink, Other };

struct Metadata {
  FileType type;
  std::int64_t size;
  std::int64_t modified_seconds;  // since the Unix epoch; negative before it
  std::uint32_t modified_nanos;
};

struct Entry {
  std::string path;   // the root as given, a separator unless it ends in one, then the rest
  std::size_t depth;  // 0 for the root itself
  Result<Metadata, Error> metadata;  // the entry's own: a link is not followed
  bool is_dir() const { return metadata && metadata->type == FileType::Directory; }
};

struct WalkConfig {
  std::string root;
  // Lines in ignore-file syntax applied below the root before any ignore
  // file; what they exclude no ignore file brings back.
  std::vector<std::string> extra_ignore_lines;
};

class Walker {
 public:
  explicit Walker(WalkConfig config);
  Walker(Walker&&) noexcept;
  ~Walker();

  // The next result, or nothing once the walk is over.
  std::optional<Result<Entry, Error>> next();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace vc::walker
